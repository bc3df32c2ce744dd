#!/usr/bin/env bash
# Builds the Debian package of Kvarnik: the three programs, the desktop entry, the icon and the
# demo folder. Usage: scripts/package.sh [BUILD_DIR [OUTPUT_DIR]]
# Prints the path of the .deb it made on its last line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${KV_BUILD_DIR:-$root/build}}"
out="${2:-$build/package}"
jobs="${KV_JOBS:-$(nproc)}"

bash "$root/scripts/install-deps.sh"
if [ ! -f "$build/CPackConfig.cmake" ]; then
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KV_CMAKE_ARGS:-} >/dev/null
fi
cmake --build "$build" -j "$jobs" --target kvarnik kvarnik-cli kvarnik-sim kv_icons
mkdir -p "$out"
# The install step takes what was just built (it does not build the whole suite first).
(cd "$build" && cpack --config CPackConfig.cmake -B "$out" >&2)
deb=$(ls -t "$out"/kvarnik_*.deb | head -n 1)
dpkg-deb -I "$deb" >&2
echo "$deb"
