// The process environment. On Windows names are compared without regard to case.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sistema {

class Ambiente {
public:
    virtual ~Ambiente() = default;
    // The value as an operating-system string (UTF-16 on Windows, bytes on Linux) made into a path;
    // nothing when the variable is unset. An empty value gives an empty path.
    virtual std::optional<std::filesystem::path> caminho(std::string_view nome) const = 0;
    // The value as Unicode text (UTF-8); nothing when unset or when it is not valid Unicode.
    virtual std::optional<std::string> texto(std::string_view nome) const = 0;
};

// The real environment of this process.
const Ambiente& ambiente_do_sistema();

} // namespace sistema
