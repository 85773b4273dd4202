#!/usr/bin/env bash
# Starts the driver print server (qxs_gdi) from build/bin, as ./run.sh does
# once it has built it. Without arguments the server serves TCP on port
# $QX_TCP_PORT (default 9999) through the "-tcp" start option, which writes
# no settings; arguments are passed on to the server unchanged instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
if [ $# -eq 0 ]; then
  port="${QX_TCP_PORT:-9999}"
  set -- -tcp -port "$port"
  cat <<MSG
The print server (qxs_gdi) serves print requests over TCP on port $port.
PDFs of its "PDF" printer go to ${QX_PRINT_DIR:-$root/wydruki}.
Print the sample label, from another terminal:   examples/sample.sh
Show the server's status:                        examples/sample.sh info
Stop the server with Ctrl+C; labels waiting for a full sheet are printed first.
MSG
else
  echo "Starting the print server (qxs_gdi) with: $*; stop it with Ctrl+C."
fi
exec build/bin/qxs_gdi "$@"
