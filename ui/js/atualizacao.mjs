// Texts of the self-update overlay, from one reading of the update progress.

const VERSAO = /^[0-9]{1,4}\.[0-9]{1,4}\.[0-9]{1,4}$/;

const positivo = (valor) => (typeof valor === 'number' && Number.isFinite(valor) && valor > 0 ? valor : 0);

// Millions of bytes with one decimal and a decimal comma: 2700000 gives "2,7".
const megas = (bytes) => (bytes / 1000000).toFixed(1).replace('.', ',');

// null when no overlay shows; else `titulo`, `versao`, `detalhe`, `rotulo`, `tamanho` and `pct` (0 to 100).
export function textoDaAtualizacao(progresso) {
  if (typeof progresso !== 'object' || progresso === null) return null;
  const { fase } = progresso;
  if (fase !== 'baixando' && fase !== 'instalando') return null;

  const versao =
    typeof progresso.versao === 'string' && VERSAO.test(progresso.versao)
      ? `VERSÃO ${progresso.versao}`
      : 'NOVA VERSÃO';
  const titulo = 'Atualizando o launcher';

  if (fase === 'instalando') {
    return { titulo, versao, detalhe: 'Instalando a nova versão…', rotulo: 'Instalando', tamanho: 'Quase pronto', pct: 100 };
  }

  const detalhe = 'Baixando a nova versão…';
  const baixado = positivo(progresso.baixado);
  const total = positivo(progresso.total);
  if (total === 0) return { titulo, versao, detalhe, rotulo: '', tamanho: '', pct: 0 };

  const pct = Math.min(100, Math.round((baixado * 100) / total));
  return {
    titulo,
    versao,
    detalhe,
    rotulo: `${pct}%`,
    tamanho: `${megas(Math.min(baixado, total))} de ${megas(total)} MB`,
    pct,
  };
}
