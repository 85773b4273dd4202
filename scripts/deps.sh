# Sourced by run.sh and test.sh: installs the Debian packages that are missing.
# apt-get update runs only when something has to be installed, so a machine
# that already has everything needs no registry.
qx_ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

QX_BUILD_PACKAGES=(g++ cmake ninja-build ccache pkg-config qt6-base-dev nlohmann-json3-dev fonts-liberation libsqlite3-dev libpq-dev qt6-translations-l10n libcups2-dev)
QX_TEST_PACKAGES=(libgtest-dev libgmock-dev zint libzint-dev zbar-tools qpdf poppler-utils netpbm emf2svg postgresql xvfb xauth libx11-dev libxtst-dev zxing-cpp-tools cups-daemon cups-client cups cups-filters cups-ppdc fonts-urw-base35 lprint iproute2 util-linux)

# qx_configure_and_build DIR [extra cmake arguments...]
qx_configure_and_build() {
  local dir="$1"
  shift
  # Let ccache share results between checkouts of the tree (CI builds a fresh
  # clone in another folder).
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
  fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$dir" -j "$(nproc)"
}
