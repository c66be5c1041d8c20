// Helpers for the page tests: Debian's chromium driven by playwright-core (never a downloaded browser),
// the preview server on the loopback address, a record of policy violations, screenshots kept under
// test-results/e2e/, and the test portal for the fake-shell runs.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as dormir } from 'node:timers/promises';
import { chromium } from 'playwright-core';
import { iniciarPrevia } from '../../tools/servir-previa.mjs';

export const RAIZ = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const ARTEFATOS = join(RAIZ, 'test-results', 'e2e');

export { dormir };

export async function abrirNavegador() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--no-first-run',
      '--disable-sync',
    ],
  });
}

export async function servirPrevia(opcoes = {}) {
  return iniciarPrevia({ porta: 0, ...opcoes });
}

// A page that records what the tests look at: policy violations (from the page's own event and from the
// console), uncaught errors, console lines and every request.
export async function novaPagina(navegador, { largura = 1280, altura = 760, reducedMotion = 'no-preference', permissoes = [] } = {}) {
  const contexto = await navegador.newContext({ viewport: { width: largura, height: altura }, reducedMotion });
  if (permissoes.length) await contexto.grantPermissions(permissoes);
  const pagina = await contexto.newPage();
  const registro = { violacoes: [], erros: [], console: [], pedidos: [] };
  await pagina.addInitScript(() => {
    window.__violacoes = [];
    document.addEventListener('securitypolicyviolation', (e) => {
      window.__violacoes.push(`${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  pagina.on('console', (m) => {
    registro.console.push(m.text());
    if (/Content Security Policy/i.test(m.text())) registro.violacoes.push(m.text());
  });
  pagina.on('pageerror', (e) => registro.erros.push(e.message));
  pagina.on('request', (r) => registro.pedidos.push({ metodo: r.method(), url: r.url() }));
  return { contexto, pagina, registro };
}

// Every violation seen so far: the console's and the page's own event's.
export async function violacoes(pagina, registro) {
  const daPagina = await pagina.evaluate(() => window.__violacoes ?? []).catch(() => []);
  return [...registro.violacoes, ...daPagina];
}

export async function fotografar(pagina, nome) {
  mkdirSync(ARTEFATOS, { recursive: true });
  await pagina.screenshot({ path: join(ARTEFATOS, `${nome}.png`) });
}

// Polls `condicao` in the page (real time) until it is truthy; fails with `descricao` after `limiteMs`.
export async function esperarAte(pagina, condicao, { arg, limiteMs = 15000, descricao = 'condition' } = {}) {
  const fim = Date.now() + limiteMs;
  let ultimo;
  while (Date.now() < fim) {
    ultimo = await pagina.evaluate(condicao, arg);
    if (ultimo) return ultimo;
    await dormir(50);
  }
  throw new Error(`timed out waiting for ${descricao} (last value: ${JSON.stringify(ultimo)})`);
}

export const textoDoPalco = (pagina) => pagina.evaluate(() => document.getElementById('palco').innerText);

// Waits until the stage's text holds `trecho`.
export const palcoTem = (pagina, trecho, descricao = trecho) =>
  esperarAte(pagina, (t) => document.getElementById('palco').textContent.includes(t), { arg: trecho, descricao });

// A click as the page receives it; a disabled button ignores it, as it would a real one.
export const clicar = (pagina, seletor) =>
  pagina.evaluate((s) => {
    const alvo = document.querySelector(s);
    if (!alvo) throw new Error(`no element ${s}`);
    alvo.click();
  }, seletor);

// The test portal (tests/fixtures/portal/servidor.mjs) on 127.0.0.1, with its script folder.
export async function iniciarPortal(roteiro = {}) {
  const pasta = mkdtempSync(join(tmpdir(), 'orvel-e2e-portal-'));
  const portaArquivo = join(pasta, '.porta');
  const escrever = (valor) => writeFileSync(join(pasta, 'roteiro.json'), JSON.stringify(valor));
  escrever(roteiro);
  const processo = spawn(
    process.execPath,
    [join(RAIZ, 'tests', 'fixtures', 'portal', 'servidor.mjs'), '--porta', '0', '--roteiro', pasta, '--porta-arquivo', portaArquivo],
    { stdio: 'ignore' },
  );
  for (let i = 0; i < 200 && !existsSync(portaArquivo); i++) await dormir(25);
  let porta = '';
  for (let i = 0; i < 40 && !porta; i++) {
    porta = existsSync(portaArquivo) ? readFileSync(portaArquivo, 'utf8').trim() : '';
    if (!porta) await dormir(25);
  }
  if (!porta) {
    processo.kill();
    throw new Error('the test portal did not start');
  }
  return {
    endereco: `http://127.0.0.1:${porta.split(' ')[0]}`,
    roteiro: escrever,
    parar() {
      processo.kill();
      rmSync(pasta, { recursive: true, force: true });
    },
  };
}
