// Copies the web fonts of the asset table (its /fontes/ keys) from their npm packages into ui/fontes/,
// which is not committed. Configuring the build runs it (tools/CMakeLists.txt) with --dependencias and
// takes the paths it then prints, one font package file a line, as files that make the build configure
// again when they change or go. A file already equal to its package's is left alone, so its time stamp
// does not rebuild the table.
//
//   node tools/preparar-ui.mjs [--dependencias]
import { copyFileSync, existsSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { CHAVES } from './gerar-tabela.mjs';

const raiz = join(dirname(fileURLToPath(import.meta.url)), '..');

// "/fontes/im-fell-english-sc-latin-400-normal.woff2" comes from @fontsource/im-fell-english-sc.
export const FONTES = CHAVES.filter((chave) => chave.startsWith('/fontes/')).map((chave) => {
  const arquivo = chave.slice('/fontes/'.length);
  const pacote = arquivo.slice(0, arquivo.indexOf('-latin-'));
  return { arquivo, origem: join(raiz, 'node_modules', '@fontsource', pacote, 'files', arquivo) };
});

const faltam = FONTES.filter(({ origem }) => !existsSync(origem));
if (faltam.length) {
  console.error(
    `preparar-ui: the web fonts are not installed (no ${faltam.map(({ origem }) => relative(raiz, origem)).join(', ')}). ` +
      `Run \`npm ci\` in ${raiz}, then configure again.`,
  );
  process.exit(1);
}

const destino = join(raiz, 'ui', 'fontes');
mkdirSync(destino, { recursive: true });
for (const { arquivo, origem } of FONTES) {
  const alvo = join(destino, arquivo);
  const bytes = readFileSync(origem);
  if (!existsSync(alvo) || !readFileSync(alvo).equals(bytes)) copyFileSync(origem, alvo);
}
if (process.argv.includes('--dependencias')) for (const { origem } of FONTES) console.log(origem);
