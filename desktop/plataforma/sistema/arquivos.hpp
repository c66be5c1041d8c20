// The file system as a folder walk sees it: a folder's entries, each entry's attributes read without
// following links, and a link test. Windows reports its own attribute bits and reparse tags; Linux maps its
// file types onto the same bits (a directory sets `atributo_diretorio`, a symbolic link sets
// `atributo_ponto_reparse` with the symbolic-link tag, which carries the name-surrogate bit).
#pragma once

#include "resultado.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sistema {

inline constexpr std::uint32_t atributo_diretorio = 0x10;             // FILE_ATTRIBUTE_DIRECTORY
inline constexpr std::uint32_t atributo_ponto_reparse = 0x400;        // FILE_ATTRIBUTE_REPARSE_POINT
inline constexpr std::uint32_t atributo_normal = 0x80;                // FILE_ATTRIBUTE_NORMAL
inline constexpr std::uint32_t etiqueta_substituto_nome = 0x20000000; // name-surrogate bit of a reparse tag
inline constexpr std::uint32_t etiqueta_ponto_montagem = 0xA0000003; // IO_REPARSE_TAG_MOUNT_POINT (junctions)
inline constexpr std::uint32_t etiqueta_link_simbolico = 0xA000000C; // IO_REPARSE_TAG_SYMLINK

struct AtributosArquivo {
    std::uint32_t atributos = 0;        // FILE_ATTRIBUTE_* bits
    std::uint32_t etiqueta_reparse = 0; // the reparse tag when `atributo_ponto_reparse` is set; 0 otherwise

    bool diretorio() const { return (atributos & atributo_diretorio) != 0; }
    bool ponto_reparse() const { return (atributos & atributo_ponto_reparse) != 0; }
    // A symbolic link or a junction: a reparse point whose tag has the name-surrogate bit.
    bool link() const { return ponto_reparse() && (etiqueta_reparse & etiqueta_substituto_nome) != 0; }
};

struct EntradaPasta {
    std::filesystem::path caminho;   // the listed folder joined with the entry's name
    std::optional<std::string> nome; // the entry's name as UTF-8; nothing when it is not valid Unicode
};

class Arquivos {
public:
    virtual ~Arquivos() = default;
    // The folder's entries in the order the system lists them, without "." and "..". The folder itself may
    // be a link (it is followed). An error when the folder cannot be listed (missing, no access, not a
    // folder); an error part-way through ends the listing with the entries read so far.
    virtual orvel::Resultado<std::vector<EntradaPasta>> listar(const std::filesystem::path& pasta) const = 0;
    // The entry's attributes without following links (a reparse point is opened as itself); nothing when
    // they cannot be read.
    virtual std::optional<AtributosArquivo> atributos(const std::filesystem::path& caminho) const = 0;
    // True when the entry can be read as a link: a symbolic link or a mount point (junction) whose target
    // can be read. Another kind of reparse point, or a plain file or folder, gives false.
    virtual bool le_como_link(const std::filesystem::path& caminho) const = 0;
};

const Arquivos& arquivos_do_sistema();

} // namespace sistema
