#!/bin/bash
# The Debian package as a user gets it: packs the programs already built, checks what the
# package declares and holds (dependencies, the three programs, the desktop entry, the icon in
# every size, the demo folder, the web view's systemd unit: valid, hardened and not enabled),
# unpacks it into a scratch root and starts kvarnik-cli from there as an ordinary user whose
# program folder is read-only: the user's own work folder is made on first start with the
# reference and failure texts, kept on later starts, follows XDG_DATA_HOME, and the installed
# program reads the simulated controller from it; the desktop program starts there too.
# $1: build folder, $2: source root.
set -u
BUILD=${1:?build folder}
SRC=${2:?source root}
[ -f "$BUILD/CPackConfig.cmake" ] || { echo "package_deb: $BUILD is not configured"; exit 1; }

TMP=$(mktemp -d)
trap 'chmod -R u+w "$TMP" 2>/dev/null; rm -rf "$TMP"' EXIT
chmod 755 "$TMP"
FAILED=0
check() {
    if eval "$2"; then
        echo "ok   $1"
    else
        echo "FAIL $1"
        FAILED=1
    fi
}

(cd "$BUILD" && cpack --config CPackConfig.cmake -B "$TMP/pkg") > "$TMP/cpack.log" 2>&1 \
    || { cat "$TMP/cpack.log"; echo "FAIL: cpack"; exit 1; }
DEB=$(ls "$TMP"/pkg/kvarnik_*.deb 2>/dev/null | head -n 1)
[ -n "$DEB" ] || { cat "$TMP/cpack.log"; echo "FAIL: no package made"; exit 1; }

dpkg-deb -I "$DEB" > "$TMP/info"
dpkg-deb -c "$DEB" > "$TMP/list"
DEPENDS=$(sed -n 's/^ Depends: //p' "$TMP/info")
check "package name, version and architecture" \
    'grep -q "^ Package: kvarnik$" "$TMP/info" && grep -q "^ Version: 5\.29" "$TMP/info" &&
     grep -q "^ Architecture: $(dpkg --print-architecture)$" "$TMP/info"'
for dep in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6multimedia6 libqt6printsupport6 \
           libserialport0 libxlsxwriter libsqlite3-0 qt6-translations-l10n fonts-dejavu-core; do
    check "depends on $dep" '[[ ", $DEPENDS" == *", $dep"* ]]'
done
# The charts are the program's own drawing: neither Qt's chart nor its SVG module is needed.
for dep in libqt6charts6 libqt6svg6; do
    check "does not depend on $dep" '[[ ", $DEPENDS" != *", $dep"* ]]'
done
in_list() { grep -qE " \./$1\$" "$TMP/list"; }
for f in usr/bin/kvarnik usr/bin/kvarnik-cli usr/bin/kvarnik-sim usr/share/applications/kvarnik.desktop \
         usr/share/icons/hicolor/scalable/apps/kvarnik.svg usr/share/kvarnik/demo/Sprav.txt \
         usr/share/kvarnik/demo/Error.txt usr/share/kvarnik/demo/kvarnik.ini \
         usr/share/kvarnik/demo/usb-flash/1A2B/26031512.HNS; do
    check "holds /$f" 'in_list "$f"'
done
for f in usr/lib/systemd/system/kvarnik-web.service; do
    check "holds /$f" 'in_list "$f"'
done
# The web view's unit is shipped for the administrator to enable: the package enables and
# starts nothing (no maintainer scripts, no link under /etc).
dpkg-deb -e "$DEB" "$TMP/control"
check "the package runs no maintainer scripts" \
    '[ "$(ls "$TMP/control" | sort | tr "\n" " ")" = "control md5sums " ]'
check "the package enables no service" '! grep -qE " \./etc/" "$TMP/list"'
check "everything belongs to root" '! grep -qv " root/root " "$TMP/list"'
check "the programs are executable by all" \
    '[ "$(grep -cE "^-rwxr-xr-x .* \./usr/bin/kvarnik(-cli|-sim)?$" "$TMP/list")" -eq 3 ]'

ROOT="$TMP/root"
dpkg -x "$DEB" "$ROOT" || { echo "FAIL: dpkg -x"; exit 1; }
check "the desktop entry is valid" 'desktop-file-validate "$ROOT/usr/share/applications/kvarnik.desktop"'
check "the desktop entry starts kvarnik with its icon" \
    'grep -qx "Exec=kvarnik" "$ROOT/usr/share/applications/kvarnik.desktop" &&
     grep -qx "Icon=kvarnik" "$ROOT/usr/share/applications/kvarnik.desktop" &&
     grep -qx "Name\[ru\]=Кварник" "$ROOT/usr/share/applications/kvarnik.desktop"'
UNIT="$ROOT/usr/lib/systemd/system/kvarnik-web.service"
# systemd reads the unit without a complaint (the command checked where the package put it).
sed "s|/usr/bin/kvarnik-cli|$ROOT/usr/bin/kvarnik-cli|" "$UNIT" > "$TMP/kvarnik-web.service"
check "the web view's unit is valid" \
    'systemd-analyze verify "$TMP/kvarnik-web.service" > "$TMP/verify" 2>&1 && [ ! -s "$TMP/verify" ]'
check "the web view runs the installed tool's serve with the users file, as a user of its own" \
    'grep -qx "ExecStart=/usr/bin/kvarnik-cli --data-dir /var/lib/kvarnik serve --listen 127.0.0.1:8080 --users %d/web-users" "$UNIT" &&
     grep -qx "LoadCredential=web-users:/etc/kvarnik/web-users" "$UNIT" && grep -qx "DynamicUser=yes" "$UNIT" &&
     ! grep -qE "^(User|Group)=" "$UNIT"'
check "the web view is enabled into the normal boot when the administrator asks" \
    'grep -qx "WantedBy=multi-user.target" "$UNIT"'
# Hardened: systemd's own review rates what the service could still reach (0 nothing, 10
# everything); a change that loosens the sandbox shows here.
EXPOSURE=$(systemd-analyze security --offline=yes "$TMP/kvarnik-web.service" 2>/dev/null |
           sed -n 's/^→ Overall exposure level for kvarnik-web.service: \([0-9.]*\) .*/\1/p')
check "the web view's sandbox is tight (exposure ${EXPOSURE:-?} of 10)" \
    '[ -n "$EXPOSURE" ] && awk -v e="$EXPOSURE" "BEGIN { exit !(e <= 2.0) }" &&
     grep -qx "NoNewPrivileges=yes" "$UNIT" && grep -qx "ProtectSystem=strict" "$UNIT"'
# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'; }
for size in 16 22 24 32 48 64 128 256; do
    png="$ROOT/usr/share/icons/hicolor/${size}x${size}/apps/kvarnik.png"
    check "icon ${size}x${size}" '[ -f "$png" ] && [ "$(png_size "$png")" = "${size}x${size}" ]'
done

# An ordinary user: the program folder is read-only to them. Run as root, the test drops to
# nobody, for whom a folder's mode bits count.
chmod -R a-w "$ROOT/usr/bin"
USER_ID=$(id -u)
[ "$USER_ID" -eq 0 ] && USER_ID=65534
fresh_dir() { mkdir -p "$1" && chown "$USER_ID" "$1"; }
as_user() {
    local home=$1; shift
    local run=(env -i "HOME=$home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen "$@")
    if [ "$(id -u)" -eq 0 ]; then
        timeout 20 setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups "${run[@]}"
    else
        timeout 20 "${run[@]}"
    fi
}
CLI="$ROOT/usr/bin/kvarnik-cli"
SHARED="$ROOT/usr/share/kvarnik/demo"
HOME1="$TMP/home"
fresh_dir "$HOME1"
WORK="$HOME1/.local/share/kvarnik/work"

as_user "$HOME1" "$CLI" --version > "$TMP/out" 2> "$TMP/err"
rc=$?
check "--version runs from the scratch root" '[ $rc -eq 0 ] && grep -qx "kvarnik-cli 5.29" "$TMP/out"'
check "--version names the user's work folder" 'grep -qx "work folder: $WORK/" "$TMP/out"'
check "first start says the folder was made with its files" \
    'grep -qx "kvarnik-cli: work folder $WORK/ created with Sprav.txt, Error.txt" "$TMP/err"'
check "the reference and failure texts are the shipped ones" \
    'cmp -s "$WORK/Sprav.txt" "$SHARED/Sprav.txt" && cmp -s "$WORK/Error.txt" "$SHARED/Error.txt"'
check "nothing else is put there" '[ "$(ls -A "$WORK" | sort | tr "\n" " ")" = "Error.txt Sprav.txt " ]'
check "nothing is written beside the program" '[ "$(ls -A "$ROOT/usr/bin" | wc -l)" -eq 3 ]'

# The user's own configuration: the simulated controller on Com1.
cp "$SHARED/kvarnik.ini" "$WORK/kvarnik.ini" && chown "$USER_ID" "$WORK/kvarnik.ini"
as_user "$HOME1" "$CLI" version > "$TMP/out" 2> "$TMP/err"
rc=$?
check "a later start keeps the folder quietly" '! grep -q "created" "$TMP/err"'
check "the installed program reads the controller" '[ $rc -eq 0 ] && grep -q "^model=2 version=" "$TMP/out"'
as_user "$HOME1" "$CLI" read 80/01/00 --real > "$TMP/out" 2> "$TMP/err"
rc=$?
check "a parameter is read with the copied reference" '[ $rc -eq 0 ] && grep -qE "^-?[0-9]+\.[0-9]{3}$" "$TMP/out"'

HOME2="$TMP/home2"
fresh_dir "$HOME2"
fresh_dir "$TMP/xdg"
as_user "$HOME2" env XDG_DATA_HOME="$TMP/xdg" "$CLI" --version > "$TMP/out" 2> "$TMP/err"
check "XDG_DATA_HOME decides where the folder goes" \
    'grep -qx "work folder: $TMP/xdg/kvarnik/work/" "$TMP/out" && [ -f "$TMP/xdg/kvarnik/work/Sprav.txt" ] &&
     [ ! -e "$HOME2/.local/share/kvarnik" ]'

# The desktop program too: it starts for an ordinary user, whatever copies of it other users
# run, and works in the user's own folder.
HOME3="$TMP/home3"
fresh_dir "$HOME3"
as_user "$HOME3" "$ROOT/usr/bin/kvarnik" --quit-after 200 > "$TMP/out" 2> "$TMP/err"
rc=$?
check "the desktop program starts and makes the user's folder" \
    '[ $rc -eq 0 ] && [ -f "$HOME3/.local/share/kvarnik/work/Sprav.txt" ] && [ -f "$HOME3/.local/share/kvarnik/work/Error.txt" ]'

if [ "$FAILED" -ne 0 ]; then
    echo "--- dpkg-deb -I"; cat "$TMP/info"
    echo "--- last stderr"; cat "$TMP/err"
    exit 1
fi
echo "package_deb: all checks passed ($(basename "$DEB"), $(stat -c %s "$DEB") bytes)"
