#!/bin/bash
# The web view in a real browser: a store with a controller's values (the demo flash drive's,
# kept by kvarnik-cli usb --store) and a controller whose collection failed, a users file made
# by serve --add-user with the password from a pipe, kvarnik-cli serve on a free port of the
# loopback address (port 0: the server names the one it got), and headless Chromium driven by
# web_browser.py: the login form, the list, the controller, a daily report through its period
# form, its XLSX and PDF downloaded and compared with what kvarnik-cli report --controller
# writes, the session cookie, the logout.
# The pictures of the pages go to KV_SCREENSHOT_DIR when it is set.
# $1: build folder, $2: source root.
set -u
BUILD=${1:?build folder}
SRC=${2:?source root}
CLI="$BUILD/kvarnik-cli"
PY=/usr/bin/python3
[ -x "$CLI" ] || { echo "web_browser: $CLI is missing"; exit 1; }
if ! command -v chromium > /dev/null; then
    echo "web_browser: skipped, chromium is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
"$PY" -c "import websocket, openpyxl" 2>/dev/null \
    || { echo "web_browser: python3-websocket or python3-openpyxl is missing (scripts/install-deps.sh installs them)"; exit 1; }

WORK=$(mktemp -d)
SERVER=""
cleanup() {
    [ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

DATA="$WORK/data"
cp -r "$SRC/data/demo" "$DATA"
STORE="$WORK/Archives.db"
CONTROLLER="Котельная №2"
BLANK="Суточный отчет за месяц"
FROM=2026-03-01
TO=2026-03-10
"$CLI" --data-dir "$DATA" usb --dir "$DATA/usb-flash" --serial 1A2B "$BLANK" --from "$FROM 00:00" --to "$TO 00:00" \
    --store "$STORE" --controller "$CONTROLLER" > /dev/null 2> "$WORK/err" \
    || { echo "FAIL: the flash drive's values are not stored: $(cat "$WORK/err")"; exit 1; }
# The report blanks name the daily archives by the descriptors the demo's simulated controller gives.
"$CLI" --data-dir "$DATA" descriptors daily > /dev/null 2> "$WORK/err" \
    || { echo "FAIL: descriptors daily: $(cat "$WORK/err")"; exit 1; }
# A controller on a port that is not there: its failed collection is in the list too.
cp -r "$DATA" "$WORK/nowhere"
LC_ALL=C sed -i -e "s|^Com1=.*\r\$|Com1=$WORK/no-such-port\r|" "$WORK/nowhere/kvarnik.ini"
"$CLI" --data-dir "$WORK/nowhere" collect "ЦТП 4" --from "$FROM" --to "$FROM" --store "$STORE" > /dev/null 2>&1
for fmt in xlsx pdf; do
    "$CLI" --data-dir "$DATA" report "$BLANK" --controller "$CONTROLLER" --store "$STORE" --from "$FROM" --to "$TO" \
        --format $fmt --out "$WORK/cli.$fmt" 2> "$WORK/err" || { echo "FAIL: kvarnik-cli report $fmt: $(cat "$WORK/err")"; exit 1; }
done

# The user, with a password from a pipe (asked twice), spaces and Cyrillic in it.
PASSWORD="весна 2026!"
printf '%s\n%s\n' "$PASSWORD" "$PASSWORD" | "$CLI" --data-dir "$DATA" serve --users "$WORK/users" --add-user бухгалтер \
    > /dev/null 2> "$WORK/err" || { echo "FAIL: serve --add-user: $(cat "$WORK/err")"; exit 1; }

# Any free port of the loopback address: the server says which.
"$CLI" --data-dir "$DATA" serve --store "$STORE" --listen 127.0.0.1:0 --users "$WORK/users" \
    > "$WORK/serve.out" 2> "$WORK/serve.err" &
SERVER=$!
URL=""
for _ in $(seq 1 100); do
    URL=$(sed -n 's|^listening on \(http://127\.0\.0\.1:[1-9][0-9]*/\)$|\1|p' "$WORK/serve.out" 2>/dev/null)
    [ -n "$URL" ] && break
    kill -0 "$SERVER" 2>/dev/null || break
    sleep 0.1
done
[ -n "$URL" ] || { echo "FAIL: serve did not say where it listens: $(cat "$WORK/serve.out" "$WORK/serve.err")"; exit 1; }

SHOTS=${KV_SCREENSHOT_DIR:-$WORK/shots}
"$PY" "$SRC/tests/e2e/web_browser.py" --url "$URL" --user бухгалтер --password "$PASSWORD" \
    --controller "$CONTROLLER" --blank "$BLANK" --from "$FROM" --to "$TO" \
    --xlsx "$WORK/cli.xlsx" --pdf "$WORK/cli.pdf" --out "$WORK/browser" --shots "$SHOTS"
rc=$?
if [ $rc -ne 0 ]; then
    echo "--- serve's standard error"; tail -n 20 "$WORK/serve.err"
    echo "--- chromium"; grep -v "dbus\|zygote" "$WORK/browser/chromium.log" | tail -n 20
    exit 1
fi
# The printed page beside the screen pictures: the one picture not made in the browser's window.
[ -n "${KV_SCREENSHOT_DIR:-}" ] && cp "$WORK/browser/web-report-print.pdf" "$KV_SCREENSHOT_DIR/"
echo "web_browser: all checks passed"
