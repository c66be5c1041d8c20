#!/usr/bin/env bash
# The ArcaneMP install beside the reference tools, over the loopback with the test portal:
#   - download throughput of baixar_pacote beside curl, on the same 1 GiB file;
#   - calcular_sha256 on that file (in the system's file cache) beside sha256sum and beside OpenSSL's own
#     in-memory figure (`openssl speed -evp sha256`, its largest block), with the ratio of the two;
#   - a whole install of a 446 MB package beside curl + sha256sum + bsdtar run one after the other;
#   - the package bytes fetched again after a download cut at half way (must be 0).
# Run by hand:  bench/instalador.sh [build folder, default build/linux]
# Big files live only under build/bench-instalador (kept between runs; delete the folder to free ~1.5 GB).
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$PWD
build=${1:-build/linux}
programa=$raiz/$build/bench/instalador_bench
if [ ! -x "$programa" ]; then
  echo "build it first: cmake --build $build --target instalador_bench" >&2
  exit 1
fi
dados=$raiz/build/bench-instalador
roteiro=$dados/roteiro
mkdir -p "$dados"
rm -rf "$roteiro" && mkdir -p "$roteiro"

agora() { date +%s.%N; }
mbs() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.3f s, %.1f MB/s", s, b / s / 1e6 }'; }
decorrido() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

grande=$dados/grande.bin
if [ ! -f "$grande" ] || [ "$(stat -c %s "$grande")" -ne $((1 << 30)) ]; then
  echo "making the 1 GiB file..."
  head -c $((1 << 30)) /dev/urandom >"$grande"
fi
versao=9.9.9
pacote=$dados/ArcaneMP-$versao.zip
if [ ! -f "$pacote" ]; then
  echo "making the 446 MB package..."
  fonte=$dados/fonte
  rm -rf "$fonte" && mkdir -p "$fonte/ArcaneMP-$versao/client/dados"
  head -c 440000000 /dev/urandom >"$fonte/ArcaneMP-$versao/client/dados/pak0.bin"
  for i in $(seq 1 200); do head -c 30000 /dev/urandom >"$fonte/ArcaneMP-$versao/client/dados/f$i.bin"; done
  echo programa >"$fonte/ArcaneMP-$versao/client/ArcaneMPLauncher.exe"
  (cd "$fonte" && bsdtar --options zip:compression=store -cf "$pacote" --format zip "ArcaneMP-$versao")
  rm -rf "$fonte"
fi
tamanho=$(stat -c %s "$pacote")
resumo=$(sha256sum "$pacote" | cut -c1-64)

node tests/fixtures/portal/servidor.mjs --porta 0 --roteiro "$roteiro" --porta-arquivo "$roteiro/.porta" &
servidor=$!
limpar() {
  kill "$servidor" 2>/dev/null || true
  rm -rf "$dados/local" "$dados/curl.bin" "$dados/nosso.bin" "$dados/extraido"
}
trap limpar EXIT
for _ in $(seq 1 200); do [ -s "$roteiro/.porta" ] && break; sleep 0.05; done
portal=http://127.0.0.1:$(cut -d' ' -f1 "$roteiro/.porta")

manifesto="{\"versao\":\"$versao\",\"arquivo\":\"ArcaneMP-$versao.zip\",\"tamanho\":$tamanho,\"sha256\":\"$resumo\",\"url\":\"/launcher/arcanemp/ArcaneMP-$versao.zip\"}"
rotas() {
  local extra=${1:-}
  printf '{"rotas":{"/grande":{"arquivo":"%s"},"/launcher/arcanemp.json":{"json":%s},"/launcher/arcanemp/ArcaneMP-%s.zip":{"arquivo":"%s"%s}}}' \
    "$grande" "$manifesto" "$versao" "$pacote" "$extra" >"$roteiro/roteiro.json"
}
rotas
cat "$grande" "$pacote" >/dev/null # both served from the page cache from here on

echo "== download of 1 GiB over the loopback"
inicio=$(agora); curl -s -o "$dados/curl.bin" "$portal/grande"; fim=$(agora)
echo "curl:           $(mbs $((1 << 30)) "$(decorrido "$inicio" "$fim")")"
rm -f "$dados/curl.bin"
"$programa" baixar "$portal/grande" "$dados/nosso.bin" $((1 << 30))
rm -f "$dados/nosso.bin"

echo "== SHA-256 of 1 GiB"
cat "$grande" >/dev/null # back in the file cache after the downloads
inicio=$(agora); sha256sum "$grande" >/dev/null; fim=$(agora)
echo "sha256sum:      $(mbs $((1 << 30)) "$(decorrido "$inicio" "$fim")")"
# OpenSSL's figure for its largest block (the last column, in thousands of bytes per second).
openssl_mbs=$(openssl speed -evp sha256 -seconds 3 2>/dev/null | awk '/^sha256/ { v = $NF } END { sub(/k$/, "", v); printf "%.1f", v / 1000 }')
echo "openssl speed -evp sha256 (in memory): $openssl_mbs MB/s"
nosso=$("$programa" sha256 "$grande" | tail -n 1)
echo "$nosso"
nosso_mbs=$(sed -n 's/.*= \([0-9.]*\) MB\/s/\1/p' <<<"$nosso")
awk -v a="$nosso_mbs" -v b="$openssl_mbs" 'BEGIN { printf "calcular_sha256 / openssl speed: %.2fx\n", a / b }'

echo "== whole install of a $tamanho-byte package"
inicio=$(agora)
curl -s -o "$dados/curl.bin" "$portal/launcher/arcanemp/ArcaneMP-$versao.zip"
sha256sum "$dados/curl.bin" >/dev/null
mkdir -p "$dados/extraido"
bsdtar -xf "$dados/curl.bin" -C "$dados/extraido" --strip-components 2 "ArcaneMP-$versao/client"
fim=$(agora)
echo "curl + sha256sum + bsdtar: $(decorrido "$inicio" "$fim") s"
rm -rf "$dados/curl.bin" "$dados/extraido"
rm -rf "$dados/local"
"$programa" instalar "$portal" "$dados/local"

echo "== download cut at half way, then resumed"
rm -rf "$dados/local"
rotas ",\"cortarApos\":$((tamanho / 2))"
primeira=$("$programa" instalar "$portal" "$dados/local")
echo "$primeira"
rotas
segunda=$("$programa" instalar "$portal" "$dados/local")
echo "$segunda"
r1=$(sed -n 's/.*received: \([0-9]*\).*/\1/p' <<<"$primeira")
r2=$(sed -n 's/.*received: \([0-9]*\).*/\1/p' <<<"$segunda")
echo "package bytes fetched again after the interruption: $((r1 + r2 - tamanho)) (must be 0)"
