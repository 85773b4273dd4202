#!/usr/bin/env bash
# Talks to a running print server the way a shop's system does: one JSON
# request a line over TCP.
#
#   examples/sample.sh          prints the sample label (cena.qxs) with the
#                               values of cena.json on the "PDF" printer
#   examples/sample.sh info     shows the server's status
#
# The server is looked for at $QX_HOST (default 127.0.0.1) on port
# $QX_TCP_PORT (default 9999, where ./run.sh serves); the PDF is looked for
# in $QX_PRINT_DIR (default: wydruki in the project folder, where ./run.sh's
# server writes it).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
host="${QX_HOST:-127.0.0.1}"
port="${QX_TCP_PORT:-9999}"
print_dir="${QX_PRINT_DIR:-$(cd "$here/.." && pwd)/wydruki}"

if ! { exec 3<>"/dev/tcp/$host/$port"; } 2>/dev/null; then
  echo "No print server answers on $host:$port; start one with ./run.sh." >&2
  exit 1
fi

# ask REQUEST: sends one request line and prints the server's one-line reply.
ask() {
  local line
  printf '%s\n' "$1" >&3
  if ! IFS= read -r -t 10 line <&3; then
    echo "The server did not answer within 10 s." >&2
    return 1
  fi
  printf '%s' "${line%$'\r'}"
}

# member NAME REPLY: the string value of NAME in an info reply.
member() {
  local re="\"$1\":\"(([^\"\\\\]|\\\\.)*)\""
  if [[ $2 =~ $re ]]; then printf '%s' "${BASH_REMATCH[1]}"; fi
}

info='{"info":""}'
if [ "${1:-}" = "info" ]; then
  ask "$info"
  echo
  exit 0
fi
if [ $# -gt 0 ]; then
  echo "usage: $0 [info]" >&2
  exit 2
fi

# The request names the label by its full path on this machine; JSON wants
# backslashes and quotes in it escaped.
label="$here/cena.qxs"
label="${label//\\/\\\\}"
label="${label//\"/\\\"}"
request="$(<"$here/cena.json")"
request="${request/\"format\":\"cena.qxs\"/\"format\":\"$label\"}"

mkdir -p "$print_dir" 2>/dev/null || true
marker="$(mktemp)"
trap 'rm -f "$marker"' EXIT

answer="$(ask "$request")"
echo "Print request: $answer"
if [ "$answer" != '{"status":"OK"}' ]; then
  echo "The server refused the request (ERR#00: busy, ERR#05: no printer or label file)." >&2
  exit 1
fi

# The driver server gathers labels into sheets; a sheet that is not full
# waits for "drukuj". Watch the status until the page is out.
ordered=0
for _ in $(seq 1 100); do
  status="$(ask "$info")"
  blad="$(member blad "$status")"
  if [ -n "$blad" ]; then
    echo "The server reports an error: $blad" >&2
    exit 1
  fi
  busy="$(member zajety "$status")"
  waiting="$(member iloscWBuforze "$status")"
  pdf="$(find "$print_dir" -maxdepth 1 -name '*.pdf' -newer "$marker" 2>/dev/null | sort | tail -n 1)"
  if [ -z "$busy" ] && [ -n "$pdf" ] && [ "${waiting:-0}" = 0 ]; then
    echo "Printed: $pdf"
    exit 0
  fi
  if [ -z "$busy" ] && [ "${waiting:-0}" != 0 ] && [ $ordered = 0 ]; then
    if [ "$(ask '{"order":"drukuj"}')" = '{"status":"OK"}' ]; then ordered=1; fi
  fi
  sleep 0.2
done
echo "No PDF appeared in $print_dir within 20 s; the server's status: $status" >&2
exit 1
