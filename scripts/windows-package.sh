# The Windows artefacts of Kvarnik and their checks under Wine; scripts/windows.sh sources this
# file (it has the dependency prefix, the Wine and Xvfb helpers and the check counter) and calls:
#
#   deploy_windows DIR           put beside the programs in DIR the DLLs they load (from the
#                                prefix and the MinGW runtime), Qt's plugins, Qt's Russian
#                                catalogues and a qt.conf that makes DIR its own Qt prefix
#   package                      cross-build the three programs, install them into a tree and
#                                package_windows it into $dist
#   package_windows TREE OUT     from an install tree (TREE/bin/*.exe and TREE/share/kvarnik/demo,
#                                as `cmake --install` lays them out) write to OUT the portable
#                                kvarnik-VERSION-win64.zip and the installer kvarnik-VERSION-setup.exe
#   test_windows_package OUT     install, run and uninstall them in a fresh Wine prefix
#
# The two layouts. The zip unpacks to one folder that is the program's work folder when it may
# write there: the programs and their DLLs, the reference and failure texts a work folder starts
# with, and the demo folder in data\demo. The installer keeps the install tree's layout (bin\ and
# share\kvarnik\demo), by which an installed program knows to work in
# %LOCALAPPDATA%\Kvarnik\work instead, made on its first start.

# The Qt plugins a Widgets program loads on Windows: the platform, the native style and the image
# formats. Printing needs none: Qt 6 has the Windows print engine inside Qt6PrintSupport.dll.
windows_qt_plugins=(platforms/qwindows styles/qwindowsvistastyle imageformats/qgif imageformats/qico
  imageformats/qjpeg)
# Where the programs are built, and the artefacts staged and tested: in the checkout, so that two
# checkouts sharing the dependency prefix do not share these.
programs_build="$(realpath -m "${KV_WINDOWS_PROGRAMS_BUILD:-$root/build-windows-programs}")"
# Qt's Russian catalogues: "qt" is a list of the others, and loads only when they are all there.
windows_qt_catalogues=(qt_ru qtbase_ru qtmultimedia_ru)

# Copies into DIR the DLLs that the given programs and plugins load, found in the prefix and the
# MinGW runtime, and theirs in turn. Windows' own DLLs are not copied.
deploy_dlls() {
  local dir="$1"; shift
  local search=("$prefix/bin" "$(dirname "$($triplet-g++-posix -print-file-name=libstdc++-6.dll)")"
    "/usr/$triplet/lib")
  local queue=("$@") f dll d found
  while [ ${#queue[@]} -gt 0 ]; do
    f="${queue[0]}"; queue=("${queue[@]:1}")
    for dll in $($triplet-objdump -p "$f" | awk '/DLL Name:/ {print $3}'); do
      [ -e "$dir/$dll" ] && continue
      found=""
      for d in "${search[@]}"; do [ -f "$d/$dll" ] && { found="$d/$dll"; break; }; done
      [ -n "$found" ] || continue
      cp "$found" "$dir/"
      queue+=("$dir/$dll")
    done
  done
}

deploy_windows() {
  local dir="$1" p plugins=() c
  for p in "${windows_qt_plugins[@]}"; do
    [ -f "$prefix/plugins/$p.dll" ] || die "the Qt plugin $p is not in $prefix"
    mkdir -p "$dir/plugins/$(dirname "$p")"
    cp "$prefix/plugins/$p.dll" "$dir/plugins/$p.dll"
    plugins+=("$dir/plugins/$p.dll")
  done
  mkdir -p "$dir/translations"
  for c in "${windows_qt_catalogues[@]}"; do
    cp "$prefix/translations/$c.qm" "$dir/translations/" || die "Qt's catalogue $c.qm is not in $prefix"
  done
  printf '[Paths]\nPrefix=.\nPlugins=plugins\nTranslations=translations\n' > "$dir/qt.conf"
  deploy_dlls "$dir" "$dir"/*.exe "${plugins[@]}"
}

# The version of the project, from its CMakeLists.txt.
project_version() {
  sed -n 's/^project(kvarnik VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt"
}

package_windows() {
  local tree="$1" out="$2" version stage name f
  version="$(project_version)"
  [ -n "$version" ] || die "no version in $root/CMakeLists.txt"
  ls "$tree"/bin/*.exe >/dev/null 2>&1 || die "no programs in $tree/bin"
  [ -f "$tree/share/kvarnik/demo/Sprav.txt" ] || die "no demo folder in $tree/share/kvarnik/demo"
  mkdir -p "$out"
  out="$(cd "$out" && pwd)"
  stage="$programs_build/package"
  rm -rf "$stage"; mkdir -p "$stage"

  # The installed layout: the install tree with the DLLs, plugins and catalogues in bin.
  cp -r "$tree" "$stage/installed"
  deploy_windows "$stage/installed/bin"
  # The programs and libraries without their symbols (the debug information is most of their size).
  find "$stage/installed/bin" -iname '*.exe' -o -iname '*.dll' | xargs $triplet-strip --strip-unneeded

  # The portable folder: the same files in one folder, with the demo as data\demo and the texts
  # a work folder starts with beside the programs.
  name="kvarnik-$version-win64"
  mkdir -p "$stage/zip"
  cp -r "$stage/installed/bin" "$stage/zip/$name"
  mkdir -p "$stage/zip/$name/data"
  cp -r "$stage/installed/share/kvarnik/demo" "$stage/zip/$name/data/demo"
  for f in Sprav.txt Error.txt; do cp "$stage/installed/share/kvarnik/demo/$f" "$stage/zip/$name/"; done
  rm -f "$out/$name.zip"
  (cd "$stage/zip" && zip -q -r -9 -X "$out/$name.zip" "$name") || die "zip of $name"
  say "portable folder: $out/$name.zip ($(du -h "$out/$name.zip" | cut -f1))"

  # The installer: its uninstaller removes the files listed here, deepest first, and the folders
  # that are then empty; whatever the user added stays.
  (cd "$stage/installed" &&
    find . -type f | sed 's|^\./||; s|/|\\|g; s|^|  Delete "$INSTDIR\\|; s|$|"|' &&
    find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|^|  RMDir "$INSTDIR\\|; s|$|"|') \
    > "$stage/uninstall-files.nsh"
  local size_kb
  size_kb=$(du -sk "$stage/installed" | cut -f1)
  rm -f "$out/kvarnik-$version-setup.exe"
  makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage/installed" \
    -DUNINSTALL_FILES="$stage/uninstall-files.nsh" -DSIZE_KB="$size_kb" \
    -DOUTFILE="$out/kvarnik-$version-setup.exe" "$root/packaging/windows/kvarnik.nsi" \
    >"$stage/makensis.log" 2>&1 || { tail -n 20 "$stage/makensis.log" >&2; die "makensis (see $stage/makensis.log)"; }
  say "installer: $out/kvarnik-$version-setup.exe ($(du -h "$out/kvarnik-$version-setup.exe" | cut -f1))"
}

# Cross-builds the programs in BUILD and installs them into TREE.
build_windows_programs() {  # BUILD TREE
  local build="$1" tree="$2" launcher=() start=$SECONDS
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  mkdir -p "$build"
  say "cross-building kvarnik.exe, kvarnik-cli.exe and kvarnik-sim.exe in $build (log $build/kv-build.log)"
  # The build type of the Windows tests' build, so that the compiler cache serves both.
  if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKV_MINGW_PREFIX="$prefix" \
           -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_WERROR=ON "${launcher[@]}" &&
         cmake --build "$build" -j "$jobs" --target kvarnik kvarnik-cli kvarnik-sim &&
         rm -rf "$tree" && cmake --install "$build" --prefix "$tree" --strip; } >"$build/kv-build.log" 2>&1; then
    grep -E 'error|FAILED|Error' "$build/kv-build.log" | head -n 30 >&2
    die "the programs did not build (log: $build/kv-build.log)"
  fi
  say "programs built in $((SECONDS - start)) s"
}

package() {
  local tree="${KV_WINDOWS_TREE:-}"
  if [ -z "$tree" ]; then
    [ $deps_ok = 1 ] || die "the dependencies are not complete: ${missing_deps[*]}"
    tree="$programs_build/install"
    build_windows_programs "$programs_build" "$tree"
  fi
  package_windows "$tree" "$dist"
}

# A Wine prefix that has never seen Kvarnik, in DIR: a link copy of a template made once by
# wineboot and never run (a prefix is some 700 MB, nearly all of it Wine's own DLLs, which no
# program writes; the registry files, which Wine rewrites, are copied).
fresh_wine_prefix() {  # DIR
  local template="$cache/wine-template" f
  # Made by one run at a time; another waits for it.
  exec 8>"$template.lock"
  flock 8
  if [ ! -f "$template/.kv-complete" ]; then
    rm -rf "$template"
    wine_setup "$template"
    wineserver -k 2>/dev/null || true
    touch "$template/.kv-complete"
  fi
  rm -rf "$1"
  cp -al "$template" "$1"
  rm -f "$1/.kv-complete"
  for f in "$template"/*.reg; do cp --remove-destination "$f" "$1/"; done
  exec 8>&-
  wine_setup "$1"
  # Shortcuts stay inside the prefix: no menu entries for the host's desktop.
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
}

# Runs a Windows program under Wine with a time limit; its output goes to OUT.
wine_run() {  # OUT SECONDS PROGRAM ARG...
  local out="$1" limit="$2"; shift 2
  timeout "$limit" wine "$@" >"$out" 2>&1
}

# Waits up to 60 s for PATH to be gone (the uninstaller goes on in a copy of itself after the
# one started has ended).
gone() {
  local _
  for _ in $(seq 120); do [ -e "$1" ] || return 0; sleep 0.5; done
  return 1
}

# Runs kvarnik-cli --version from EXE_DIR (output in OUT) and checks that it names FOLDER as its
# work folder, spelt as Windows spells it.
names_work_folder() {  # EXE_DIR OUT FOLDER
  local said
  timeout 120 wine "$1/kvarnik-cli.exe" --version >"$2" 2>&1 || { sed 's/^/    /' "$2"; return 1; }
  sed 's/^/    /' "$2"
  said="$(sed -n 's/^work folder: //p' "$2" | tr -d '\r')"
  [ "$said" = "${3%\\}\\" ]
}

# Starts kvarnik-sim from DIR as an RFC 2217 server on the loopback address, as the demo folder's
# controller (model 2, network number 1), and has kvarnik-cli from DIR read the controller's
# version through it, on a copy of the demo folder whose Com1 is the server's address; both run
# under Wine. Files go to RUN.
sim_serves_cli() {  # DIR RUN
  local dir="$1" run="$2" addr="" data="$2/sim-data" sim rc=0 _
  rm -f "$run/sim-in"; mkfifo "$run/sim-in"
  # The server ends when its standard input closes.
  (exec wine "$dir/kvarnik-sim.exe" --rfc2217 --model 2 --net 1 <"$run/sim-in" >"$run/sim.out" 2>"$run/sim.log") &
  sim=$!
  exec 7>"$run/sim-in"
  for _ in $(seq 150); do
    addr="$(head -n 1 "$run/sim.out" 2>/dev/null | tr -d '\r')"
    [ -n "$addr" ] && break
    sleep 0.2
  done
  rm -rf "$data"; cp -r "$dir/data/demo" "$data"
  LC_ALL=C sed -i "s|^Com1=.*\r\$|Com1=$addr\r|" "$data/kvarnik.ini"
  timeout 120 wine "$dir/kvarnik-cli.exe" --data-dir "$(winepath -w "$data")" version >"$run/sim-version.txt" 2>&1 || rc=$?
  exec 7>&-
  wait "$sim" || true
  { echo "$addr"; cat "$run/sim-version.txt"; } | sed 's/^/    /'
  [ $rc = 0 ] && grep -q '^model=2 ' "$run/sim-version.txt"
}

# The Linux kvarnik-sim and kvarnik-cli, which the Windows kvarnik-cli is compared with: from
# KV_LINUX_BUILD when it names a build folder that has them, else built beside the Windows programs.
linux_programs() {
  linux_build="${KV_LINUX_BUILD:-$programs_build/linux}"
  [ -x "$linux_build/kvarnik-sim" ] && [ -x "$linux_build/kvarnik-cli" ] && [ -n "${KV_LINUX_BUILD:-}" ] && return 0
  say "building the Linux kvarnik-sim and kvarnik-cli in $linux_build (log $logs/linux-build.log)"
  cmake -S "$root" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$logs/linux-build.log" 2>&1 &&
    cmake --build "$linux_build" -j "$jobs" --target kvarnik-sim kvarnik-cli >>"$logs/linux-build.log" 2>&1
}

# The Windows kvarnik-cli from DIR under Wine on COM5, which the Wine prefix maps to the
# pseudo-terminal of the Linux kvarnik-sim, and the Linux kvarnik-cli on that terminal itself, each
# in its own copy of the demo folder, ask the same controller (its clock fixed) the same things in
# turn: each answer of the Windows program must be byte for byte the Linux one's. Files go to
# RUN/line; the checks are counted.
windows_cli_reads_linux_sim() {  # DIR RUN
  local dir="$1" run="$2/line" dev="" sim rc_l rc_w name _
  rm -rf "$run"; mkdir -p "$run"
  if ! linux_programs; then check "the Linux kvarnik-sim and kvarnik-cli are built" false; return; fi
  mkfifo "$run/sim-in"
  # The demo folder's controller with a fixed clock, so that both programs read the same archive
  # days; it serves until its standard input closes.
  "$linux_build/kvarnik-sim" --protocol trad --net 0 --model 3 --sprav "$dir/data/demo/Sprav.txt" \
    --at '2026-12-11 10:20' <"$run/sim-in" >"$run/sim.out" 2>"$run/sim.log" &
  sim=$!
  exec 7>"$run/sim-in"
  for _ in $(seq 100); do dev="$(head -n 1 "$run/sim.out" 2>/dev/null)"; [ -n "$dev" ] && break; sleep 0.1; done
  if [ -z "$dev" ]; then
    exec 7>&-; wait "$sim" 2>/dev/null
    check "the Linux kvarnik-sim gives a pseudo-terminal" false
    return
  fi
  ln -sfn "$dev" "$WINEPREFIX/dosdevices/com5"
  cp -r "$dir/data/demo" "$run/linux"; cp -r "$dir/data/demo" "$run/windows"
  LC_ALL=C sed -i -e "s|^Com1=.*\r\$|Com1=$dev\r|" -e "s|^SetNumber=.*\r\$|SetNumber=0\r|" "$run/linux/kvarnik.ini"
  LC_ALL=C sed -i -e "s|^Com1=.*\r\$|Com1=COM5\r|" -e "s|^SetNumber=.*\r\$|SetNumber=0\r|" "$run/windows/kvarnik.ini"
  say "kvarnik-cli.exe on COM5 = $dev, where the Linux kvarnik-sim answers"
  # NAME then the command's arguments: the Linux program, then the Windows one; both must end well.
  both() {
    name="$1"; shift
    timeout 60 "$linux_build/kvarnik-cli" --data-dir "$run/linux" "$@" >"$run/$name.linux" 2>"$run/$name.linux.err"
    rc_l=$?
    timeout 120 wine "$dir/kvarnik-cli.exe" --data-dir "$(winepath -w "$run/windows")" "$@" \
      >"$run/$name.windows" 2>"$run/$name.windows.err"
    rc_w=$?
    sed -n '1,3s/^/    /p' "$run/$name.windows"
    check "$name: both programs read it (exit $rc_l and $rc_w, $(wc -l <"$run/$name.windows") lines)" \
      test $rc_l = 0 -a $rc_w = 0 -a -s "$run/$name.windows"
  }
  same() { cmp "$run/$1.linux" "$run/$1.windows"; }
  local day=2026-12-10
  both version version
  check "version: the Windows answer is the Linux one byte for byte" same version
  both status status
  check "status: byte for byte" same status
  both hourly archive hourly 0 --from "$day 00:00" --to "$day 23:00"
  check "the hourly archive of $day: byte for byte" same hourly
  # A report needs the descriptors of its kind, read by each program into its own folder.
  both descriptors descriptors daily
  check "the daily descriptors file each saved: byte for byte" cmp "$run/linux/Ar_Day.Fil" "$run/windows/Ar_Day.Fil"
  both report report "Суточный отчет за месяц" --from "2026-12-01 00:00" --to "$day 00:00"
  check "the report CSV of Суточный отчет за месяц, 01.12-$day: byte for byte" same report
  exec 7>&-
  wait "$sim" 2>/dev/null || true
  rm -f "$WINEPREFIX/dosdevices/com5"
}

# Starts the Windows program EXE under Xvfb with ARGs, waits for its main window and takes a
# picture of the screen (OUT-main.png). With ONLINE=1 it then opens the online view as an operator
# does (a click into the main window, F5) and takes two pictures of that window six seconds apart
# (OUT-online-1.png, OUT-online-2.png). The program is ended after.
gui_pictures() {  # EXE OUT ONLINE ARG...
  local exe="$1" out="$2" online="$3" pid main="" view="" _; shift 3
  rm -f "$out"-*.png
  (exec wine "$exe" "$@") >"$out.txt" 2>&1 &
  pid=$!
  for _ in $(seq 120); do
    main="$(xdotool search --onlyvisible --class "$(basename "$exe")" 2>/dev/null | head -n 1)" || true
    [ -n "$main" ] && break
    sleep 0.5
  done
  if [ -n "$main" ]; then
    sleep 3
    import -display "$DISPLAY" -window root "$out-main.png" 2>>"$out.txt" || true
    if [ "$online" = 1 ]; then
      # Wine's windows take the keyboard when clicked (there is no window manager to give it).
      xdotool mousemove --window "$main" 300 120 click 1 sleep 1 key F5 2>>"$out.txt" || true
      for _ in $(seq 60); do
        view="$(xdotool search --onlyvisible --class "$(basename "$exe")" 2>/dev/null | grep -vx "$main" | head -n 1)" || true
        [ -n "$view" ] && break
        sleep 0.5
      done
      if [ -n "$view" ]; then
        sleep 6
        import -display "$DISPLAY" -window "$view" "$out-online-1.png" 2>>"$out.txt" || true
        sleep 6
        import -display "$DISPLAY" -window "$view" "$out-online-2.png" 2>>"$out.txt" || true
        import -display "$DISPLAY" -window root "$out-screen.png" 2>>"$out.txt" || true
      fi
    fi
  fi
  wine taskkill /f /im "$(basename "$exe")" >/dev/null 2>&1 || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# A picture with more than a handful of colours: something was drawn.
drawn() { [ -f "$1" ] && [ "$(convert "$1" -format %k info: 2>/dev/null || echo 0)" -gt 16 ]; }
# Two pictures of one window that differ: its values moved.
differ() { [ -f "$1" ] && [ -f "$2" ] && [ "$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)" != 0 ]; }

test_windows_package() {
  local out="$1" version zip setup run drive local_appdata work_win work_unix dir mode
  version="$(project_version)"
  zip="$out/kvarnik-$version-win64.zip"
  setup="$out/kvarnik-$version-setup.exe"
  [ -f "$zip" ] && [ -f "$setup" ] || die "no zip and installer of $version in $out (scripts/windows.sh --package $out makes them)"
  run="$programs_build/package-test"
  rm -rf "$run"; mkdir -p "$run"
  trap 'stop_helpers; rm -rf "$run/wine"' EXIT
  start_xvfb "$run"
  say "a fresh Wine prefix in $run/wine"
  fresh_wine_prefix "$run/wine"
  drive="$WINEPREFIX/drive_c"
  local_appdata="$(wine cmd /c echo %LOCALAPPDATA% | tr -d '\r')"
  work_win="$local_appdata\\Kvarnik\\work"
  work_unix="$(winepath -u "$work_win" 2>/dev/null)"
  work_unix="${work_unix%/}"

  # Installed for the whole machine, then for the user alone: each time the program works in the
  # user's folder, made on its first start, and the uninstaller leaves that folder as it is.
  for mode in AllUsers CurrentUser; do
    local inst start_menu
    if [ $mode = AllUsers ]; then
      inst="$drive/Program Files/Kvarnik"
      start_menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs"
    else
      inst="$(winepath -u "$local_appdata\\Programs\\Kvarnik")"; inst="${inst%/}"
      start_menu="$(winepath -u "$(wine cmd /c echo %APPDATA% | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs")"
      start_menu="${start_menu%/}"
    fi
    check "$mode: the installer runs silently" wine_run "$run/setup-$mode.txt" 300 "$setup" /S "/$mode"
    check "$mode: the programs, their DLLs and the demo folder are in $inst" \
      test -f "$inst/bin/kvarnik.exe" -a -f "$inst/bin/kvarnik-cli.exe" -a -f "$inst/bin/kvarnik-sim.exe" \
        -a -f "$inst/bin/Qt6Widgets.dll" -a -f "$inst/bin/plugins/platforms/qwindows.dll" \
        -a -f "$inst/bin/translations/qtbase_ru.qm" -a -f "$inst/share/kvarnik/demo/Sprav.txt" \
        -a -f "$inst/Uninstall.exe"
    check "$mode: the Start-menu entry Кварник" test -f "$start_menu/Кварник.lnk"
    check "$mode: the installed kvarnik-cli names the user's folder" \
      names_work_folder "$inst/bin" "$run/version-$mode.txt" "$work_win"
    check "$mode: the work folder was made with the reference and failure texts" \
      test -f "$work_unix/Sprav.txt" -a -f "$work_unix/Error.txt"
    if [ $mode = AllUsers ]; then
      gui_pictures "$inst/bin/kvarnik.exe" "$run/installed" 0
      check "the installed kvarnik.exe shows its main window ($run/installed-main.png)" drawn "$run/installed-main.png"
    fi
    # What the operator keeps there outlives the program.
    printf 'Мои заметки\r\n' | iconv -t cp1251 > "$work_unix/Заметки.txt"
    check "$mode: the uninstaller runs silently" \
      wine_run "$run/uninstall-$mode.txt" 120 "$inst/Uninstall.exe" /S "/$mode"
    check "$mode: the program's folder is gone" gone "$inst"
    check "$mode: the Start-menu entry is gone" gone "$start_menu/Кварник.lnk"
    check "$mode: the work folder stays with the operator's files" \
      test -f "$work_unix/Заметки.txt" -a -f "$work_unix/Sprav.txt"
  done

  # The portable folder, unpacked where the operator may write: it is its own work folder.
  dir="$drive/Кварник переносной"
  mkdir -p "$dir"
  check "the zip unpacks" unzip -q "$zip" -d "$dir"
  dir="$dir/kvarnik-$version-win64"
  check "the unpacked kvarnik-cli works in its own folder" \
    names_work_folder "$dir" "$run/version-zip.txt" "$(winepath -w "$dir")"
  check "the unpacked kvarnik-sim serves RFC 2217 and kvarnik-cli reads the controller through it" \
    sim_serves_cli "$dir" "$run"
  windows_cli_reads_linux_sim "$dir" "$run"
  gui_pictures "$dir/kvarnik.exe" "$run/portable" 1 --demo
  check "the unpacked kvarnik.exe shows its main window on the demo ($run/portable-main.png)" drawn "$run/portable-main.png"
  check "F5 opens the online view ($run/portable-online-1.png)" drawn "$run/portable-online-1.png"
  check "its values move ($run/portable-online-2.png)" differ "$run/portable-online-1.png" "$run/portable-online-2.png"

  stop_helpers
  rm -rf "$run/wine"
  trap - EXIT
  say "the pictures and outputs are in $run"
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}
