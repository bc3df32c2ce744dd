#!/bin/bash
# kvarnik-cli collect --parallel through the program's real serial backend: four simulated
# controllers, each on a pseudo-terminal of its own, the fourth listed under a network number
# nobody answers to. Collected in turn into one store and every line at once into another:
# the same summary and exit status, the same values, and the lines' collections overlapping
# in time while the silent one fails alone.
# $1: build folder, $2: source root.
set -u
BUILD=${1:?build folder}
SRC=${2:?source root}
SIM="$BUILD/kvarnik-sim"
CLI="$BUILD/kvarnik-cli"
for prog in "$SIM" "$CLI"; do
    [ -x "$prog" ] || { echo "collect_lines: $prog is missing"; exit 1; }
done
command -v sqlite3 > /dev/null || { echo "collect_lines: sqlite3 is missing"; exit 1; }

WORK=$(mktemp -d)
PIDS=()
cleanup() {
    for n in 1 2 3 4; do eval "exec $((n + 2))>&-" 2>/dev/null; done
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT

# Controller N: model 3, traditional protocol, its clock from a fixed moment on (no hour change
# during the reads); the fourth never answers. It serves until its standard input closes: the fifo is
# held open on descriptor N+2. Its terminal goes to DEV[N].
declare -A DEV
for n in 1 2 3 4; do
    mkfifo "$WORK/in$n"
    silent=()
    [ "$n" -eq 4 ] && silent=(--fault no-answer:-1)
    "$SIM" --protocol trad --net 0 --model 3 "${silent[@]}" --sprav "$SRC/data/demo/Sprav.txt" --at '2026-12-11 10:20' \
        < "$WORK/in$n" > "$WORK/sim$n.out" 2> "$WORK/sim$n.log" &
    PIDS+=($!)
    eval "exec $((n + 2))> \"\$WORK/in$n\""
done
for n in 1 2 3 4; do
    DEV[$n]=""
    for _ in $(seq 1 100); do
        DEV[$n]=$(head -n 1 "$WORK/sim$n.out" 2>/dev/null)
        [ -n "${DEV[$n]}" ] && break
        sleep 0.05
    done
    [ -e "${DEV[$n]}" ] || { echo "FAIL: simulator $n gave no pseudo-terminal"; cat "$WORK/sim$n.log"; exit 1; }
done

DATA="$WORK/data"
cp -r "$SRC/data/demo" "$DATA"
LIST="$WORK/CONTROLLERS.ini"
{
    for n in 1 2 3 4; do
        printf '[Узел %d]\r\nPort=Com%d\r\nPorts=%s\r\nChannelType=Rs 232\r\nSpeed=  9600 бод\r\nSetNumber=0\r\n' \
            "$n" "$n" "${DEV[$n]}"
        printf 'Prot=Традиционный\r\nBlok1=3\r\nHourly=0-1\r\nDaily=0\r\nMonthly=none\r\nInterval=none\r\n'
    done
} | iconv -f UTF-8 -t CP1251 > "$LIST"

failed=0
collect() {   # store file, extra options; leaves the exit status in $rc, output in $WORK/out.$1
    timeout 100 "$CLI" --data-dir "$DATA" collect --store "$WORK/$1.db" --since 2026-12-10 "${@:2}" "$LIST" \
        > "$WORK/out.$1" 2> "$WORK/err.$1"
    rc=$?
}
check() {   # name, condition
    if eval "$2"; then
        echo "ok   $1"
    else
        echo "FAIL $1: $(head -c 600 "$WORK/out.$3") / $(head -c 600 "$WORK/err.$3")"
        failed=1
    fi
}
ask() { sqlite3 "$WORK/$1.db" "$2"; }

collect inturn
inturn_rc=$rc
check "in turn: three collected, the silent one failed" \
    '[ $rc -eq 1 ] && grep -q "^controllers=4 ok=3 failed=1$" "$WORK/out.inturn" \
     && grep -q "^controller=Узел 4 values=0 changed=0 failed: " "$WORK/out.inturn"' inturn
# Each run reads the controllers' descriptors anew.
rm -rf "$DATA/Collect"
collect atonce --parallel
check "at once: the same summary and exit status" \
    '[ $rc -eq $inturn_rc ] && cmp -s "$WORK/out.inturn" "$WORK/out.atonce"' atonce
check "at once: the silent one named on standard error" 'grep -q "^Узел 4: " "$WORK/err.atonce"' atonce

VALUES="SELECT c.name, v.kind, v.archive, v.stamp, v.value FROM archive_values v JOIN controllers c ON c.id = v.controller ORDER BY 1, 2, 3, 4"
check "at once: the same values stored" \
    '[ "$(ask atonce "$VALUES" | md5sum)" = "$(ask inturn "$VALUES" | md5sum)" ] \
     && [ "$(ask atonce "SELECT count(DISTINCT controller) FROM archive_values")" = 3 ]' atonce
# The three lines that answer were collected side by side: each began before any ended.
check "at once: the lines overlap in time" \
    '[ "$(ask atonce "SELECT max(started) < min(finished) FROM collections WHERE ok = 1")" = 1 ] \
     && [ "$(ask inturn "SELECT max(started) < min(finished) FROM collections WHERE ok = 1")" = 0 ]' atonce

exit $failed
