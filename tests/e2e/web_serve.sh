#!/bin/bash
# kvarnik-cli serve end to end: a store collected from the simulated controller, the web view on
# a free port of the loopback address, its pages fetched with curl, its downloads against what
# "report --controller" writes for the same store, refused requests, the store unchanged after
# all of it, and SIGTERM ending the server with status 0.
# $1: build folder, $2: source root.
set -u
BUILD=${1:?build folder}
SRC=${2:?source root}
SIM="$BUILD/kvarnik-sim"
CLI="$BUILD/kvarnik-cli"
for prog in "$SIM" "$CLI"; do
    [ -x "$prog" ] || { echo "web_serve: $prog is missing"; exit 1; }
done
command -v curl > /dev/null || { echo "web_serve: curl is missing"; exit 1; }

WORK=$(mktemp -d)
SIM_PID=""
SERVE_PID=""
cleanup() {
    exec 3>&- 2>/dev/null
    [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
    [ -n "$SERVE_PID" ] && kill "$SERVE_PID" 2>/dev/null && wait "$SERVE_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# The demo folder on the simulated controller (its clock fixed), its described archives
# collected into the store.
mkfifo "$WORK/in"
"$SIM" --protocol trad --net 0 --model 3 --sprav "$SRC/data/demo/Sprav.txt" --at '2026-12-11 10:20' --seeded \
    < "$WORK/in" > "$WORK/sim.out" 2> "$WORK/sim.log" &
SIM_PID=$!
exec 3> "$WORK/in"
DEV=""
for _ in $(seq 1 100); do
    DEV=$(head -n 1 "$WORK/sim.out" 2>/dev/null)
    [ -n "$DEV" ] && break
    sleep 0.05
done
[ -n "$DEV" ] || { echo "FAIL: the simulator gave no pseudo-terminal"; exit 1; }
DATA="$WORK/data"
cp -r "$SRC/data/demo" "$DATA"
LC_ALL=C sed -i -e "s|^Com1=.*\r\$|Com1=$DEV\r|" -e "s|^SetNumber=.*\r\$|SetNumber=0\r|" "$DATA/kvarnik.ini"
for kind in monthly daily hourly; do
    timeout 60 "$CLI" --data-dir "$DATA" descriptors $kind > /dev/null 2>&1 || { echo "FAIL: descriptors $kind"; exit 1; }
done
timeout 120 "$CLI" --data-dir "$DATA" collect Котельная --from 2026-10-01 --to 2026-12-11 > /dev/null 2>&1 \
    || { echo "FAIL: collect"; exit 1; }
exec 3>&-
kill "$SIM_PID" 2>/dev/null; wait "$SIM_PID" 2>/dev/null; SIM_PID=""
cp "$DATA/Archives.db" "$WORK/before.db"

"$CLI" --data-dir "$DATA" serve --listen 127.0.0.1:0 > "$WORK/serve.out" 2> "$WORK/serve.err" &
SERVE_PID=$!
BASE=""
for _ in $(seq 1 200); do
    BASE=$(sed -n 's|^listening on \(http://127\.0\.0\.1:[0-9]*\)/$|\1|p' "$WORK/serve.out")
    [ -n "$BASE" ] && break
    sleep 0.05
done
[ -n "$BASE" ] || { echo "FAIL: serve did not say where it listens"; cat "$WORK/serve.err"; exit 1; }

failed=0
check() {   # name, condition
    if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi
}
get() {   # path and query (already encoded) -> $WORK/body, status in $code
    code=$(curl -s -o "$WORK/body" -w '%{http_code}' "$BASE$1")
}
enc() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$1"; }
NAME=$(enc Котельная)

get /
check "the controller list" '[ "$code" = 200 ] && grep -q "href=\"/controller?name=$NAME&amp;identity=0\"" "$WORK/body" \
    && grep -q "успешно" "$WORK/body" && grep -q "<td>01.11.2026</td><td>10.12.2026</td>" "$WORK/body"'
get "/controller?name=$NAME"
check "the blanks with their period forms" '[ "$code" = 200 ] && grep -q "type=\"datetime-local\" name=\"from\"" "$WORK/body" \
    && grep -q "type=\"month\" name=\"to\"" "$WORK/body" && grep -q "type=\"date\" name=\"to\"" "$WORK/body"'

# Each blank's report: the page's table, and the downloads byte for byte as the command-line tool
# writes them (the PDF and the workbook say they were made when their newest figures were read).
while IFS='|' read -r blank from to rows; do
    q="/report?name=$NAME&blank=$(enc "$blank")&from=$(enc "$from")&to=$(enc "$to")"
    get "$q"
    check "$blank: the page" '[ "$code" = 200 ] && [ "$(grep -c "^<tr><td>" "$WORK/body")" = "$rows" ] \
        && grep -q "format=pdf" "$WORK/body" && grep -q "Контроллер: Котельная" "$WORK/body"'
    for f in csv pdf xlsx; do
        curl -s -o "$WORK/web.$f" "$BASE$q&format=$f"
        "$CLI" --data-dir "$DATA" report "$blank" --controller Котельная --from "$from" --to "$to" --format $f \
            > "$WORK/cli.$f" 2> /dev/null
        check "$blank: $f as the tool writes it" '[ -s "$WORK/cli.$f" ] && cmp -s "$WORK/web.$f" "$WORK/cli.$f"'
    done
    get "$q&format=svg"
    check "$blank: the chart" '[ "$code" = 200 ] && grep -q "<svg" "$WORK/body"'
done <<'TABLE'
Суточный отчет за месяц|2026-11-01|2026-11-30|31
Часовой отчет за сутки|2026-12-10 00:00|2026-12-10 00:00|25
Месячный отчет за год|2026-01-01|2026-12-01|13
TABLE

get "/report?name=$NAME&blank=$(enc 'Суточный отчет за месяц')&from=2026-11-30&to=2026-11-01"
check "a reversed period is refused" '[ "$code" = 400 ] && grep -q "раньше даты начала" "$WORK/body"'
get "/report?name=$(enc "x' OR '1'='1")&blank=$(enc 'Суточный отчет за месяц')&from=2026-11-01&to=2026-11-30"
check "a controller name like SQL is just not found" '[ "$code" = 404 ] && grep -q "нет контроллера" "$WORK/body"'
get "/..%2f..%2fetc/passwd"
check "no page outside the view" '[ "$code" = 404 ]'
check "the store is unchanged" 'cmp -s "$DATA/Archives.db" "$WORK/before.db"'

kill -TERM "$SERVE_PID"
wait "$SERVE_PID"
rc=$?
SERVE_PID=""
check "SIGTERM ends the server with status 0" '[ $rc -eq 0 ]'
exit $failed
