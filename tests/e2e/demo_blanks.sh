#!/bin/bash
# The demo folder's report blanks are the ones the simulated controller writes for its own
# archives (kvarnik-sim --demo-blanks): a change of the controller's archives shows here.
# $1: build folder, $2: source root.
set -u
BUILD=${1:?build folder}
SRC=${2:?source root}
SIM="$BUILD/kvarnik-sim"
[ -x "$SIM" ] || { echo "demo_blanks: $SIM is missing"; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
model=$(LC_ALL=C sed -n 's/^Blok1=\([0-3]\)\r$/\1/p' "$SRC/data/demo/kvarnik.ini")
[ -n "$model" ] || { echo "FAIL: no Blok1 in the demo configuration"; exit 1; }
"$SIM" --model "$model" --demo-blanks "$WORK/Report.fil" || { echo "FAIL: kvarnik-sim --demo-blanks"; exit 1; }
if cmp "$WORK/Report.fil" "$SRC/data/demo/Report.fil"; then
    echo "ok   data/demo/Report.fil is what kvarnik-sim --model $model --demo-blanks writes"
else
    echo "FAIL data/demo/Report.fil differs from kvarnik-sim --model $model --demo-blanks"
    exit 1
fi
