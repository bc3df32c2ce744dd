#!/usr/bin/env bash
# Cross-builds Kvarnik's Windows dependencies on Debian with MinGW-w64 and checks them under Wine.
#
#   scripts/windows.sh [--deps]     build (once) the dependency prefix and print where it is
#   scripts/windows.sh --self-test  also cross-build the small programs in packaging/windows/smoke
#                                   against it and run them under Wine and Xvfb
#   scripts/windows.sh --survey     compile src/ and apps/ file by file for Windows (syntax only,
#                                   with the prefix's headers as far as they are built) and list
#                                   what fails, grouped by cause
#   scripts/windows.sh --test-core  cross-build the core's and the platform adapters' test programs
#                                   (KV_WINDOWS_BUILD, by default build-windows in the checkout)
#                                   and run them under Wine, headless; ends "N passed, N failed"
#   scripts/windows.sh --test       the tests of the Windows build under Wine: --test-core, then
#                                   --package and --test-package; ends with the sum of both
#   scripts/windows.sh --ci         --test-core without Qt: only SQLite and GoogleTest go into the
#                                   prefix, and the core's test programs run (CI runs this)
#   scripts/windows.sh [--package] [OUT_DIR]
#                                   cross-build kvarnik.exe, kvarnik-cli.exe and kvarnik-sim.exe
#                                   (in KV_WINDOWS_PROGRAMS_BUILD, by default build-windows-programs;
#                                   KV_WINDOWS_TREE packs an install tree made elsewhere instead) and
#                                   write kvarnik-VERSION-win64.zip and kvarnik-VERSION-setup.exe to
#                                   OUT_DIR (build-windows-dist)
#   scripts/windows.sh --test-package [OUT_DIR]
#                                   install, run and uninstall those under Wine in a fresh prefix;
#                                   ends "N passed, N failed"
#
# The dependencies (Qt base, libxlsxwriter, SQLite, GoogleTest) are built from Debian's source
# packages of the versions the Linux build uses, fetched through a private source list under the
# cache (the system's apt sources stay as they are); Qt's Russian catalogues are copied from
# Debian's qt6-translations-l10n, as compiled catalogues do not depend on the platform. They go
# into KV_MINGW_PREFIX, by default ~/.cache/kvarnik/mingw. Each dependency carries a stamp of its
# own part of the recipe: a later run builds only what is missing or whose part changed, and a
# run that was stopped half-way goes on from the dependency it was building. Each dependency logs
# to its own file.
#
# Environment: KV_CACHE (~/.cache/kvarnik), KV_MINGW_PREFIX, KV_JOBS (2), KV_NICE (1: builds run
# under nice -n 19 and ionice -c3, so that other builds on the machine come first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
self="$root/scripts/windows.sh"
toolchain="$root/cmake/mingw-w64.cmake"

mode=deps
core_only=0
case "${1:-}" in
  ""|--deps) mode=deps ;;
  --self-test) mode=self-test ;;
  --survey) mode=survey ;;
  --test-core) mode=test-core ;;
  --test) mode=test ;;
  --ci) mode=test-core; core_only=1 ;;
  --package) mode=package ;;
  --test-package) mode=test-package ;;
  -*) echo "usage: $0 [--deps|--self-test|--survey|--test-core|--test|--ci|[--package] OUT_DIR|--test-package [OUT_DIR]]" >&2; exit 2 ;;
  *) mode=package; set -- --package "$1" ;;
esac
dist="$(realpath -m "${2:-$root/build-windows-dist}")"

cache="${KV_CACHE:-$HOME/.cache/kvarnik}"
jobs="${KV_JOBS:-2}"
nice_cmd=()
if [ "${KV_NICE:-1}" = 1 ]; then
  nice_cmd=(nice -n 19)
  command -v ionice >/dev/null && nice_cmd+=(ionice -c3)
fi
triplet=x86_64-w64-mingw32
host_cmake_dir=/usr/lib/x86_64-linux-gnu/cmake

say() { printf '[windows] %s\n' "$*"; }
die() { printf '[windows] FAILED: %s\n' "$*" >&2; exit 1; }

bash "$root/scripts/install-deps.sh" --windows || die "installing the cross tools"
# The host Qt tools and Qt's translations come from the Linux set.
bash "$root/scripts/install-deps.sh" || die "installing the Linux build's packages"

# The dependencies live in one prefix. Each has a stamp there that holds the hash of its own part
# of the recipe (its build function, the source versions it fetches, the shared CMake options it
# uses and the toolchain file, comments left out): a dependency whose part changed is built again
# over the prefix, the others stay, so an edit elsewhere never costs the hour Qt base takes.
default_prefix="$cache/mingw"
# The first prefixes were named by one hash of the whole recipe (mingw-<hash>). The newest of
# them that has Qt base is taken over, through a link, rather than built again.
adopt_earlier_prefix() {
  [ -z "${KV_MINGW_PREFIX:-}" ] && [ ! -e "$default_prefix" ] || return 0
  local earlier
  earlier="$(ls -dt "$cache"/mingw-[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f] 2>/dev/null |
             while read -r d; do [ -f "$d/.kv-stamps/qtbase" ] && { echo "$d"; break; }; done)" || true
  [ -n "$earlier" ] || return 0
  ln -s "$(basename "$earlier")" "$default_prefix"
  say "taking over the earlier prefix $earlier (as $default_prefix)"
}
adopt_earlier_prefix
prefix="$(readlink -m "${KV_MINGW_PREFIX:-$default_prefix}")"
work="$prefix.build"
logs="$work/logs"
stamps="$prefix/.kv-stamps"

srcapt="$cache/srcapt"
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$srcapt/sources.list.d"
  -o Dir::State::Lists="$srcapt/lists" -o Dir::Cache="$srcapt/cache" -o Dir::State::status=/var/lib/dpkg/status
  -o APT::Sandbox::User=root)

# The deb-src twins of the system's own Debian archive entries, in a list of our own.
write_source_list() {
  mkdir -p "$srcapt/sources.list.d" "$srcapt/lists/partial" "$srcapt/cache/archives/partial"
  local out="$srcapt/sources.list.d/debian-src.sources" f
  : > "$out.new"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    grep -qi 'debian-archive-keyring\|deb.debian.org\|/debian' "$f" || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" >> "$out.new"
    echo >> "$out.new"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb[[:space:]]' /etc/apt/sources.list | sed 's/^deb[[:space:]]/deb-src /' \
      > "$srcapt/sources.list.d/debian-src.list" || true
  fi
  mv "$out.new" "$out"
  [ -s "$out" ] || [ -s "$srcapt/sources.list.d/debian-src.list" ] || die "no Debian archive in the system's apt sources"
}

# Unpacks (once) Debian's source package NAME in the version SOURCES pins, patches applied, and
# prints its folder.
fetch_source() {
  local spec="" s
  for s in "${SOURCES[@]}"; do [ "${s%%=*}" = "$1" ] && spec="$s"; done
  [ -n "$spec" ] || die "no version pinned for source package $1"
  local name="${spec%%=*}" version="${spec#*=}"
  local dir="$cache/src/${name}_$version"
  if [ ! -f "$dir/.kv-unpacked" ]; then
    write_source_list
    if [ ! -f "$srcapt/lists/.kv-updated" ]; then
      apt-get "${apt_opts[@]}" update >"$logs/apt-update.log" 2>&1 || die "apt-get update of the source list (see $logs/apt-update.log)"
      touch "$srcapt/lists/.kv-updated"
    fi
    rm -rf "$dir"; mkdir -p "$dir/dl"
    if ! (cd "$dir/dl" && apt-get "${apt_opts[@]}" source --download-only "$spec") >"$logs/source-$name.log" 2>&1; then
      grep -q '404' "$logs/source-$name.log" &&
        die "the package archive does not serve the source files of $spec (404 Not Found; see $logs/source-$name.log)"
      die "source package $spec not fetched (is the version still in the archive? see $logs/source-$name.log)"
    fi
    (cd "$dir" && dpkg-source --no-check -x dl/*.dsc tree) >>"$logs/source-$name.log" 2>&1 ||
      die "source package $spec not unpacked (see $logs/source-$name.log)"
    touch "$dir/.kv-unpacked"
  fi
  echo "$dir/tree"
}

# >>> recipe: the dependency prefix. Each dependency is rebuilt when its own part changes.
# Debian source packages and their versions; they match the Linux build's libraries.
SOURCES=(
  qt6-base=6.4.2+dfsg-10
  libxlsxwriter=1.1.4-2
  sqlite3=3.40.1-2+deb12u2
  googletest=1.12.1-0.2
)
# Built in this order; each has a function build_<name> below.
DEPS=(sqlite libxlsxwriter googletest qtbase qttranslations)

cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKV_MINGW_PREFIX="$prefix"
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release)

build_sqlite() {
  # The amalgamation is made with the host's compiler and tclsh, then compiled for Windows into
  # a DLL with the options of Debian's own build, read from its debian/rules, so that SQL behaves
  # as in the Linux library (the linker exports the API: nothing in the amalgamation marks it).
  local src; src="$(fetch_source sqlite3)"
  local defs
  mapfile -t defs < <(sed -n '/^export CFLAGS += /,/[^\\]$/p' "$src/debian/rules" |
                      grep -o -- '-DSQLITE_[A-Z0-9_]*\(=[0-9]*\)\?')
  [ ${#defs[@]} -ge 10 ] || { echo "no SQLite options found in $src/debian/rules"; return 1; }
  echo "SQLite options: ${defs[*]}"
  rm -rf "$work/sqlite"; mkdir -p "$work/sqlite"; cd "$work/sqlite"
  "$src/configure" --disable-tcl >/dev/null
  # The parser is generated with the options too (the UPDATE/DELETE ... LIMIT syntax needs it).
  make OPTS="${defs[*]}" sqlite3.c sqlite3.h
  $triplet-gcc-posix -O2 -fno-strict-aliasing "${defs[@]}" -shared sqlite3.c -o libsqlite3-0.dll \
    -Wl,--out-implib,libsqlite3.dll.a
  mkdir -p "$prefix/bin" "$prefix/lib/pkgconfig" "$prefix/include"
  cp libsqlite3-0.dll "$prefix/bin/"; cp libsqlite3.dll.a "$prefix/lib/"
  cp sqlite3.h sqlite3ext.h "$prefix/include/" 2>/dev/null || cp sqlite3.h "$prefix/include/"
  cat > "$prefix/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SQLite
Description: SQL database engine
Version: 3.40.1
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}

build_libxlsxwriter() {
  local src; src="$(fetch_source libxlsxwriter)"
  cmake -S "$src" -B "$work/libxlsxwriter" "${cmake_cross[@]}" -DBUILD_SHARED_LIBS=ON \
    -DUSE_SYSTEM_MINIZIP=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
  cmake --build "$work/libxlsxwriter" -j "$jobs"
  cmake --install "$work/libxlsxwriter"
}

build_googletest() {
  local src; src="$(fetch_source googletest)"
  cmake -S "$src" -B "$work/googletest" "${cmake_cross[@]}" -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  cmake --build "$work/googletest" -j "$jobs"
  cmake --install "$work/googletest"
}

qt_common=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF)

build_qtbase() {
  local src; src="$(fetch_source qt6-base)"
  # Debian's source leaves out the bundled wintab, iaccessible2 and sqlite: tablet events are off
  # (the Windows platform plugin needs wintab.h for them), and so is OpenGL with its dynamic
  # loader, which the program does not use. Modules the program does not use stay unbuilt.
  cmake -S "$src" -B "$work/qtbase" "${cmake_cross[@]}" "${qt_common[@]}" \
    -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_xml=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_doubleconversion=OFF
  cmake --build "$work/qtbase" -j "$jobs"
  cmake --install "$work/qtbase"
}

build_qttranslations() {
  # Compiled catalogues do not depend on the platform: Debian's package of the same Qt version
  # has them.
  local n
  mkdir -p "$prefix/translations"
  n=$(find /usr/share/qt6/translations -name 'qt*_ru.qm' | wc -l)
  [ "$n" -gt 0 ] || die "no Russian Qt catalogues in /usr/share/qt6/translations (qt6-translations-l10n)"
  cp /usr/share/qt6/translations/qt*_ru.qm "$prefix/translations/"
}
# <<< recipe

# The text a dependency's build depends on (see above), and its hash.
dep_recipe() {
  local fn name
  fn="$(sed -n "/^build_$1() {/,/^}/p" "$self" | grep -v '^[[:space:]]*#')"
  [ -n "$fn" ] || die "no function build_$1 in the recipe"
  printf '%s\n' "$fn"
  for name in $(grep -o 'fetch_source [a-z0-9.+-]*' <<<"$fn" | cut -d' ' -f2); do
    printf '%s\n' "${SOURCES[@]}" | grep "^$name="
  done
  if grep -q cmake_cross <<<"$fn"; then sed -n '/^cmake_cross=(/,/)$/p' "$self"; fi
  if grep -q qt_common <<<"$fn"; then sed -n '/^qt_common=(/,/)$/p' "$self"; fi
  grep -v '^[[:space:]]*#' "$toolchain" | grep -v '^[[:space:]]*$'
}
dep_hash() { dep_recipe "$1" | sha256sum | cut -c1-12; }

# The stamp of DEP is current: it names this recipe's hash. A stamp from before the hashes holds
# only the build's seconds; the build functions did not change when the hashes came, so such a
# stamp is taken as this recipe's and rewritten.
stamp_current() {
  local f="$stamps/$1"
  [ -f "$f" ] || return 1
  if grep -qx '[0-9]*' "$f"; then
    printf 'recipe %s\nseconds %s\n' "$(dep_hash "$1")" "$(cat "$f")" > "$f.new" && mv "$f.new" "$f"
    say "$1: stamp of the earlier recipe taken over"
  fi
  [ "$(sed -n 's/^recipe //p' "$f")" = "$(dep_hash "$1")" ]
}

build_prefix() {
  # One build of a prefix at a time; a second run waits for the first and then reuses it.
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock -n 9 || { say "another run is building $prefix: waiting for it"; flock 9; }
  mkdir -p "$prefix" "$logs" "$stamps"
  local dep start failed=() built=0
  for dep in "${DEPS[@]}"; do
    # The core's tests need only these; the rest waits for a run that wants the whole prefix.
    [ $core_only = 1 ] && [ "$dep" != sqlite ] && [ "$dep" != googletest ] && continue
    stamp_current "$dep" && continue
    [ -f "$stamps/$dep" ] && say "$dep: its recipe changed"
    say "$dep: building (log $logs/$dep.log)"
    start=$SECONDS
    # In the background and outside any condition, so that set -e holds inside the build.
    ( set -e; "build_$dep" ) >"$logs/$dep.log" 2>&1 &
    if ! wait $!; then
      tail -n 15 "$logs/$dep.log" | sed 's/^/    /' >&2
      say "FAILED: dependency $dep did not build (log: $logs/$dep.log)"
      rm -f "$stamps/$dep"
      failed+=("$dep")
      # The others do not need it, except what comes after Qt base.
      [ "$dep" = qtbase ] && break
      continue
    fi
    printf 'recipe %s\nseconds %s\n' "$(dep_hash "$dep")" "$((SECONDS - start))" > "$stamps/$dep"
    say "$dep: built in $((SECONDS - start)) s"
    built=$((built + 1))
  done
  if [ ${#failed[@]} -gt 0 ]; then
    missing_deps=("${failed[@]}")
    say "dependencies NOT complete in $prefix: ${failed[*]} failed; a new run tries them again"
    deps_ok=0
    return
  fi
  if [ $built = 0 ]; then say "dependencies: reusing $prefix ($(du -sh "$prefix" | cut -f1))"
  else say "dependencies: built into $prefix ($(du -sh "$prefix" | cut -f1))"; fi
}

main() {
  if [ ${#nice_cmd[@]} -gt 0 ] && [ -z "${KV_NICED:-}" ]; then
    KV_NICED=1 exec "${nice_cmd[@]}" "$self" "$@"
  fi
  [ "$mode" = survey ] || build_prefix
  case "$mode" in
    deps) echo "KV_MINGW_PREFIX=$prefix"; [ $deps_ok = 1 ] ;;
    self-test) self_test ;;
    survey) survey ;;
    test-core) test_core ;;
    package) package ;;
    test-package) test_windows_package "$dist" ;;
    test)
      test_core || true
      # A build that fails is a failed check, and the sum still closes the run.
      if (package); then test_windows_package "$dist"
      else check "the programs and their packages are built" false; echo "$passed passed, $failed failed"; false; fi ;;
  esac
}

missing_deps=()
deps_ok=1
# The deployment of the DLLs and plugins, the artefacts and their checks.
source "$root/scripts/windows-package.sh"

# Wine in a prefix of our own (the one named, else the cache's "wine"), quiet, without the .NET
# and HTML installers' prompts.
wine_setup() {
  export WINEPREFIX="${1:-$cache/wine}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    say "making the Wine prefix $WINEPREFIX"
    wineboot -i >"$logs/wineboot.log" 2>&1 || die "wineboot (see $logs/wineboot.log)"
    wineserver -w
  fi
  # A server of our own, so that its messages go to a log and stop_helpers can end it.
  wineserver -p >"$logs/wineserver.log" 2>&1
}

xvfb_pid=""
responder_pid=""
stop_helpers() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
  [ -n "$responder_pid" ] && kill "$responder_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""; responder_pid=""
}

start_xvfb() {
  local n
  for n in $(seq 91 130); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$1/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && return; sleep 0.2; done
  die "Xvfb did not start (see $1/xvfb.log)"
}

passed=0
failed=0
check() {  # NAME: the command's success is the check's
  local name="$1"; shift
  if "$@"; then passed=$((passed + 1)); say "check $name: passed"
  else failed=$((failed + 1)); say "check $name: FAILED"; fi
}

# A serial line check: the responder on a pseudo-terminal linked as COM5 in the Wine prefix, and
# the Windows program PROGRAM talking to it through that port.
com_check() {  # PROGRAM OUT
  local program="$1" out="$2" rc=0
  /usr/bin/python3 "$root/packaging/windows/smoke/responder.py" "$WINEPREFIX/dosdevices/com5" 1 60 \
    >"$out.responder" 2>&1 &
  responder_pid=$!
  for _ in $(seq 50); do [ -L "$WINEPREFIX/dosdevices/com5" ] && break; sleep 0.2; done
  wine "$program" COM5 >"$out" 2>&1 || rc=$?
  wait "$responder_pid" || rc=$((rc + 100))
  responder_pid=""
  cat "$out" "$out.responder" | sed 's/^/    /'
  [ $rc = 0 ] && grep -q 'answer (3 bytes): 06 4f 4b' "$out"
}

self_test() {
  local build="$work/smoke" out="$work/smoke-run" deploy="$work/smoke/deploy" d
  for d in "${missing_deps[@]}"; do check "dependency $d" false; done
  # The build folder is the cache's, shared by checkouts: made afresh, as CMake refuses a folder
  # configured from another checkout's sources (the programs are small).
  rm -rf "$out" "$build"; mkdir -p "$out"
  say "building the smoke programs (log $logs/smoke-build.log)"
  if ! { cmake -S "$root/packaging/windows/smoke" -B "$build" "${cmake_cross[@]}" &&
         cmake --build "$build" -j "$jobs"; } >"$logs/smoke-build.log" 2>&1; then
    tail -n 20 "$logs/smoke-build.log" >&2
    die "the smoke programs did not build against $prefix (log: $logs/smoke-build.log)"
  fi
  rm -rf "$deploy"; mkdir -p "$deploy"
  cp "$build"/*.exe "$deploy/"
  deploy_windows "$deploy"
  say "deployed: $(cd "$deploy" && find . -name '*.dll' | sort | tr '\n' ' ')"

  trap stop_helpers EXIT
  start_xvfb "$out"
  wine_setup

  # The window: Russian texts, Qt's translated buttons, a chart; two PDFs on the way.
  local gui_rc=0 gui_pid
  (cd "$out" && exec wine "$deploy/smoke_gui.exe" "$out" 15) >"$out/gui.txt" 2>&1 &
  gui_pid=$!
  for _ in $(seq 300); do [ -f "$out/smoke-shown" ] && break; sleep 0.5; done
  sleep 1
  import -display "$DISPLAY" -window root "$out/smoke-gui.png" 2>"$out/import.log" || true
  wait "$gui_pid" || gui_rc=$?
  sed 's/^/    /' "$out/gui.txt"
  check "Qt window shown under Wine" grep -q 'window shown: windows' "$out/gui.txt"
  check "Qt's Russian catalogue loaded from the deployed folder" grep -q 'qtbase_ru loaded' "$out/gui.txt"
  check "screenshot taken ($out/smoke-gui.png)" \
    test "$(convert "$out/smoke-gui.png" -format %k info: 2>/dev/null || echo 0)" -gt 16
  local pdf
  for pdf in smoke-pdfwriter smoke-printer; do
    check "$pdf.pdf has the Cyrillic text" \
      bash -c "pdftotext '$out/$pdf.pdf' - | grep -q 'тепловычислитель ЗЕНТАР'"
  done
  check "the window program ended well" test "$gui_rc" = 0

  # GoogleTest, with SQLite and libxlsxwriter.
  (cd "$out" && KV_SMOKE_OUT="$out" wine "$deploy/smoke_gtest.exe") >"$out/gtest.txt" 2>&1 &&
    gtest_ok=1 || gtest_ok=0
  sed 's/^/    /' "$out/gtest.txt"
  check "GoogleTest test under Wine" test $gtest_ok = 1
  # Debian's python3 has openpyxl; a python3 earlier on PATH may not.
  check "the workbook written under Wine reads back" /usr/bin/python3 -c "
import openpyxl, sys
ws = openpyxl.load_workbook(sys.argv[1])['Часовой']
sys.exit(0 if ws['A1'].value == 'Время' and ws['A2'].value == 61.25 else 1)" "$out/smoke.xlsx"

  # Serial lines: a COM port in the Wine prefix that is a pseudo-terminal.
  check "COM5 through the Windows API" com_check "$deploy/smoke_comm.exe" "$out/comm.txt"
  stop_helpers
  trap - EXIT
  say "self-test output in $out"
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}

# The devices the platform adapters' tests use in the Wine prefix: a COM port (above 9, which
# opens only in the device namespace) that is a pseudo-terminal with the peer on its other side,
# and a removable drive R:. Wine makes its ports from its registry when it starts: the server
# starts again once the registry has them.
wine_devices() {  # OUT
  local out="$1" com=COM27 pty=""
  mkdir -p "$out/drive-r"
  /usr/bin/python3 "$root/tests/e2e/peers/com_pty_peer.py" "$WINEPREFIX/dosdevices/${com,,}" 3600 \
    >"$out/com-peer.txt" 2>&1 &
  responder_pid=$!
  for _ in $(seq 50); do pty="$(head -n 1 "$out/com-peer.txt")"; [ -n "$pty" ] && break; sleep 0.1; done
  [ -n "$pty" ] || die "the COM port's peer did not start (see $out/com-peer.txt)"
  { wine reg add 'HKLM\Software\Wine\Ports' /v "$com" /d "$pty" /f &&
    wine reg add 'HKLM\Software\Wine\Drives' /v r: /d floppy /f; } >"$logs/wine-reg.log" 2>&1 ||
    die "the Wine prefix's ports and drives (see $logs/wine-reg.log)"
  ln -sfn "$out/drive-r" "$WINEPREFIX/dosdevices/r:"
  wineserver -k 2>/dev/null || true
  wineserver -w
  wineserver -p >>"$logs/wineserver.log" 2>&1
  export KV_TEST_COM_PORT="$com" KV_TEST_REMOVABLE_DRIVE=R
}

# The tests of the core and of the platform adapters, cross-built and run under Wine in a prefix
# of their own (so that a run never stops another's Wine), without a display. Each GoogleTest
# program runs once with all its tests; the tests the build names as unable to pass on Windows
# are left out and listed with their reasons.
test_core() {
  local build="${KV_WINDOWS_BUILD:-$root/build-windows}" out d
  out="$build/wine-run"
  for d in "${missing_deps[@]}"; do check "dependency $d" false; done
  [ $deps_ok = 1 ] || { echo "$passed passed, $failed failed"; return 1; }
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  local start=$SECONDS
  say "cross-building the test programs in $build (log $logs/core-build.log)"
  local targets=()
  if cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKV_MINGW_PREFIX="$prefix" \
       -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_WERROR=ON -DKV_BUILD_UI=OFF \
       -DKV_BUILD_PLATFORM="$([ $core_only = 1 ] && echo OFF || echo ON)" "${launcher[@]}" \
       >"$logs/core-build.log" 2>&1; then
    mapfile -t targets < <(awk -F'\t' '$1=="gtest" || $1=="replay" {print $2}' "$build/windows-tests.txt")
  fi
  if [ ${#targets[@]} = 0 ] || ! cmake --build "$build" -j "$jobs" --target "${targets[@]}" >>"$logs/core-build.log" 2>&1; then
    grep -E 'error|FAILED|Error' "$logs/core-build.log" | head -n 30 >&2
    say "FAILED: the test programs did not build (log: $logs/core-build.log)"
    echo "$passed passed, $((failed + 1)) failed"
    return 1
  fi
  say "built in $((SECONDS - start)) s"

  rm -rf "$out"; mkdir -p "$out"
  trap stop_helpers EXIT
  wine_setup "$cache/wine-tests"
  [ $core_only = 1 ] || wine_devices "$out"
  # The programs find the MinGW runtime and the prefix's libraries where they are.
  local runtime
  runtime="$(dirname "$($triplet-g++-posix -print-file-name=libstdc++-6.dll)")"
  WINEPATH="$(winepath -w "$runtime");$(winepath -w "$prefix/bin");$(winepath -w "/usr/$triplet/lib")"
  export WINEPATH
  export KV_SOURCE_DIR; KV_SOURCE_DIR="$(winepath -w "$root")"
  export QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH; QT_PLUGIN_PATH="$(winepath -w "$prefix/plugins")"
  start=$SECONDS
  local kind name file arg reason filter rc counts p f
  while IFS=$'\t' read -r kind name file arg; do
    case "$kind" in
      gtest)
        filter="$(awk -F'\t' -v n="$name" '$1=="exclude" && $2==n {printf "%s%s", sep, $3; sep=":"}' "$build/windows-tests.txt")"
        rc=0
        if [ "$name" = test_platform ]; then
          # With a terminal, which Wine makes the program's console: the console test reads it back.
          (cd "$out" && timeout 1200 script -qfec "wine '$file' --gtest_output=xml:$name.xml ${filter:+--gtest_filter=-$filter}" \
             /dev/null </dev/null) >"$out/$name.txt" 2>&1 || rc=$?
        else
          (cd "$out" && timeout 1200 wine "$file" --gtest_output="xml:$name.xml" ${filter:+--gtest_filter="-$filter"}) \
            >"$out/$name.txt" 2>&1 || rc=$?
        fi
        if [ -f "$out/$name.xml" ]; then
          counts="$(python3 - "$out/$name.xml" <<'PY'
import sys, xml.etree.ElementTree as ET
ok = bad = skipped = 0
for case in ET.parse(sys.argv[1]).iter('testcase'):
    if case.find('failure') is not None: bad += 1; print('FAILED ' + case.get('classname') + '.' + case.get('name'), file=sys.stderr)
    elif case.get('result') == 'skipped' or case.find('skipped') is not None: skipped += 1
    else: ok += 1
print(ok, bad, skipped)
PY
)" 2>"$out/$name.failed"
          read -r p f skipped <<<"$counts"
          [ "$rc" = 0 ] || [ "$f" != 0 ] || { f=1; echo "FAILED $name: ended with status $rc" >>"$out/$name.failed"; }
        else
          p=0; f=1; skipped=0; echo "FAILED $name: no results (status $rc)" >"$out/$name.failed"
        fi
        passed=$((passed + p)); failed=$((failed + f))
        say "$name: $p passed, $f failed${skipped:+$( [ "$skipped" != 0 ] && echo ", $skipped skipped")}"
        sed 's/^/    /' "$out/$name.failed"
        ;;
      replay)
        if (cd "$out" && timeout 600 wine "$file" "$(winepath -w "$arg")") >"$out/$name.txt" 2>&1; then
          passed=$((passed + 1)); say "$name: passed"
        else
          failed=$((failed + 1)); say "$name: FAILED (see $out/$name.txt)"
        fi
        ;;
    esac
  done < "$build/windows-tests.txt"
  say "ran in $((SECONDS - start)) s; output in $out"
  while IFS=$'\t' read -r kind name filter reason; do
    [ "$kind" = exclude ] && grep -q "^gtest"$'\t'"$name"$'\t' "$build/windows-tests.txt" &&
      say "not run on Windows: $name $filter: $reason"
  done < "$build/windows-tests.txt"
  stop_helpers
  trap - EXIT
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}

# Compiles each file of src/ alone for Windows (syntax only) and groups the failures by cause:
# the Qt-free core first, then the platform code, then the windows and the programs. A file that
# stops at a missing header shows only that first cause.
survey() {
  local out="$work/survey" f group log first cause
  rm -rf "$out"; mkdir -p "$out"
  local qt_inc=() m
  for m in QtCore QtGui QtWidgets QtPrintSupport QtCharts QtSvg QtMultimedia QtTest; do
    qt_inc+=(-I"$prefix/include/$m")
  done
  # The definitions CMakeLists.txt gives the programs, so that only Windows' differences show.
  local flags=(-std=c++20 -fsyntax-only -DQT_NO_KEYWORDS -DKV_VERSION='"0"' -DKV_SOURCE_DIR="\"$root\""
    -I"$root/src" -I"$prefix/include"
    -I"$prefix/include/xlsxwriter" "${qt_inc[@]}")
  : > "$out/results.tsv"
  while IFS= read -r f; do
    case "$f" in
      src/platform/*) group=platform ;;
      src/*/ui/*|apps/*) group=ui ;;
      *) group=core ;;
    esac
    log="$out/$(echo "$f" | tr / _).log"
    if (cd "$root" && LC_ALL=C "${nice_cmd[@]}" $triplet-g++-posix "${flags[@]}" "$f") >"$log" 2>&1; then
      printf '%s\t%s\tok\t\n' "$group" "$f" >> "$out/results.tsv"
      continue
    fi
    # One cause per distinct error: a missing header, or a name Windows does not declare.
    grep -E 'error:' "$log" | sed -E \
      -e 's/.*fatal error: ([^:]+): No such file.*/missing header <\1>/' \
      -e "s/.*error: '([^']+)' was not declared.*/undeclared: \1/" \
      -e "s/.*error: '([^']+)' is not a member of '([^']+)'.*/undeclared: \2::\1/" \
      -e "s/.*error: '([^']+)' has not been declared.*/undeclared: \1/" \
      -e "s/.*error: '([^']+)' does not name a type.*/unknown type: \1/" \
      -e "s/.*error: aggregate '([^']+)' has incomplete type.*/incomplete type: \1/" \
      -e 's/^[^ ]+ error: //' | sort -u | while IFS= read -r cause; do
        printf '%s\t%s\tfails\t%s\n' "$group" "$f" "$cause" >> "$out/results.tsv"
      done
  done < <(cd "$root" && { find src -name '*.cpp' -not -path '*/ui/*' -not -path 'src/platform/*' | sort
                           find src/platform -name '*.cpp' | sort
                           find src -path '*/ui/*' -name '*.cpp' | sort; find apps -name '*.cpp' | sort; })
  {
    for group in core platform ui; do
      local total ok
      total=$(awk -F'\t' -v g=$group '$1==g {print $2}' "$out/results.tsv" | sort -u | wc -l)
      ok=$(awk -F'\t' -v g=$group '$1==g && $3=="ok"' "$out/results.tsv" | wc -l)
      echo "== $group: $ok of $total files compile for $triplet"
      awk -F'\t' -v g=$group '$1==g && $3=="fails" {print $4 "\t" $2}' "$out/results.tsv" | sort |
        awk -F'\t' '$1!=c {c=$1; print "  " c ":"} {print "      " $2}'
    done
    # What compiles but behaves differently on Windows, found by the calls that show it.
    echo "== compiles, but differs on Windows (outside the windows):"
    local pattern what hits
    while IFS=$'\t' read -r pattern what; do
      hits=$(cd "$root" && grep -rlE "$pattern" src apps --include='*.cpp' --include='*.h' | grep -v '/ui/' | sort | tr '\n' ' ') || true
      [ -z "$hits" ] || printf '  %s:\n      %s\n' "$what" "$hits"
    done <<'EOF'
fs::rename|filesystem::rename|std::rename|[^:_a-zA-Z.>]rename\(	rename (MoveFileEx, not rename(2): replacing an open file fails; durability needs MOVEFILE_WRITE_THROUGH)
fopen\(	C stdio with narrow names (ANSI code page, not UTF-8: Cyrillic names need wide calls or a UTF-8 code page manifest)
std::(i|o)?fstream	fstreams opened from std::string names (as above; from std::filesystem::path they are wide)
/dev/	device names (/dev/ttyS, /dev/serial/by-id) that Windows calls COMn
(^|[^A-Za-z0-9_>])::(open|read|write|close|fsync|pread)\(	POSIX file descriptors (text mode by default in MinGW's io.h unless O_BINARY)
getenv\(	environment lookups (HOME, XDG_* have Windows counterparts)
defined\(__unix__\)|defined\(__linux__\)	code only for POSIX systems: on Windows these build without it (a stub or a missing feature)
_WIN32	Windows code that is there already
EOF
  } | tee "$out/summary.txt"
  say "survey: $out/summary.txt (logs per file beside it)"
}

main "$@"; exit $?
