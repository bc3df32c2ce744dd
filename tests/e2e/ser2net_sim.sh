#!/bin/bash
# kvarnik-cli reaching the simulated controller through a real serial device server: ser2net
# on the loopback address with kvarnik-sim on a pseudo-terminal behind it. Version, status and
# an hourly archive through raw TCP and through RFC 2217, on a traditional and an FT1.2 line;
# the selection by network number, whose ninth bit travels only as RFC 2217's parity; and a
# connection cut in the middle of a read. Everything it starts it stops; only 127.0.0.1.
# $1: build folder, $2: source root.
set -u
BUILD=${1:?build folder}
SRC=${2:?source root}
SIM="$BUILD/kvarnik-sim"
CLI="$BUILD/kvarnik-cli"
for prog in "$SIM" "$CLI"; do
    [ -x "$prog" ] || { echo "ser2net_sim: $prog is missing"; exit 1; }
done
S2N=$(command -v ser2net || ls /usr/sbin/ser2net 2>/dev/null)
[ -n "$S2N" ] || { echo "ser2net_sim: ser2net is missing (scripts/install-deps.sh installs it)"; exit 1; }

WORK=$(mktemp -d)
SIM_PID=""
S2N_PID=""
stop_ser2net() {
    [ -n "$S2N_PID" ] && kill "$S2N_PID" 2>/dev/null && wait "$S2N_PID" 2>/dev/null
    S2N_PID=""
}
stop_sim() {
    exec 3>&- 2>/dev/null
    [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
    SIM_PID=""
}
cleanup() {
    stop_ser2net
    stop_sim
    rm -rf "$WORK"
}
trap cleanup EXIT

# A TCP port nobody listens on now.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The controller with the given options; serves until its standard input (fd 3) closes. Its
# clock starts at a fixed moment and runs on, clear of the hour changes (just after the hour a
# controller refuses archive reads) and of the computer's calendar.
start_sim() {
    stop_sim
    rm -f "$WORK/in" "$WORK/sim.out"
    mkfifo "$WORK/in"
    "$SIM" --model 3 --sprav "$SRC/data/demo/Sprav.txt" --at '2026-12-11 10:20' "$@" < "$WORK/in" > "$WORK/sim.out" 2> "$WORK/sim.log" &
    SIM_PID=$!
    exec 3> "$WORK/in"
    DEV=""
    for _ in $(seq 1 100); do
        DEV=$(head -n 1 "$WORK/sim.out" 2>/dev/null)
        [ -n "$DEV" ] && break
        sleep 0.05
    done
    [ -n "$DEV" ] && { [ -e "$DEV" ] || [ "${DEV#rfc2217://}" != "$DEV" ]; } || { echo "FAIL: the simulator gave no pseudo-terminal"; cat "$WORK/sim.log"; exit 1; }
}

# ser2net in front of the terminal (or of the network port $DEV names): raw TCP on $RAW,
# RFC 2217 on $RFC.
start_ser2net() {
    local connector="serialdev,$DEV,9600n81,local"
    case $DEV in rfc2217://*) connector="telnet(rfc2217),tcp,127.0.0.1,${DEV##*:}" ;; esac
    stop_ser2net
    RAW=$(free_port)
    RFC=$(free_port)
    while [ "$RFC" = "$RAW" ]; do RFC=$(free_port); done
    cat > "$WORK/ser2net.yaml" <<EOF
connection: &raw
  accepter: tcp,127.0.0.1,$RAW
  connector: $connector
  options:
    kickolduser: true
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$RFC
  connector: $connector
  options:
    kickolduser: true
EOF
    "$S2N" -n -c "$WORK/ser2net.yaml" -P "$WORK/ser2net.pid" > "$WORK/ser2net.log" 2>&1 &
    S2N_PID=$!
    for _ in $(seq 1 100); do
        (exec 4<>"/dev/tcp/127.0.0.1/$RFC") 2>/dev/null && (exec 4<>"/dev/tcp/127.0.0.1/$RAW") 2>/dev/null && return
        sleep 0.05
    done
    echo "FAIL: ser2net does not listen"
    cat "$WORK/ser2net.log"
    exit 1
}

# The work folder: the demo's files with Com1 on the given network port and the given ASCII
# keys replaced ("Prot=FT1.2"); the file is cp1251 with CR LF.
DATA="$WORK/data"
cp -r "$SRC/data/demo" "$DATA"
cp "$DATA/kvarnik.ini" "$WORK/kvarnik.ini.orig"
configure() {   # Com1 value, then KEY=VALUE pairs
    local port=$1
    shift
    local args=(-e "s|^Com1=.*\r\$|Com1=$port\r|")
    for kv in "$@"; do
        args+=(-e "s|^${kv%%=*}=.*\r\$|$kv\r|")
    done
    LC_ALL=C sed "${args[@]}" "$WORK/kvarnik.ini.orig" > "$DATA/kvarnik.ini"
}

failed=0
OUT="$WORK/out"
ERR="$WORK/err"
cli() {
    local t0=$(date +%s%N)
    timeout 30 "$CLI" --data-dir "$DATA" "$@" > "$OUT" 2> "$ERR"
    rc=$?
    took=$(( ($(date +%s%N) - t0) / 1000000 ))
}
check() {
    if eval "$2"; then
        echo "ok   $1 (${took} ms): $(head -n 1 "$OUT")"
    else
        echo "FAIL $1 (exit $rc): $(head -c 400 "$OUT") / $(head -c 400 "$ERR")"
        failed=1
    fi
}

day=2026-12-10
expected=$(for h in $(seq -w 0 23); do echo "$day $h:00"; done)
online_and_archive() {   # label
    cli version
    check "$1: version" '[ $rc -eq 0 ] && [ "$(cat "$OUT")" = "model=3 version=8.3" ]'
    cli status
    check "$1: status" '[ $rc -eq 0 ] && [ "$(cat "$OUT")" = "state=РАБОТА status=0x00" ]'
    cli read 80/01/00 --real
    check "$1: read real" '[ $rc -eq 0 ] && grep -Eq "^[0-9]{2}\.[0-9]{3}$" "$OUT"'
    cli archive hourly 0 --from "$day 00:00" --to "$day 23:00"
    check "$1: archive hourly" '[ $rc -eq 0 ] && [ "$(cut -d";" -f1 "$OUT")" = "$expected" ]'
}

# Traditional protocol, network number 0.
start_sim --protocol trad --net 0
start_ser2net
configure "tcp://127.0.0.1:$RAW" SetNumber=0
online_and_archive "raw TCP, traditional"
configure "rfc2217://127.0.0.1:$RFC" SetNumber=0
online_and_archive "RFC 2217, traditional"

# FT1.2 with its frame counter.
start_sim --protocol ft12 --net 1
start_ser2net
configure "tcp://127.0.0.1:$RAW" SetNumber=1 Prot=FT1.2
online_and_archive "raw TCP, FT1.2"
configure "rfc2217://127.0.0.1:$RFC" SetNumber=1 Prot=FT1.2
online_and_archive "RFC 2217, FT1.2"

# Network number 5 on a shared line: the address goes out with mark parity, the request with
# space parity. A pseudo-terminal drops parity, so here the controller is a serial device
# server itself that ser2net passes the line settings on to: the ninth bit it reads is the
# parity the program set through ser2net. Through raw TCP, which carries no parity, the
# selection cannot work.
start_sim --protocol trad --net 5 --rfc2217
start_ser2net
configure "rfc2217://127.0.0.1:$RFC" SetNumber=5
online_and_archive "RFC 2217, network number 5"
configure "tcp://127.0.0.1:$RAW" SetNumber=5
cli version
check "raw TCP, network number 5: no parity, no answer" '[ $rc -eq 1 ]'

# Nobody listening: a clear refusal, at once.
configure "rfc2217://127.0.0.1:$(free_port)" SetNumber=0
start=$(date +%s)
cli version
check "nobody listening" '[ $rc -ne 0 ] && [ $(( $(date +%s) - start )) -lt 10 ] && grep -q "соединение отвергнуто" "$ERR"'

# The device server goes away while the engine waits for a controller that keeps silent:
# the exchange ends as soon as the connection drops, with the message of a vanished port,
# instead of spending its remaining attempts and pauses.
start_sim --protocol trad --net 0 --fault no-answer:-1
start_ser2net
configure "rfc2217://127.0.0.1:$RFC" SetNumber=0
( sleep 1; kill "$S2N_PID" 2>/dev/null ) &
killer=$!
cli version
wait "$killer"
S2N_PID=""
check "connection cut mid-exchange" '[ $rc -eq 1 ] && [ $took -lt 4000 ] && grep -q "Нет передачи байтов" "$ERR"'

exit $failed
