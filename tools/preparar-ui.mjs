// Copies the six web fonts of the interface from their npm packages into ui/fontes/ (not committed).
import { copyFileSync, mkdirSync, existsSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const raiz = join(dirname(fileURLToPath(import.meta.url)), '..');
const fontes = [
  ['alegreya-sans', 'alegreya-sans-latin-400-normal.woff2'],
  ['alegreya-sans', 'alegreya-sans-latin-500-normal.woff2'],
  ['alegreya-sans', 'alegreya-sans-latin-700-normal.woff2'],
  ['im-fell-english', 'im-fell-english-latin-400-italic.woff2'],
  ['im-fell-english', 'im-fell-english-latin-400-normal.woff2'],
  ['im-fell-english-sc', 'im-fell-english-sc-latin-400-normal.woff2'],
];

const destino = join(raiz, 'ui', 'fontes');
mkdirSync(destino, { recursive: true });
for (const [pacote, arquivo] of fontes) {
  const origem = join(raiz, 'node_modules', '@fontsource', pacote, 'files', arquivo);
  if (!existsSync(origem)) {
    console.error(`preparar-ui: ${origem} is missing; run scripts/install-dependencies`);
    process.exit(1);
  }
  const alvo = join(destino, arquivo);
  if (!existsSync(alvo) || statSync(alvo).mtimeMs < statSync(origem).mtimeMs) copyFileSync(origem, alvo);
}
