// The launcher page in chromium, served by the preview server from 127.0.0.1 under the shell's content
// security policy, against the preview's fake bridge and fake portal.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, servirPrevia, novaPagina, violacoes, fotografar, esperarAte, dormir, palcoTem, clicar } from './apoio.mjs';

let navegador;
let previa;

before(async () => {
  navegador = await abrirNavegador();
  previa = await servirPrevia();
});

after(async () => {
  await navegador?.close();
  previa?.servidor.close();
});

const PORTAL = 'https://portal.orvelrp.invalid';
const textoPalco = (pagina) => pagina.evaluate(() => document.getElementById('palco').textContent);
const linksAbertos = (registro) =>
  registro.console.filter((l) => l.startsWith('[prévia] abrir link:')).map((l) => l.slice('[prévia] abrir link: '.length));

// Moves the paused page clock forward in small steps, letting promises and timers interleave.
async function avancar(pagina, ms, passo = 100) {
  for (let feito = 0; feito < ms; feito += passo) await pagina.clock.runFor(Math.min(passo, ms - feito));
}

async function abrirComRelogio(opcoes, consulta) {
  const aberta = await novaPagina(navegador, opcoes);
  await aberta.pagina.clock.install({ time: new Date('2026-03-10T15:00:00') });
  await aberta.pagina.clock.pauseAt(new Date('2026-03-10T15:00:01'));
  await aberta.pagina.goto(`${previa.endereco}/?${consulta}`);
  return aberta;
}

const CENARIOS = [
  ['entrar', ['Entre para jogar', 'Entrar com Discord']],
  ['preparo', ['Preparando sua', 'Encontrado na Epic Games']],
  ['pronto', ['Carta aprovada', 'Aurelia Vance', 'Servidor aberto', '87 de 128 no castelo']],
  ['espera', ['Carta em análise', 'A coruja ainda', 'Você é o 7º da fila.']],
  ['sem_carta', ['Sem carta', 'Escreva sua']],
  ['recusada', ['Carta recusada', 'A carta voltou']],
  ['fechado', ['Carta aprovada', 'Servidor fechado']],
];

test('every scenario shows its screen without a policy violation, full size and scaled to 640 x 380', async () => {
  for (const [cenario, trechos] of CENARIOS) {
    for (const [largura, altura] of [[1280, 760], [640, 380]]) {
      const { contexto, pagina, registro } = await novaPagina(navegador, { largura, altura });
      await pagina.goto(`${previa.endereco}/?cenario=${cenario}`);
      for (const trecho of trechos) await palcoTem(pagina, trecho, `${cenario}: ${trecho}`);
      // Let the images and fonts arrive before the picture is taken.
      await pagina.evaluate(() => document.fonts.ready);
      await pagina.waitForLoadState('load');
      await dormir(cenario === 'preparo' ? 400 : 150);
      await fotografar(pagina, `${cenario}-${largura}x${altura}`);

      const quadro = await pagina.evaluate(() => {
        const r = document.querySelector('.lanc').getBoundingClientRect();
        const raiz = document.documentElement;
        return {
          x: Math.round(r.x),
          y: Math.round(r.y),
          largura: Math.round(r.width),
          altura: Math.round(r.height),
          comEscala: raiz.classList.contains('com-escala'),
          escala: raiz.style.getPropertyValue('--escala'),
          rola: raiz.scrollWidth > innerWidth || raiz.scrollHeight > innerHeight,
        };
      });
      assert.deepEqual(
        quadro,
        { x: 0, y: 0, largura, altura, comEscala: true, escala: String(largura / 1280), rola: false },
        `${cenario} at ${largura}x${altura}: the whole frame, centred, no scroll bars`,
      );
      assert.deepEqual(await violacoes(pagina, registro), [], `${cenario}: policy violations`);
      assert.deepEqual(registro.erros, [], `${cenario}: page errors`);
      await contexto.close();
    }
  }
});

test('a missing, empty or unlisted scenario is "pronto"; a resize rescales the frame at once', async () => {
  for (const consulta of ['', 'cenario=', 'cenario=castelo']) {
    const { contexto, pagina } = await novaPagina(navegador);
    await pagina.goto(`${previa.endereco}/?${consulta}`);
    await palcoTem(pagina, 'Carta aprovada', `"${consulta}"`);
    if (consulta === '') {
      await pagina.setViewportSize({ width: 640, height: 760 });
      await esperarAte(pagina, () => document.documentElement.style.getPropertyValue('--escala') === '0.5', { descricao: 'scale 0.5' });
      await pagina.setViewportSize({ width: 2560, height: 1520 });
      await esperarAte(pagina, () => document.documentElement.style.getPropertyValue('--escala') === '2', { descricao: 'scale 2' });
    }
    await contexto.close();
  }
});

test('sign-in takes three token requests after each code request; the verification address is recorded', async () => {
  const { contexto, pagina, registro } = await abrirComRelogio({ permissoes: ['clipboard-read', 'clipboard-write'] }, 'cenario=entrar');
  await avancar(pagina, 1000);
  await palcoTem(pagina, 'Entrar com Discord');

  for (const rodada of [1, 2]) {
    await clicar(pagina, '[data-acao="entrar"]');
    await avancar(pagina, 400);
    await palcoTem(pagina, 'KMRT-8061', `code shown (sign-in ${rodada})`);
    assert.deepEqual(linksAbertos(registro).filter((l) => l === `${PORTAL}/aparelho`).length, rodada);
    if (rodada === 1) await fotografar(pagina, 'entrar-codigo-1280x760');

    // Two refusals ("authorization_pending") at 3 and 6 seconds: still waiting.
    await avancar(pagina, 6600);
    assert.ok((await textoPalco(pagina)).includes('KMRT-8061'), `still waiting after two token requests (sign-in ${rodada})`);
    // The third request succeeds; the preparation screen follows, with everything present.
    await avancar(pagina, 3600);
    await palcoTem(pagina, 'Preparando sua', `preparation after the third request (sign-in ${rodada})`);
    assert.ok((await textoPalco(pagina)).includes('Instalado neste computador'));
    await clicar(pagina, '[data-acao="continuar"]');
    await palcoTem(pagina, 'Carta aprovada');
    if (rodada === 1) {
      await clicar(pagina, '[data-acao="sair"]');
      await avancar(pagina, 400);
      await palcoTem(pagina, 'Entrar com Discord', 'signed out');
    }
  }
  assert.deepEqual(await violacoes(pagina, registro), []);
  await contexto.close();
});

test('"Copiar código" copies the code and comes back after 2000 ms', async () => {
  const { contexto, pagina } = await abrirComRelogio({ permissoes: ['clipboard-read', 'clipboard-write'] }, 'cenario=entrar');
  await avancar(pagina, 500);
  await clicar(pagina, '[data-acao="entrar"]');
  await avancar(pagina, 400);
  await palcoTem(pagina, 'KMRT-8061');
  await clicar(pagina, '[data-acao="copiar"]');
  await esperarAte(pagina, () => document.querySelector('[data-acao="copiar"]').textContent === 'Copiado', { descricao: '"Copiado"' });
  assert.equal(await pagina.evaluate(() => navigator.clipboard.readText()), 'KMRT-8061');
  await avancar(pagina, 1900);
  assert.equal(await pagina.evaluate(() => document.querySelector('[data-acao="copiar"]').textContent), 'Copiado');
  await avancar(pagina, 200);
  assert.equal(await pagina.evaluate(() => document.querySelector('[data-acao="copiar"]').textContent), 'Copiar código');
  await contexto.close();
});

test('"Sair" erases the in-memory token; a reload restores the scenario\'s token', async () => {
  const { contexto, pagina } = await novaPagina(navegador);
  await pagina.goto(`${previa.endereco}/?cenario=pronto`);
  await palcoTem(pagina, 'Carta aprovada');
  await pagina.click('[data-acao="sair"]');
  await palcoTem(pagina, 'Entrar com Discord');
  await pagina.reload();
  await palcoTem(pagina, 'Carta aprovada', 'signed in again after the reload');
  await contexto.close();
});

test('JOGAR records the join link and stays locked for 8 seconds; a click meanwhile does nothing', async () => {
  const { contexto, pagina, registro } = await abrirComRelogio({}, 'cenario=pronto');
  await avancar(pagina, 600);
  await palcoTem(pagina, 'Carta aprovada');
  await clicar(pagina, '.jogar');
  await avancar(pagina, 400);
  await palcoTem(pagina, 'Abrindo o ArcaneMP…');
  const links = linksAbertos(registro);
  assert.equal(links.length, 1);
  assert.match(links[0], /^arcanemp:\/\/127\.0\.0\.1:27015\?ticket=[A-Za-z0-9_-]+$/);
  assert.deepEqual(await pagina.evaluate(() => [...document.querySelector('.jogar').classList]), ['jogar', 'ocupado']);
  await fotografar(pagina, 'pronto-abrindo-1280x760');

  await clicar(pagina, '.jogar');
  await avancar(pagina, 7400);
  assert.equal(linksAbertos(registro).length, 1, 'no second pass during the lock');
  assert.ok((await textoPalco(pagina)).includes('Abrindo o ArcaneMP…'));
  // The lock began when the link was handed over, 250 ms after the click (the fake portal's delay).
  await avancar(pagina, 600);
  await palcoTem(pagina, 'Abre o ArcaneMP já no Orvel RP', 'free again after 8 s');
  assert.equal(await pagina.evaluate(() => document.querySelector('.jogar').disabled), false);
  await contexto.close();
});

test('"fechado": the server shows closed and JOGAR ends with the portal\'s message', async () => {
  const { contexto, pagina, registro } = await novaPagina(navegador);
  await pagina.goto(`${previa.endereco}/?cenario=fechado`);
  await palcoTem(pagina, 'Servidor fechado');
  await pagina.click('.jogar');
  await palcoTem(pagina, 'O servidor está fechado agora.');
  assert.equal(await pagina.evaluate(() => document.querySelector('.sob-jogar.erro')?.getAttribute('role')), 'alert');
  assert.deepEqual(linksAbertos(registro), []);
  await fotografar(pagina, 'fechado-erro-1280x760');
  await contexto.close();
});

test('"sessao=jogo": JOGAR shows EM JOGO at the first running-game poll and stays off', async () => {
  const { contexto, pagina, registro } = await abrirComRelogio({}, 'cenario=pronto&sessao=jogo');
  await avancar(pagina, 600);
  await palcoTem(pagina, 'Carta aprovada');
  assert.ok(!(await textoPalco(pagina)).includes('EM JOGO'), 'the poll runs every 5000 ms');
  await avancar(pagina, 5000);
  await palcoTem(pagina, 'EM JOGO');
  assert.ok((await textoPalco(pagina)).includes('Você está no Orvel RP pelo ArcaneMP. Para entrar de novo, feche o jogo.'));
  assert.deepEqual(await pagina.evaluate(() => [document.querySelector('.jogar').className, document.querySelector('.jogar').disabled]), ['jogar em-jogo', true]);
  await clicar(pagina, '.jogar');
  await avancar(pagina, 600);
  assert.deepEqual(linksAbertos(registro), []);
  await pagina.clock.resume();
  await dormir(300);
  await fotografar(pagina, 'pronto-em-jogo-1280x760');
  await contexto.close();
});

test('"atualizando": the update overlay covers the screen with the download under way', async () => {
  const { contexto, pagina, registro } = await novaPagina(navegador);
  await pagina.goto(`${previa.endereco}/?cenario=espera&atualizando`);
  await esperarAte(pagina, () => !document.getElementById('aviso-atualizacao').hidden, { descricao: 'overlay shown' });
  const textos = await pagina.evaluate(() =>
    Object.fromEntries(
      ['atl-versao', 'aviso-atualizacao-titulo', 'aviso-atualizacao-detalhe', 'atl-pct', 'atl-tamanho'].map((id) => [id, document.getElementById(id).textContent]),
    ),
  );
  assert.deepEqual(textos, {
    'atl-versao': 'VERSÃO 0.4.5',
    'aviso-atualizacao-titulo': 'Atualizando o launcher',
    'aviso-atualizacao-detalhe': 'Baixando a nova versão…',
    'atl-pct': '63%',
    'atl-tamanho': '2,7 de 4,3 MB',
  });
  assert.equal(await pagina.evaluate(() => document.getElementById('atl-couro').style.getPropertyValue('--falta')), '37%');
  // The screen underneath keeps running.
  await palcoTem(pagina, 'A coruja ainda');
  const cobre = await pagina.evaluate(() => {
    const a = document.getElementById('aviso-atualizacao').getBoundingClientRect();
    return [a.x, a.y, a.width, a.height];
  });
  assert.deepEqual(cobre, [0, 0, 1280, 760]);
  await pagina.evaluate(() => document.fonts.ready);
  await dormir(200);
  await fotografar(pagina, 'atualizando-1280x760');
  assert.deepEqual(await violacoes(pagina, registro), []);
  await contexto.close();
});

test('"preparo": the automatic install shows its progress, then the wait finds ArcaneMP and "Continuar" goes on', async () => {
  const { contexto, pagina, registro } = await abrirComRelogio({}, 'cenario=preparo');
  await avancar(pagina, 400);
  await palcoTem(pagina, 'Preparando sua');
  // 300 ms "preparando", then the download in eight steps of 400 ms; the bar is read every 500 ms.
  await avancar(pagina, 1700);
  const barra = await esperarAte(
    pagina,
    () => {
      const b = document.querySelector('.barra-couro[data-pct]');
      return b && { pct: b.dataset.pct, falta: b.style.getPropertyValue('--falta') };
    },
    { descricao: 'a bar with a percentage' },
  );
  assert.equal(barra.falta, `${100 - Number(barra.pct)}%`);
  assert.match(await textoPalco(pagina), /Baixando o ArcaneMP oficial… \d+ de 426 MB/);
  await pagina.clock.resume();
  await dormir(100);
  await fotografar(pagina, 'preparo-baixando-1280x760');
  await pagina.clock.pauseAt(Date.now() + 60000);

  await avancar(pagina, 3000);
  await palcoTem(pagina, 'ArcaneMP instalado.', 'install result');
  // The wait checks 3000 ms after the answer and finds ArcaneMP registered.
  await avancar(pagina, 3200);
  await palcoTem(pagina, 'Instalado neste computador');
  assert.equal(await pagina.evaluate(() => document.querySelectorAll('.etapa-l.ok').length), 3);
  await clicar(pagina, '[data-acao="continuar"]');
  await palcoTem(pagina, 'Carta aprovada');
  assert.deepEqual(await violacoes(pagina, registro), []);
  await contexto.close();
});

test('link buttons hand their addresses to the bridge', async () => {
  for (const [cenario, endereco] of [
    ['espera', `${PORTAL}/jogador`],
    ['sem_carta', `${PORTAL}/jogador/carta`],
    ['recusada', `${PORTAL}/jogador`],
  ]) {
    const { contexto, pagina, registro } = await novaPagina(navegador);
    await pagina.goto(`${previa.endereco}/?cenario=${cenario}`);
    await esperarAte(pagina, () => document.querySelector('.link-seta'), { descricao: `${cenario} link` });
    await pagina.click('.link-seta');
    await pagina.click('.abas-l [data-acao="link"]');
    await dormir(100);
    assert.deepEqual(linksAbertos(registro), [endereco, `${PORTAL}/jogador`], cenario);
    assert.equal(await pagina.evaluate(() => document.querySelector('.aviso-l')), null, 'the preview never refuses a link');
    await contexto.close();
  }
});

test('reduced motion stops the engraving, the chevron and the hover sheen; spinners keep turning', async () => {
  const estilos = async (reducedMotion) => {
    const { contexto, pagina } = await novaPagina(navegador, { reducedMotion });
    await pagina.goto(`${previa.endereco}/?cenario=entrar&atualizando`);
    await esperarAte(pagina, () => !document.getElementById('aviso-atualizacao').hidden, { descricao: 'overlay' });
    // The overlay covers the button, so the click gives up; a short wait is enough for that.
    await pagina.click('[data-acao="entrar"]', { timeout: 2000 }).catch(() => {});
    // A probe for the rules that need a screen not shown here.
    await pagina.evaluate(() => {
      const sonda = document.createElement('div');
      sonda.setAttribute('data-sonda', '');
      sonda.innerHTML = '<button type="button" class="link-seta"><svg viewBox="0 0 6 10"></svg></button><button type="button" class="jogar"></button><div class="espera-l"><i></i></div>';
      document.getElementById('palco').append(sonda);
    });
    // The sheen runs on hover; the update overlay covers the probe, so the hover is forced on it.
    const cdp = await contexto.newCDPSession(pagina);
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument');
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: '[data-sonda] .jogar' });
    await cdp.send('CSS.forcePseudoState', { nodeId, forcedPseudoClasses: ['hover'] });
    const r = await pagina.evaluate(() => {
      const css = (el, pseudo) => getComputedStyle(el, pseudo);
      const sonda = document.querySelector('[data-sonda]');
      const resultado = {
        gravura: css(document.querySelector('.atl-emblema'), '::before').animationName,
        seta: css(sonda.querySelector('.link-seta svg')).transitionDuration,
        brilho: css(sonda.querySelector('.jogar'), '::after').transitionDuration,
        giro: css(sonda.querySelector('.espera-l i')).animationName,
      };
      sonda.remove();
      return resultado;
    });
    await contexto.close();
    return r;
  };
  assert.deepEqual(await estilos('reduce'), { gravura: 'none', seta: '0s', brilho: '0s', giro: 'girar' });
  assert.deepEqual(await estilos('no-preference'), { gravura: 'girar', seta: '0.3s', brilho: '0.7s', giro: 'girar' });
});

test('served from [::1] the page shows only the start failure screen and sends nothing', async () => {
  const ipv6 = await servirPrevia({ host: '::1' });
  try {
    const { contexto, pagina, registro } = await novaPagina(navegador);
    await pagina.goto(`${ipv6.endereco}/?cenario=pronto`);
    await palcoTem(pagina, 'Não foi possível iniciar o launcher. Reinstale pelo portal.');
    await dormir(1000);
    assert.equal(await pagina.evaluate(() => document.getElementById('topo').innerHTML), '');
    assert.equal(await pagina.evaluate(() => document.getElementById('aviso-atualizacao').hidden), true);
    const caminhos = registro.pedidos.map((p) => new URL(p.url).pathname);
    assert.ok(!caminhos.includes('/js/previa.mjs'), 'the preview module is never loaded');
    assert.ok(registro.pedidos.every((p) => p.url.startsWith(ipv6.endereco)), 'no request leaves the page\'s origin');
    assert.ok(!caminhos.some((c) => c.startsWith('/api/')), 'no portal request');
    assert.deepEqual(await violacoes(pagina, registro), []);
    await fotografar(pagina, 'falha-ao-iniciar-1280x760');
    await contexto.close();
  } finally {
    ipv6.servidor.close();
  }
});
