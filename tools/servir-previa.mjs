// A small static server for the browser preview of the launcher page: serves ui/ on the loopback address
// with the same content security policy as the shell (its text as configuracao::politica_seguranca builds
// it, from the settings in CMakeLists.txt, with the script hash sources of every module added to
// script-src), so the preview is held to the same rules as the launcher.
//
//   node tools/servir-previa.mjs [--porta 8417] [--host 127.0.0.1|::1] [--portal URL]
//
// Then open http://127.0.0.1:8417/?cenario=entrar (or preparo, pronto, espera, sem_carta, recusada,
// fechado; add &sessao=jogo or &atualizando).
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { dirname, extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fonteHash, listar } from './gerar-tabela.mjs';

const raiz = join(dirname(fileURLToPath(import.meta.url)), '..');
export const PASTA_UI = join(raiz, 'ui');
export const PORTA_PADRAO = 8417;
// Loopback only: the page treats 127.0.0.1 and localhost as the preview, any other host as no launcher.
const HOSTS = ['127.0.0.1', '::1', 'localhost'];

const TIPOS = {
  '.html': 'text/html; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.woff2': 'font/woff2',
};

// The settings as CMakeLists.txt declares them (the same defaults the programs are built with).
export function lerDefinicoes(arquivo = join(raiz, 'CMakeLists.txt')) {
  const texto = readFileSync(arquivo, 'utf8');
  const valor = (nome) => {
    const achado = new RegExp(`set\\(${nome}\\s+"([^"]*)"`).exec(texto);
    if (!achado) throw new Error(`${nome} is not set in ${arquivo}`);
    return achado[1];
  };
  return {
    portalUrl: valor('ORVEL_PORTAL_URL'),
    hostAvatar: valor('ORVEL_HOST_AVATAR'),
    ipcOrigem: valor('ORVEL_IPC_ORIGEM'),
    conviteArcanemp: valor('ORVEL_CONVITE_ARCANEMP'),
  };
}

// The shell's policy text, directive by directive in the configured order.
export function politicaSeguranca({ hostAvatar, ipcOrigem, portalUrl }) {
  return (
    `default-src 'self'; img-src 'self' data: https://${hostAvatar}; style-src 'self'; font-src 'self'; ` +
    `script-src 'self'; connect-src 'self' ipc: ${ipcOrigem} ${portalUrl}`
  );
}

// The script hash sources of every module in the folder, sorted by their bytes.
export function fontesScript(pasta = PASTA_UI) {
  return listar(pasta)
    .filter((chave) => chave.endsWith('.mjs'))
    .map((chave) => fonteHash(readFileSync(join(pasta, chave.slice(1)))))
    .sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
}

// The policy of an HTML page: the hash sources added to script-src after 'self'.
export function politicaDaPagina(definicoes, pasta = PASTA_UI) {
  const hashes = fontesScript(pasta);
  return politicaSeguranca(definicoes).replace("script-src 'self'", ["script-src 'self'", ...hashes].join(' '));
}

// The shell's lookup: the path, then path + ".html", path + "/index.html", then "/index.html".
function resolver(chaves, caminho) {
  let p = caminho.endsWith('/') ? caminho.slice(0, -1) : caminho;
  p = p === '' ? 'index.html' : p.replace(/^\//, '');
  for (const chave of [`/${p}`, `/${p}.html`, `/${p}/index.html`, '/index.html']) {
    if (chaves.has(chave)) return chave;
  }
  return null;
}

export async function iniciarPrevia({ porta = PORTA_PADRAO, host = '127.0.0.1', portal = null, pasta = PASTA_UI } = {}) {
  if (!HOSTS.includes(host)) throw new Error(`the preview listens on loopback only (${HOSTS.join(', ')})`);
  const lidas = lerDefinicoes();
  const definicoes = { ...lidas, portalUrl: portal ?? lidas.portalUrl };

  const servidor = createServer((pedido, resposta) => {
    if (pedido.method !== 'GET' && pedido.method !== 'HEAD') {
      resposta.writeHead(405, { Allow: 'GET, HEAD' });
      resposta.end();
      return;
    }
    let caminho;
    try {
      caminho = decodeURIComponent(new URL(pedido.url, 'http://previa').pathname);
    } catch {
      resposta.writeHead(400);
      resposta.end();
      return;
    }
    // Only the files of the listing are ever served, so no path can leave the folder.
    const chave = resolver(new Set(listar(pasta)), caminho);
    if (!chave) {
      resposta.writeHead(404);
      resposta.end();
      return;
    }
    const corpo = readFileSync(join(pasta, chave.slice(1)));
    const cabecalhos = {
      'Content-Type': TIPOS[extname(chave)] ?? 'application/octet-stream',
      'Content-Length': corpo.length,
      'Cache-Control': 'no-store',
    };
    if (chave.endsWith('.html')) cabecalhos['Content-Security-Policy'] = politicaDaPagina(definicoes, pasta);
    resposta.writeHead(200, cabecalhos);
    resposta.end(pedido.method === 'HEAD' ? undefined : corpo);
  });

  return new Promise((pronto, falhou) => {
    servidor.once('error', falhou);
    servidor.listen(porta, host, () => {
      const { port } = servidor.address();
      const nome = host.includes(':') ? `[${host}]` : host;
      pronto({ servidor, endereco: `http://${nome}:${port}`, definicoes });
    });
  });
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const args = process.argv.slice(2);
  const opcao = (nome) => {
    const i = args.indexOf(`--${nome}`);
    return i >= 0 ? args[i + 1] : undefined;
  };
  try {
    const { endereco } = await iniciarPrevia({
      porta: Number(opcao('porta') ?? PORTA_PADRAO),
      host: opcao('host') ?? '127.0.0.1',
      portal: opcao('portal') ?? null,
    });
    console.log(`preview of the launcher page: ${endereco}/?cenario=entrar`);
  } catch (erro) {
    console.error(`servir-previa: ${erro.message}`);
    process.exit(1);
  }
}
