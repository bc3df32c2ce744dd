#!/bin/bash
# The RFC 2217 negotiation on the wire against an independent implementation: python3-serial's
# server in front of its loop-back port, the program's network port as the client
# (tests/e2e/net_probe.cpp). The server's view of the line at the end must be what the client
# set last. Loopback address only; bounded in time.
# $1: build folder, $2: source root.
set -u
BUILD=${1:?build folder}
SRC=${2:?source root}
PROBE="$BUILD/tests/net_probe"
[ -x "$PROBE" ] || { echo "rfc2217_pyserial: $PROBE is missing"; exit 1; }
PY=/usr/bin/python3
"$PY" -c "import serial.rfc2217" 2>/dev/null || { echo "rfc2217_pyserial: python3-serial is missing (scripts/install-deps.sh installs it)"; exit 1; }

WORK=$(mktemp -d)
SERVER_PID=""
cleanup() {
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

timeout 40 "$PY" "$SRC/tests/e2e/peers/rfc2217_loop_server.py" > "$WORK/server.out" 2> "$WORK/server.log" &
SERVER_PID=$!
PORT=""
for _ in $(seq 1 100); do
    PORT=$(head -n 1 "$WORK/server.out" 2>/dev/null)
    [ -n "$PORT" ] && break
    sleep 0.05
done
[ -n "$PORT" ] || { echo "FAIL: the server gave no port"; cat "$WORK/server.log"; exit 1; }

failed=0
if out=$(timeout 30 "$PROBE" "rfc2217://127.0.0.1:$PORT"); then
    echo "ok   client: $out"
else
    echo "FAIL client: $out"
    failed=1
fi
wait "$SERVER_PID"
SERVER_PID=""
settings=$(sed -n 2p "$WORK/server.out")
if [ "$settings" = "19200 7 M 2 True True True" ]; then
    echo "ok   server's line: $settings"
else
    echo "FAIL server's line: '$settings'"
    tail -n 20 "$WORK/server.log"
    failed=1
fi
exit $failed
