#!/usr/bin/env bash
# The desktop shell beside a bare WebKitGTK window loading the same page (medians of a few runs each):
#   - start to window shown, start to page loaded;
#   - resident memory of the process with its web processes, after the page ran;
#   - command round trip, p50 and p99 over 1000 calls in a row (progresso_atualizacao);
#   - CPU used while the page polls that command every 400 ms, per minute;
#   - the bridge's own part of one such call (message read, checked, dispatched, answer enveloped), alone.
# Run by hand:  bench/casca.sh [build folder, default build/linux] [runs, default 3] [polling seconds, default 60]
# Without a display it runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
voltas=${2:-3}
segundos=${3:-60}
programa=$PWD/$build/bench/casca_bench
if [ ! -x "$programa" ]; then
  echo "build it first: cmake --build $build --target casca_bench" >&2
  exit 1
fi
tela=()
if [ -z "${DISPLAY:-}" ]; then
  tela=(xvfb-run -a -s "-screen 0 1920x1080x24")
fi

resultados=$(mktemp)
trap 'rm -f "$resultados"' EXIT
for ((i = 1; i <= voltas; i++)); do
  for modo in casca nua; do
    echo "run $i/$voltas: $modo (${segundos}s of polling)" >&2
    ORVEL_BENCH_T0=$(date +%s%N) "${tela[@]}" "$programa" "$modo" "$segundos" >>"$resultados"
  done
  "$programa" nativo >>"$resultados"
done

node - "$resultados" <<'JS'
const linhas = require('node:fs').readFileSync(process.argv[2], 'utf8').trim().split('\n').map((l) => JSON.parse(l));
const mediana = (modo, chave) => {
  const v = linhas.filter((l) => l.modo === modo).map((l) => l[chave]).sort((a, b) => a - b);
  return v.length ? v[Math.floor((v.length - 1) / 2)] : NaN;
};
const figuras = [
  ['start to window shown (ms)', 'janela_ms', 0],
  ['start to page loaded (ms)', 'pagina_ms', 0],
  ['resident memory, with web processes (MiB)', 'rss_kib', 1 / 1024],
  ['command round trip p50 (ms)', 'p50_ms', 0],
  ['command round trip p99 (ms)', 'p99_ms', 0],
  ['CPU while polling every 400 ms (s per minute)', 'cpu_por_minuto_s', 0],
];
console.log('figure'.padEnd(48) + 'our shell'.padStart(12) + 'bare WebKitGTK'.padStart(16));
for (const [nome, chave, escala] of figuras) {
  const fmt = (x) => (escala ? x * escala : x).toFixed(escala ? 1 : 3);
  console.log(nome.padEnd(48) + fmt(mediana('casca', chave)).padStart(12) + fmt(mediana('nua', chave)).padStart(16));
}
console.log('bridge alone, per call (µs)'.padEnd(48) + mediana('nativo', 'ponte_us').toFixed(2).padStart(12) + '-'.padStart(16));
JS
