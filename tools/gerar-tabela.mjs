// Build step of the embedded asset table: compresses every file of ui/ with Brotli and writes one C++
// source with the entries (sorted by key), the script hash sources of the modules (sorted) and the
// per-page lists. The output depends only on the files' bytes, so two builds are byte-identical.
//
// The table is refused (nothing written, exit 1) when ui/ holds a file that is not one of the keys, lacks
// one of them, or when a page constant that copies a build setting differs from the value given here.
//
//   node tools/gerar-tabela.mjs <ui folder> <output .cpp> [SETTING=value ...]
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

export const CHAVES = [
  '/index.html', '/instalador.html', '/css/launcher.css', '/css/instalador.css',
  '/js/main.mjs', '/js/ponte.mjs', '/js/api.mjs', '/js/login.mjs', '/js/controle.mjs', '/js/estado.mjs',
  '/js/jogar.mjs', '/js/instalacao.mjs', '/js/espera.mjs', '/js/telas.mjs', '/js/textos.mjs',
  '/js/atualizacao.mjs', '/js/previa.mjs', '/js/instalador.mjs', '/js/instalador-telas.mjs',
  '/fontes/alegreya-sans-latin-400-normal.woff2', '/fontes/alegreya-sans-latin-500-normal.woff2',
  '/fontes/alegreya-sans-latin-700-normal.woff2', '/fontes/im-fell-english-latin-400-italic.woff2',
  '/fontes/im-fell-english-latin-400-normal.woff2', '/fontes/im-fell-english-sc-latin-400-normal.woff2',
  '/img/barra-preta.png', '/img/barra-verde.png', '/img/botao-ouro.png', '/img/castelo-lago.jpg',
  '/img/castelo.jpg', '/img/corredor.jpg', '/img/gravura.svg', '/img/logo.png', '/img/painel.jpg', '/img/papel.svg',
];
// Inline-script hash sources of each page: neither page has an inline script.
export const PAGINAS = { '/index.html': [], '/instalador.html': [] };

// Page constants that copy a build setting, each written once in its module as
// `const NAME = '<value>';` (or `export const`).
export const COPIAS = [
  { ajuste: 'ORVEL_CONVITE_ARCANEMP', chave: '/js/main.mjs', nome: 'DISCORD_ARCANEMP' },
  { ajuste: 'ORVEL_HOST_AVATAR', chave: '/js/telas.mjs', nome: 'HOST_AVATAR' },
];

const porBytes = (a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b));

export function listar(pasta) {
  const arquivos = [];
  const andar = (atual) => {
    for (const item of readdirSync(atual, { withFileTypes: true })) {
      const caminho = join(atual, item.name);
      if (item.isDirectory()) andar(caminho);
      else arquivos.push('/' + relative(pasta, caminho).split(sep).join('/'));
    }
  };
  andar(pasta);
  return arquivos.sort(porBytes);
}

export function fonteHash(bytes) {
  return `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;
}

function bytesCpp(nome, bytes) {
  const linhas = [];
  for (let i = 0; i < bytes.length; i += 24) linhas.push('  ' + Array.from(bytes.subarray(i, i + 24)).join(',') + ',');
  return `alignas(4) const unsigned char ${nome}[] = {\n${linhas.join('\n')}\n};\n`;
}

const cadeia = (texto) => JSON.stringify(texto); // keys and hash sources are plain ASCII

// Every key present and nothing else; the fonts are copied from node_modules when the build is configured.
function conferirChaves(chaves) {
  const problemas = [];
  const estranhos = chaves.filter((c) => !CHAVES.includes(c));
  if (estranhos.length) problemas.push(`files in ui/ that the asset table does not hold: ${estranhos.join(', ')}`);
  const faltam = CHAVES.filter((c) => !chaves.includes(c));
  if (faltam.length) {
    const fontes = faltam.some((c) => c.startsWith('/fontes/')) ? ' (the fonts come from the npm packages: run `npm ci`, then configure again)' : '';
    problemas.push(`files of the asset table missing from ui/: ${faltam.join(', ')}${fontes}`);
  }
  if (problemas.length) throw new Error(problemas.join('\n'));
}

// `ajustes`: setting name -> value, as the build has it. Each copy of a setting given must match it.
function conferirCopias(pasta, ajustes) {
  const desconhecidos = Object.keys(ajustes).filter((a) => !COPIAS.some((c) => c.ajuste === a));
  if (desconhecidos.length) throw new Error(`no page constant copies ${desconhecidos.join(', ')}`);
  for (const { ajuste, chave, nome } of COPIAS) {
    if (!Object.hasOwn(ajustes, ajuste)) continue;
    const texto = readFileSync(join(pasta, chave.slice(1)), 'utf8');
    const linhas = [...texto.matchAll(new RegExp(`^(?:export )?const ${nome} = '([^'\\\\]*)';$`, 'gm'))];
    if (linhas.length !== 1) throw new Error(`${chave} must hold one line \`const ${nome} = '…';\` (a copy of ${ajuste}); found ${linhas.length}`);
    if (linhas[0][1] !== ajustes[ajuste]) {
      throw new Error(`${chave}: ${nome} is '${linhas[0][1]}' but the build has ${ajuste}=${ajustes[ajuste]}; make the two the same`);
    }
  }
}

export function gerar(pasta, ajustes = {}) {
  const chaves = listar(pasta);
  conferirChaves(chaves);
  conferirCopias(pasta, ajustes);

  const partes = ['// Generated by tools/gerar-tabela.mjs from ui/. Do not edit.', '#include "casca/tabela_ativos.hpp"', '', '#include <array>', '', 'namespace {', ''];
  const entradas = [];
  const hashes = [];
  chaves.forEach((chave, i) => {
    const original = readFileSync(join(pasta, chave.slice(1)));
    const comprimido = brotliCompressSync(original, {
      params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: original.length },
    });
    partes.push(bytesCpp(`a${i}`, comprimido));
    entradas.push(`  {${cadeia(chave)}, {a${i}, ${comprimido.length}}, ${original.length}},`);
    if (chave.endsWith('.mjs')) hashes.push(fonteHash(original));
  });
  hashes.sort(porBytes);
  partes.push(`const std::array<casca::EntradaAtivo, ${entradas.length}> entradas = {{`, ...entradas, '}};', '');
  partes.push(`const std::array<std::string_view, ${hashes.length}> fontes_script = {`, ...hashes.map((h) => `  ${cadeia(h)},`), '};', '');
  const paginas = Object.entries(PAGINAS).map(([pagina, lista], i) => {
    partes.push(`const std::array<std::string_view, ${lista.length}> fontes_pagina${i} = {${lista.map(cadeia).join(', ')}};`);
    return `  casca::PaginaAtivos{${cadeia(pagina)}, fontes_pagina${i}},`;
  });
  partes.push(`const std::array<casca::PaginaAtivos, ${paginas.length}> paginas = {`, ...paginas);
  partes.push('};', '', '} // namespace', '', 'namespace casca {', '',
    'TabelaAtivos tabela_embutida() { return TabelaAtivos(entradas, fontes_script, paginas); }', '', '} // namespace casca', '');
  return partes.join('\n');
}

if (process.argv[1] && import.meta.url.endsWith(process.argv[1].split(sep).pop())) {
  const [pasta, saida, ...resto] = process.argv.slice(2);
  try {
    const ajustes = {};
    for (const item of resto) {
      const igual = item.indexOf('=');
      if (igual < 1) throw new Error(`expected SETTING=value, got ${item}`);
      ajustes[item.slice(0, igual)] = item.slice(igual + 1);
    }
    const texto = gerar(pasta, ajustes);
    mkdirSync(dirname(saida), { recursive: true });
    writeFileSync(saida, texto);
  } catch (erro) {
    console.error(`gerar-tabela: ${erro.message}`);
    process.exit(1);
  }
}
