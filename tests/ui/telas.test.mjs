import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import * as telas from '../../ui/js/telas.mjs';
import { saudacao, textoStatus, ordinal } from '../../ui/js/textos.mjs';
import { textoDaAtualizacao } from '../../ui/js/atualizacao.mjs';

const { esc, escalaDaJanela, barra, carregando, entrar, preparo, pronto, espera, semCarta, recusada, falhaAoIniciar } = telas;
const MB = 1048576;

test('esc', () => {
  assert.equal(esc(null), '');
  assert.equal(esc(undefined), '');
  assert.equal(esc('&<>"\''), '&amp;&lt;&gt;&quot;&#39;');
  assert.equal(esc('&amp;'), '&amp;amp;');
  assert.equal(esc(42), '42');
});

test('escalaDaJanela', () => {
  const casos = [[1280, 760, 1], [640, 760, 0.5], [1280, 380, 0.5], [2560, 1520, 2], [0, 760, 1], [1280, NaN, 1], [-5, 760, 1], [undefined, undefined, 1]];
  for (const [l, a, f] of casos) assert.equal(escalaDaJanela(l, a), f, `${l} x ${a}`);
});

test('saudacao at the hour boundaries', () => {
  const casos = [['04:59', 'Boa noite'], ['05:00', 'Bom dia'], ['11:59', 'Bom dia'], ['12:00', 'Boa tarde'], ['17:59', 'Boa tarde'], ['18:00', 'Boa noite'], ['00:00', 'Boa noite']];
  for (const [hora, texto] of casos) {
    const [h, m] = hora.split(':').map(Number);
    assert.equal(saudacao(new Date(2025, 5, 1, h, m)), texto, hora);
  }
});

test('textoStatus and ordinal', () => {
  const fechado = { aberto: false, titulo: 'Servidor fechado', detalhe: '' };
  const aberto = (detalhe) => ({ aberto: true, titulo: 'Servidor aberto', detalhe });
  const casos = [
    [null, fechado],
    [{ ok: false, rede: true, erro: 'x' }, fechado],
    [{ ok: true, dados: { aberto: true, jogadores: 87, maximo: 128 } }, aberto('87 de 128 no castelo')],
    [{ aberto: true, jogadores: 0, maximo: 0 }, aberto('0 de 0 no castelo')],
    [{ aberto: true, jogadores: 200, maximo: 128 }, aberto('200 de 128 no castelo')],
    [{ aberto: true, jogadores: 2.5, maximo: 128 }, fechado],
    [{ aberto: true, jogadores: -1, maximo: 128 }, fechado],
    [{ aberto: true, jogadores: 1 }, fechado],
    [{ aberto: 'true', jogadores: 1, maximo: 2 }, fechado],
  ];
  for (const [entrada, esperado] of casos) assert.deepEqual(textoStatus(entrada), esperado, JSON.stringify(entrada));

  assert.equal(ordinal(7), '7º');
  for (const valor of [0, -3, 2.5, '7', null]) assert.equal(ordinal(valor), '', String(valor));
});

test('textoDaAtualizacao: MB of a million bytes with a decimal comma, rounded percentage', () => {
  assert.deepEqual(textoDaAtualizacao({ fase: 'baixando', baixado: 2700000, total: 4300000, versao: '0.4.5' }), {
    titulo: 'Atualizando o launcher',
    versao: 'VERSÃO 0.4.5',
    detalhe: 'Baixando a nova versão…',
    rotulo: '63%',
    tamanho: '2,7 de 4,3 MB',
    pct: 63,
  });
  const acima = textoDaAtualizacao({ fase: 'baixando', baixado: 5000000, total: 4300000, versao: '1.2.3' });
  assert.equal(acima.pct, 100);
  assert.equal(acima.tamanho, '4,3 de 4,3 MB');
  assert.equal(textoDaAtualizacao({ fase: 'baixando', baixado: 1, total: 200 }).pct, 1, 'halves round up');

  for (const versao of ['0.4', 'v0.4.5', '0.4.12345', '0.4.5 ', '０.4.5', 7, null]) {
    assert.equal(textoDaAtualizacao({ fase: 'instalando', versao }).versao, 'NOVA VERSÃO', String(versao));
  }
  assert.deepEqual(textoDaAtualizacao({ fase: 'instalando', baixado: 1, total: 1, versao: '9999.0.1' }), {
    titulo: 'Atualizando o launcher',
    versao: 'VERSÃO 9999.0.1',
    detalhe: 'Instalando a nova versão…',
    rotulo: 'Instalando',
    tamanho: 'Quase pronto',
    pct: 100,
  });
  const semTotal = textoDaAtualizacao({ fase: 'baixando', baixado: 10, total: 0 });
  assert.deepEqual([semTotal.detalhe, semTotal.pct, semTotal.rotulo, semTotal.tamanho], ['Baixando a nova versão…', 0, '', '']);
  for (const leitura of [{ fase: '' }, { fase: 'preparando' }, null, undefined]) assert.equal(textoDaAtualizacao(leitura), null);
});

const instalando = (fase, baixado, total) =>
  preparo({ nome: 'Ana', preparo: { jogo: true, steam: true, arcanemp: false }, instalacao: { estado: 'instalando', progresso: { fase, baixado, total } } });

test('install bar: MiB without decimals, percentage rounded down', () => {
  assert.ok(
    instalando('baixando', MB, 4 * MB).includes(
      '<div class="instalando-l"><div class="barra-couro" role="progressbar" aria-valuemin="0" aria-valuemax="100" aria-valuenow="25" data-pct="25">' +
        '<i class="barra-couro-verde"></i><span class="barra-couro-pct">25%</span></div>' +
        '<p class="aviso-arcanemp" role="status">Baixando o ArcaneMP oficial… 1 de 4 MB</p></div>',
    ),
  );
  const quase = instalando('baixando', MB - 1, 4 * MB);
  assert.ok(quase.includes('data-pct="24"') && quase.includes('Baixando o ArcaneMP oficial… 0 de 4 MB</p>'));

  const indefinida =
    '<div class="barra-couro indefinida" role="progressbar" aria-busy="true"><i class="barra-couro-verde"></i></div>';
  const fases = [
    ['conferindo', 'Conferindo o arquivo…'],
    ['extraindo', 'Instalando…'],
    ['abrindo', 'Abrindo o ArcaneMP…'],
    ['baixando', 'Baixando o ArcaneMP oficial…'], // total 0: no percentage, no size
    ['ocupado', 'Preparando a instalação…'],
  ];
  for (const [fase, texto] of fases) {
    const html = instalando(fase, 5 * MB, fase === 'baixando' ? 0 : 5 * MB);
    assert.ok(html.includes(`${indefinida}<p class="aviso-arcanemp" role="status">${texto}</p>`), fase);
    assert.ok(!html.includes('data-pct'), fase);
  }
});

test('install results: the manual guide only after sem_pacote and erro', () => {
  const fim = (resultado, avisoArcanemp = null) =>
    preparo({ nome: 'Ana', preparo: { jogo: true }, avisoArcanemp, instalacao: { estado: 'fim', resultado } });
  const guia = '<ol class="passos-arcanemp">';
  const conferir = '<button type="button" class="btn-texto" data-acao="conferir">Já instalei, conferir de novo</button>';
  const tentar = '<button type="button" class="btn-linha" data-acao="instalar-arcanemp">Tentar de novo</button>';

  const aberto = fim('aberto');
  assert.ok(
    aberto.includes(
      '<p class="aviso-arcanemp" role="status">ArcaneMP instalado. Abrimos ele uma vez para terminar de se preparar; pode fechá-lo quando ele terminar.</p>' +
        `<div class="botoes-etapa">${conferir}</div></div>`,
    ),
  );
  assert.ok(!aberto.includes(guia) && !aberto.includes(tentar));

  const estranho = fim('ocupado', 'nao_achou');
  assert.ok(estranho.includes(telas.RESULTADO_INSTALACAO.erro));
  assert.ok(estranho.includes(guia));
  assert.ok(estranho.includes(`<p class="aviso-arcanemp" role="status">${telas.AVISO_ARCANEMP.nao_achou}</p>`));
  assert.ok(estranho.includes('data-acao="discord-arcanemp">Abrir o Discord do ArcaneMP</button>'));
  assert.ok(estranho.includes('data-acao="procurar-arcanemp">Procurar e abrir o ArcaneMP</button>'));
  assert.ok(estranho.includes(`<div class="botoes-etapa">${tentar}${conferir}</div>`));

  const rede = fim('erro_rede', 'aberto');
  assert.ok(rede.includes('A conexão caiu no meio do download. Tente de novo: ele continua de onde parou.'));
  assert.ok(!rede.includes(guia) && !rede.includes(telas.AVISO_ARCANEMP.aberto), 'the search result shows only in the guide');

  const parado = preparo({ nome: 'Ana', preparo: { epic: true } });
  assert.ok(parado.includes('<p class="aviso-arcanemp">Vamos instalar o ArcaneMP oficial para você.</p>'));
  assert.ok(parado.includes('<h3>Hogwarts Legacy</h3><p>Encontrado na Epic Games</p></div><span class="st">Pronto</span>'));
  const tudo = preparo({ nome: 'Ana', preparo: { jogo: false, steam: true, epic: true, arcanemp: true } });
  assert.ok(tudo.includes('<p>Encontrado na Steam e na Epic Games</p>'));
  assert.ok(tudo.includes('<span class="n">✓</span><div><h3>ArcaneMP oficial</h3><p>Instalado neste computador</p></div><span class="st">Pronto</span>'));
  assert.ok(preparo({ preparo: { jogo: 'true', steam: 1 } }).includes('<span class="n">2</span><div><h3>Hogwarts Legacy</h3><p>Não achamos'));
});

test('title bar: signed out, avatar pattern, initial', () => {
  const ctl =
    '<span class="ctl"><button type="button" data-acao="minimizar" aria-label="Minimizar">—</button>' +
    '<button type="button" data-acao="fechar" aria-label="Fechar">✕</button></span>';
  assert.equal(
    barra({ logado: false, nome: 'Ana' }),
    `<img class="logo-l" src="img/logo.png" alt="Orvel RP" ${telas.MARCA_ARRASTE}><div class="conta-l"></div>${ctl}`,
  );

  const comAvatar = (avatar, nome = 'Ana') => barra({ logado: true, nome, avatar, portalUrl: 'https://portal.exemplo/' });
  const bom = 'https://cdn.discordapp.com/avatars/123/abc_d-e.png?size=64';
  assert.ok(comAvatar(bom).includes(`<img class="av" src="${bom}" alt="">`));
  assert.ok(comAvatar('https://cdn.discordapp.com/avatars/1/a.png').includes('<img class="av"'));
  const recusados = [
    'https://evil.example/avatars/1/a.png',
    'https://cdn.discordapp.com.evil.example/a.png',
    'http://cdn.discordapp.com/avatars/1/a.png',
    'https://cdn.discordapp.com/avatars/1/a.png?size=64&x=1',
    'https://cdn.discordapp.com/avatars/1/a.png?tamanho=64',
    'https://cdn.discordapp.com/avatars/1/a b.png',
    'https://cdn.discordapp.com/',
    ' https://cdn.discordapp.com/a.png',
    'https://cdn.discordapp.com/a.png\n',
    null,
  ];
  for (const avatar of recusados) {
    const html = comAvatar(avatar);
    assert.ok(!html.includes('<img class="av"'), String(avatar));
    assert.ok(html.includes('<span class="av">A</span>'), String(avatar));
  }
  assert.ok(comAvatar(null, '  \u0085ana').includes('<span class="av">A</span><span class="nome-l">  \u0085ana</span>'));
  assert.ok(comAvatar(null, '   ').includes('<span class="av">?</span>'));
  assert.ok(comAvatar(null, '<b>').includes('<span class="av">&lt;</span><span class="nome-l">&lt;b&gt;</span>'));
  assert.ok(
    comAvatar(null).includes(
      '<nav class="abas-l"><button type="button" class="ativa" data-acao="aba-jogar">Jogar</button>' +
        '<button type="button" data-acao="link" data-link="https://portal.exemplo/jogador">Portal ↗</button></nav>',
    ),
  );
});

test('the avatar host is the one the native settings hold', () => {
  const cmake = readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8');
  const definido = /set\(ORVEL_HOST_AVATAR\s+"([^"]*)"/.exec(cmake);
  assert.ok(definido, 'ORVEL_HOST_AVATAR is set in CMakeLists.txt');
  assert.equal(telas.HOST_AVATAR, definido[1]);
});

test('sign-in screen by phase', () => {
  const dc = `<button type="button" class="btn-dc" data-acao="entrar">${telas.DISCORD} Entrar com Discord</button>`;
  assert.ok(entrar({ fase: 'inicio' }).includes(`<div class="acao-l">${dc}</div></div></div>`));
  assert.ok(entrar().includes(dc));
  assert.ok(entrar({ fase: 'pedindo' }).includes(`class="btn-dc" disabled>${telas.DISCORD} Entrar com Discord</button></div><div class="espera-l"><i></i>Pedindo um código ao portal…</div>`));
  assert.ok(entrar({ fase: 'erro', erro: 'Negado.' }).includes(`${dc}</div><p class="aviso-l" role="alert">Negado.</p>`));

  const base = { fase: 'esperando', userCode: 'KMRT-8061', verificationUri: 'https://portal.exemplo/aparelho?a=1&b=2' };
  const codigo =
    '<div class="codigo-l"><span class="codigo-valor">KMRT-8061</span><button type="button" class="btn-linha" data-acao="copiar">Copiar código</button></div>';
  const cancelar = '<button type="button" class="btn-texto" data-acao="cancelar-login">Cancelar</button>';
  assert.ok(
    entrar(base).includes(
      `${codigo}<div class="espera-l"><i></i>Abrimos o Discord no seu navegador. Confira se o código é o mesmo, autorize e volte para cá.</div>${cancelar}`,
    ),
  );
  assert.ok(
    entrar({ ...base, aviso: 'Não conseguimos abrir o navegador. Abra o endereço abaixo e digite o código.' }).includes(
      `${codigo}<p class="aviso-l" role="alert">Não conseguimos abrir o navegador. Abra o endereço abaixo e digite o código.</p>` +
        `<p class="endereco-l">https://portal.exemplo/aparelho?a=1&amp;b=2</p>${cancelar}`,
    ),
  );
});

test('ready screen: JOGAR by state and running-game word', () => {
  const base = { nome: 'Ana', status: { aberto: true, titulo: 'Servidor aberto', detalhe: '87 de 128 no castelo' }, saudacao: 'Bom dia' };
  const play = `${telas.PLAY}JOGAR`;
  const casos = [
    [{ fase: 'pedindo' }, 'jogo', `<button type="button" class="jogar ocupado" data-acao="jogar" disabled>${play}</button><p class="sob-jogar">Pedindo o passe ao portal…</p>`],
    [{ fase: 'abrindo' }, 'nada', `<button type="button" class="jogar ocupado" data-acao="jogar" disabled>${play}</button><p class="sob-jogar">Abrindo o ArcaneMP…</p>`],
    [{ fase: 'livre' }, 'jogo', '<button type="button" class="jogar em-jogo" data-acao="jogar" disabled><span class="luz-jogo"></span>EM JOGO</button><p class="sob-jogar em-jogo">Você está no Orvel RP pelo ArcaneMP. Para entrar de novo, feche o jogo.</p>'],
    [{ fase: 'livre' }, 'arcanemp', `<button type="button" class="jogar" data-acao="jogar">${play}</button><p class="sob-jogar">O ArcaneMP está aberto. Clique em Jogar para entrar no servidor.</p>`],
    [undefined, undefined, `<button type="button" class="jogar" data-acao="jogar">${play}</button><p class="sob-jogar">Abre o ArcaneMP já no Orvel RP</p>`],
    [{ fase: 'erro', erro: 'Fechado <agora>.' }, 'jogo', `<button type="button" class="jogar" data-acao="jogar">${play}</button><p class="sob-jogar erro" role="alert">Fechado &lt;agora&gt;.</p>`],
  ];
  for (const [jogar, sessao, trecho] of casos) {
    const html = pronto({ ...base, jogar, sessao });
    assert.ok(html.endsWith(`<div class="base-jogar"><div>${trecho}</div></div></div></div>`), JSON.stringify([jogar, sessao]));
  }
  assert.equal(
    pronto({ ...base, aviso: 'Sem rede' }),
    '<div class="fundo cena-castelo-lago"></div><div class="dentro"><div class="coluna-l">' +
      '<div class="status-l"><span class="on">Servidor aberto</span><span>87 de 128 no castelo</span></div>' +
      '<div class="miolo-pronto"><p class="rotulo-l">Carta aprovada</p><h1 class="tit-l">Bom dia, Ana</h1>' +
      '<p class="txt-l">Sua vaga no castelo está garantida. Clique em Jogar e o ArcaneMP abre direto no servidor.</p>' +
      '<p class="aviso-l" role="alert">Sem rede</p></div>' +
      `<div class="base-jogar"><div><button type="button" class="jogar" data-acao="jogar">${play}</button><p class="sob-jogar">Abre o ArcaneMP já no Orvel RP</p></div></div></div></div>`,
  );
  assert.match(pronto({ nome: 'Ana' }), /<h1 class="tit-l">(Bom dia|Boa tarde|Boa noite), Ana<\/h1>/);
});

test('waiting screens: ordinal in the queue sentence, portal links, closed status', () => {
  const html = espera({ posicao: 7, portalUrl: 'https://portal.exemplo///' });
  assert.ok(html.startsWith('<div class="fundo cena-corredor"></div><div class="dentro"><div class="coluna-l"><div class="status-l"><span class="fora">Servidor fechado</span></div>'));
  assert.ok(html.includes('<p class="rotulo-l brilho">Carta em análise</p><h1 class="tit-l">A coruja ainda<br>não voltou</h1>'));
  assert.ok(html.includes('<p class="txt-l">Você é o <strong>7º</strong> da fila. Quando a staff aprovar, o Jogar acende aqui e o bot te avisa no Discord.</p>'));
  assert.ok(html.includes(`<button type="button" class="link-seta" data-acao="link" data-link="https://portal.exemplo/jogador">Ver minha inscrição no portal ${telas.SETA}</button>`));
  assert.ok(html.endsWith(`<div class="base-jogar"><div><button type="button" class="jogar off" disabled>${telas.PLAY}JOGAR</button><p class="sob-jogar">Libera quando a carta for aprovada</p></div></div></div></div>`));
  assert.ok(espera({ posicao: null }).includes('<p class="txt-l">Quando a staff aprovar'));

  const carta = semCarta({ portalUrl: 'https://portal.exemplo' });
  assert.ok(carta.startsWith('<div class="fundo cena-castelo"></div>'));
  assert.ok(carta.includes('data-link="https://portal.exemplo/jogador/carta">Escrever minha carta no portal '));
  const rec = recusada({ portalUrl: '' });
  assert.ok(rec.includes('<p class="rotulo-l rubi">Carta recusada</p><h1 class="tit-l">A carta voltou<br><em>sem aprovação</em></h1>'));
  assert.ok(rec.includes('data-link="/jogador">Ver o motivo no portal '));
});

test('opening and start failure screens', () => {
  const logo = '<img class="logo-grande" src="img/logo.png" alt="Orvel RP">';
  assert.equal(carregando({}), `<div class="fundo cena-castelo"></div><div class="dentro"><div class="col-entrar">${logo}<div class="espera-l"><i></i>Abrindo o launcher…</div></div></div>`);
  assert.equal(
    carregando({ aviso: 'Sem conexão com o portal do Orvel RP. Confira sua internet.' }),
    `<div class="fundo cena-castelo"></div><div class="dentro"><div class="col-entrar">${logo}<p class="aviso-l" role="alert">Sem conexão com o portal do Orvel RP. Confira sua internet.</p>` +
      '<div class="acao-l"><button type="button" class="btn-linha" data-acao="tentar">Tentar de novo</button></div></div></div>',
  );
  assert.equal(
    falhaAoIniciar(),
    `<div class="fundo cena-castelo"></div><div class="dentro"><div class="col-entrar">${logo}<p class="aviso-l" role="alert">Não foi possível iniciar o launcher. Reinstale pelo portal.</p></div></div>`,
  );
});

test('outside values with markup show as text; no style, handler or script anywhere', () => {
  const mal = '<img src=x onerror="alert(1)"><script>x</script>\'"&';
  const seguro = esc(mal);
  const status = { aberto: true, titulo: mal, detalhe: mal };
  const comum = { status, portalUrl: `https://p.exemplo/" onclick="x`, aviso: mal };
  const saidas = {
    barra: barra({ logado: true, nome: mal, avatar: mal, portalUrl: comum.portalUrl }),
    carregando: carregando({ aviso: mal }),
    entrarErro: entrar({ fase: 'erro', erro: mal }),
    entrarCodigo: entrar({ fase: 'esperando', userCode: mal, verificationUri: mal, aviso: mal }),
    preparo: preparo({ nome: mal, preparo: {}, avisoArcanemp: mal, instalacao: { estado: 'instalando', progresso: { fase: mal, baixado: mal, total: mal } } }),
    preparoFim: preparo({ nome: mal, instalacao: { estado: 'fim', resultado: mal } }),
    pronto: pronto({ ...comum, nome: mal, saudacao: mal, jogar: { fase: 'erro', erro: mal }, sessao: mal }),
    espera: espera({ ...comum, posicao: mal }),
    semCarta: semCarta(comum),
    recusada: recusada(comum),
    falha: falhaAoIniciar(),
  };
  for (const [nome, html] of Object.entries(saidas)) {
    // Attribute names of every tag, with the quoted values taken out.
    const nomes = (html.match(/<[^>]*>/g) ?? []).flatMap((tag) => tag.replace(/"[^"]*"/g, '').match(/\s[\w:-]+/g) ?? []);
    assert.ok(!/<script/i.test(html), nome);
    assert.ok(!nomes.some((n) => /^\s(style|on\w+)$/i.test(n)), `${nome}: ${nomes.join(',')}`);
    assert.ok(!html.includes(mal), nome);
    const botoes = html.match(/<button[^>]*>/g) ?? [];
    assert.ok(botoes.every((b) => b.startsWith('<button type="button"')), nome);
  }
  assert.ok(saidas.barra.includes(`<span class="nome-l">${seguro}</span>`));
  assert.ok(saidas.carregando.includes(`<p class="aviso-l" role="alert">${seguro}</p>`));
  assert.ok(saidas.entrarCodigo.includes(`<span class="codigo-valor">${seguro}</span>`));
  assert.ok(saidas.preparo.includes(`Conectado como ${seguro}`));
  assert.ok(saidas.pronto.includes(`<h1 class="tit-l">${seguro}, ${seguro}</h1>`));
  assert.ok(saidas.espera.includes(`<span class="on">${seguro}</span><span>${seguro}</span>`));
  assert.ok(saidas.semCarta.includes('data-link="https://p.exemplo/&quot; onclick=&quot;x/jogador/carta"'));
});
