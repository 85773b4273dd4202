#!/usr/bin/env bash
# Starts the print server as ./run.sh does (scripts/serve.sh, no arguments)
# in a private registry, print and DDE folder, runs the sample command and
# checks the PDF: the product name is in its text and its barcode reads back.
set -euo pipefail
build="$1"
src="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- server log:" >&2; cat "$work/server.log" >&2 || true; exit 1; }

export QX_REGISTRY_DIR="$work/registry" QX_PRINT_DIR="$work/wydruki"
export QX_DDE_DIR="$work/dde" XDG_RUNTIME_DIR="$work"
mkdir -p "$QX_REGISTRY_DIR" "$QX_DDE_DIR"
chmod 700 "$QX_DDE_DIR"
# serve.sh runs the programs of build/bin beside it: point it at the tree
# under test when the build folder lies elsewhere.
if [ "$build" != "$src/build" ]; then
  mkdir -p "$work/tree/scripts"
  cp "$src/scripts/serve.sh" "$work/tree/scripts/"
  ln -s "$build" "$work/tree/build"
  serve="$work/tree/scripts/serve.sh"
else
  serve="$src/scripts/serve.sh"
fi

# A port of its own, so the test runs beside a server on 9999 and beside
# another run of this test: a random one below the kernel's range of ports
# for outgoing connections (a client socket elsewhere may hold any of
# those), tried again when another program took it first.
for attempt in 1 2 3 4 5; do
  port="$(shuf -i 20000-29999 -n 1)"
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
  export QX_TCP_PORT=$port
  "$serve" > "$work/server.log" 2>&1 &
  server=$!
  for _ in $(seq 1 100); do
    grep -q "TCP listener on port $port" "$work/server.log" 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "TCP listener on port $port" "$work/server.log" && break
  grep -q "jest zaj" "$work/server.log" || fail "the server does not listen on $port"
  wait "$server" 2>/dev/null || true
  server=""
done
[ -n "$server" ] || fail "no free port"
grep -q "examples/sample.sh" "$work/server.log" || fail "serve.sh does not name the sample command"

"$src/examples/sample.sh" info > "$work/info.txt" || fail "sample.sh info"
grep -q '"wersja"' "$work/info.txt" || fail "no status from sample.sh info: $(cat "$work/info.txt")"

"$src/examples/sample.sh" > "$work/sample.txt" 2>&1 || fail "sample.sh: $(cat "$work/sample.txt")"
cat "$work/sample.txt"
pdf="$(sed -n 's/^Printed: //p' "$work/sample.txt")"
[ -f "$pdf" ] || fail "sample.sh named no PDF"
case "$pdf" in "$QX_PRINT_DIR"/*) ;; *) fail "the PDF is not in the print folder: $pdf" ;; esac

text="$(pdftotext "$pdf" - 2>/dev/null || true)"
if ! grep -q "Ser żółty Gouda" <<<"$text"; then
  fail "the product name is not in the PDF's text: $text"
fi
pdftoppm -r 300 -gray -singlefile "$pdf" "$work/page"
code="$(zbarimg -q --raw "$work/page.pgm" 2>/dev/null || true)"
[ "$code" = "5901234123457" ] || fail "the barcode reads '$code'"
echo "PASS"
