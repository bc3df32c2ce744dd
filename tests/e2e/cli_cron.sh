#!/bin/bash
# kvarnik-cli as cron or a systemd unit starts it: an environment with nothing but PATH and HOME
# (no display, no XDG_RUNTIME_DIR, no QT_QPA_PLATFORM), on the demo folder's simulated
# controller. Every command prints its own output and nothing else: standard error stays
# empty, the PDF and XLSX exports included. Then the same under a Russian system locale: the
# numbers keep their point, so scripts read them alike on every machine, unless --decimal asks
# for a comma.
# $1: build folder, $2: source root.
set -u
BUILD=${1:?build folder}
SRC=${2:?source root}
CLI="$BUILD/kvarnik-cli"
[ -x "$CLI" ] || { echo "cli_cron: $CLI is missing"; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
DATA="$WORK/data"
cp -r "$SRC/data/demo" "$DATA"
# The demo controller's clock starts at a fixed moment and runs on, so the fixed dates below are
# in its archives whenever the test runs, and no read meets an hour change (just after the hour
# a controller refuses archive reads).
LC_ALL=C sed -i -e "s|^Com1=sim\r\$|Com1=sim:at=2026-12-11T10:20\r|" "$DATA/kvarnik.ini"
grep -q "^Com1=sim:at=" "$DATA/kvarnik.ini" || { echo "FAIL: Com1 not set in kvarnik.ini"; exit 1; }
mkdir -p "$WORK/home"
OUT="$WORK/out"
ERR="$WORK/err"
EXTRA=()
failed=0

# A sanitizer build's options go along (cron would not have them, but without them the leak
# check reports the C library's own locale tables).
SAN=()
[ -n "${ASAN_OPTIONS:-}" ] && SAN+=(ASAN_OPTIONS="$ASAN_OPTIONS")
[ -n "${UBSAN_OPTIONS:-}" ] && SAN+=(UBSAN_OPTIONS="$UBSAN_OPTIONS")

cli() {   # the tool in cron's environment (plus $EXTRA); leaves the exit status in $rc
    env -i PATH=/usr/bin:/bin HOME="$WORK/home" "${SAN[@]}" "${EXTRA[@]}" timeout 60 "$CLI" --data-dir "$DATA" "$@" \
        > "$OUT" 2> "$ERR"
    rc=$?
}
check() {   # name, condition on the last run besides a zero status and an empty standard error
    if [ $rc -eq 0 ] && [ ! -s "$ERR" ] && eval "$2"; then
        echo "ok   $1"
    else
        echo "FAIL $1 (exit $rc): $(head -c 300 "$OUT") / stderr: $(head -c 600 "$ERR")"
        failed=1
    fi
}

REPORT=(report 'Суточный отчет за месяц' --from '2026-12-01 00:00' --to '2026-12-03 00:00')
FLASH=(usb --dir "$DATA/usb-flash" --serial 1A2B 'Суточный отчет за месяц' --from '2026-03-01 00:00' --to '2026-03-03 00:00')

cli --version
check "--version" 'grep -q "^kvarnik-cli " "$OUT"'
cli version
check "version" '[ "$(cat "$OUT")" = "model=2 version=7.1" ]'
cli status
check "status" 'grep -q "^state=" "$OUT"'
cli read 80/01/00 --real
check "read" 'grep -Eq "^[0-9]+\.[0-9]{3}$" "$OUT"'
cli descriptors daily
check "descriptors daily" '[ -s "$OUT" ]'
cli "${REPORT[@]}"
check "report csv" '[ "$(wc -l < "$OUT")" -eq 5 ] && sed -n 2p "$OUT" | grep -Eq "^01\.12\.26;[0-9]+\.[0-9]{2};"'
cli "${REPORT[@]}" --format pdf --out "$WORK/report.pdf"
check "report pdf" '[ "$(head -c 5 "$WORK/report.pdf")" = "%PDF-" ]'
cli "${REPORT[@]}" --format xlsx --out "$WORK/report.xlsx"
check "report xlsx" '[ "$(head -c 2 "$WORK/report.xlsx")" = "PK" ]'
cli "${FLASH[@]}"
check "usb csv" 'sed -n 2p "$OUT" | grep -Eq "^01\.03\.26;[0-9]+\.[0-9]{2};"'

# With --trace, Qt's notes go with the trace instead of nowhere.
cli --trace "${REPORT[@]}" --format pdf --out "$WORK/report.pdf"
if [ $rc -eq 0 ] && grep -q "^Qt: " "$ERR"; then echo "ok   --trace shows Qt's notes"; else
    echo "FAIL --trace shows Qt's notes (exit $rc): $(head -c 600 "$ERR")"; failed=1; fi

# A Russian system locale (built here: the test machine need not have it installed).
mkdir -p "$WORK/locale"
if localedef -i ru_RU -f UTF-8 "$WORK/locale/ru_RU.UTF-8" > /dev/null 2>&1; then
    EXTRA=(LOCPATH="$WORK/locale" LANG=ru_RU.UTF-8)
    [ "$(env "${EXTRA[@]}" printf '%.1f' 1.5)" = "1,5" ] || { echo "FAIL the Russian locale does not take"; failed=1; }
    cli read 80/01/00 --real
    check "read, Russian locale" 'grep -Eq "^[0-9]+\.[0-9]{3}$" "$OUT"'
    cli "${REPORT[@]}"
    check "report csv, Russian locale" 'sed -n 2p "$OUT" | grep -Eq "^01\.12\.26;[0-9]+\.[0-9]{2};"'
    cli "${REPORT[@]}" --decimal ,
    check "report csv --decimal ," 'sed -n 2p "$OUT" | grep -Eq "^01\.12\.26;[0-9]+,[0-9]{2};"'
else
    echo "FAIL localedef cannot build ru_RU.UTF-8 (package locales)"
    failed=1
fi

exit $failed
