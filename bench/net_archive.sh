#!/bin/bash
# A month of daily values (archive 0) read by kvarnik-cli from kvarnik-sim on a pseudo-terminal,
# directly and through ser2net's RFC 2217 on the loopback address. Prints per path the wall time
# and the link counters (--stats): the network should add no attempts, only the bytes' latency
# in the reply times. Loopback only; everything started is stopped.
# $1: build folder, $2: source root.
set -u
BUILD=${1:?build folder}
SRC=${2:?source root}
SIM="$BUILD/kvarnik-sim"
CLI="$BUILD/kvarnik-cli"
S2N=$(command -v ser2net || ls /usr/sbin/ser2net 2>/dev/null)
[ -x "$SIM" ] && [ -x "$CLI" ] && [ -n "$S2N" ] || { echo "net_archive: needs kvarnik-sim, kvarnik-cli and ser2net"; exit 1; }

WORK=$(mktemp -d)
SIM_PID=""
S2N_PID=""
cleanup() {
    exec 3>&- 2>/dev/null
    [ -n "$S2N_PID" ] && kill "$S2N_PID" 2>/dev/null && wait "$S2N_PID" 2>/dev/null
    [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# The controller's clock in the middle of the hour: daily reads are refused in an hour's first minute.
mkfifo "$WORK/in"
"$SIM" --protocol trad --net 0 --model 3 --sprav "$SRC/data/demo/Sprav.txt" --minute-offset $((30 - 10#$(date +%M))) \
    < "$WORK/in" > "$WORK/sim.out" 2> "$WORK/sim.log" &
SIM_PID=$!
exec 3> "$WORK/in"
DEV=""
for _ in $(seq 1 100); do DEV=$(head -n 1 "$WORK/sim.out" 2>/dev/null); [ -n "$DEV" ] && break; sleep 0.05; done
[ -n "$DEV" ] || { echo "no pseudo-terminal"; exit 1; }

PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$WORK/ser2net.yaml" <<YAML
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$PORT
  connector: serialdev,$DEV,9600n81,local
YAML
"$S2N" -n -c "$WORK/ser2net.yaml" > "$WORK/ser2net.log" 2>&1 &
S2N_PID=$!
for _ in $(seq 1 100); do (exec 4<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break; sleep 0.05; done

DATA="$WORK/data"
cp -r "$SRC/data/demo" "$DATA"
from=$(date -d '30 days ago' '+%Y-%m-%d')
to=$(date -d yesterday '+%Y-%m-%d')
for value in "$DEV" "rfc2217://127.0.0.1:$PORT"; do
    LC_ALL=C sed -i -e "s|^Com1=.*\r\$|Com1=$value\r|" -e "s|^SetNumber=.*\r\$|SetNumber=0\r|" "$DATA/kvarnik.ini"
    t0=$(date +%s%N)
    "$CLI" --data-dir "$DATA" --stats archive daily 0 --from "$from" --to "$to" > "$WORK/out" 2> "$WORK/err"
    rc=$?
    ms=$(( ($(date +%s%N) - t0) / 1000000 ))
    echo "== $value: exit $rc, $(wc -l < "$WORK/out") daily values, $ms ms"
    grep -v "^QStandardPaths" "$WORK/err"
done
