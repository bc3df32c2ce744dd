#!/usr/bin/env bash
# Installs the Debian packages Kvarnik needs to build, test and run. Does nothing when they are there.
# With --windows it installs instead the tools that cross-build the Windows program on this machine
# and run it under Wine (scripts/windows.sh calls it so).
set -euo pipefail
WINDOWS_PKGS=(
  zip unzip xdotool
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
  wine wine64 nsis
  cmake ninja-build pkg-config autoconf automake libtool make
  dpkg-dev ca-certificates xz-utils tcl
  xvfb xauth imagemagick poppler-utils python3 python3-serial
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n bsdutils
)
PKGS=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-serialport-dev libqt6svg6
  qt6-translations-l10n fonts-dejavu-core
  libgl-dev libxkbcommon-dev
  libserialport-dev libxlsxwriter-dev libsqlite3-dev libpq-dev
  libcpp-httplib-dev libsodium-dev libssl-dev openssl
  postgresql
  libgtest-dev libgmock-dev googletest
  xvfb xauth
  poppler-utils fonts-dejavu-core python3-openpyxl librsvg2-bin
  clang libclang-rt-14-dev
  ser2net python3-serial
  dpkg-dev desktop-file-utils util-linux tzdata locales
  systemd chromium python3-websocket
)
if [ "${1:-}" = "--windows" ]; then
  PKGS=("${WINDOWS_PKGS[@]}")
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--windows]" >&2
  exit 2
fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
