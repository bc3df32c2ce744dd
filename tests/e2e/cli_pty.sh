#!/bin/bash
# kvarnik-cli against the simulated controller on a pseudo-terminal, through the program's real
# serial backend: a work folder like the demo's with Com1 on the terminal, then version,
# status, clock, a parameter and an hourly archive, the failures, the interval archive and the
# extremes, the reports (one with its chart page), the same reports from the simulator's flash
# files, and the exit statuses of a usage error and of a refused read; then the version, an
# archive, the interval archive and the extremes through the simulated CAN adapter.
# $1: build folder, $2: source root.
set -u
BUILD=${1:?build folder}
SRC=${2:?source root}
SIM="$BUILD/kvarnik-sim"
CLI="$BUILD/kvarnik-cli"
for prog in "$SIM" "$CLI"; do
    [ -x "$prog" ] || { echo "cli_pty: $prog is missing"; exit 1; }
done

WORK=$(mktemp -d)
SIM_PID=""
cleanup() {
    exec 3>&- 2>/dev/null
    [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# The controller: model 3 with the demo's parameters, network number 0, traditional protocol,
# with the extra options given. Its clock starts at $AT and runs on: the reads below name fixed
# dates, and a controller refuses archive reads just after the hour, which a clock
# that followed the computer's would meet now and then. It serves until its standard input closes: hold the fifo open
# on fd 3. Leaves its terminal in $DEV.
start_sim() {
    rm -f "$WORK/in" "$WORK/sim.out"
    mkfifo "$WORK/in"
    "$SIM" --protocol trad --net 0 --model 3 --sprav "$SRC/data/demo/Sprav.txt" --at "$AT" "$@" \
        < "$WORK/in" > "$WORK/sim.out" 2> "$WORK/sim.log" &
    SIM_PID=$!
    exec 3> "$WORK/in"
    DEV=""
    for _ in $(seq 1 100); do
        DEV=$(head -n 1 "$WORK/sim.out" 2>/dev/null)
        [ -n "$DEV" ] && break
        sleep 0.05
    done
    if [ -z "$DEV" ] || [ ! -e "$DEV" ]; then
        echo "FAIL: the simulator gave no pseudo-terminal"
        cat "$WORK/sim.log"
        exit 1
    fi
}
stop_sim() {
    exec 3>&-
    kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
    SIM_PID=""
}
AT='2026-12-11 10:20'
# A controller that has run for months: a failure history and extremes to read.
start_sim --seeded

# The work folder: the demo's files (RS-232, traditional protocol), Com1 on the
# terminal, network number 0. The file is cp1251 with CR LF; only ASCII lines are touched.
DATA="$WORK/data"
cp -r "$SRC/data/demo" "$DATA"
LC_ALL=C sed -i -e "s|^Com1=.*\r\$|Com1=$DEV\r|" -e "s|^SetNumber=.*\r\$|SetNumber=0\r|" "$DATA/kvarnik.ini"
grep -q "^Com1=$DEV" "$DATA/kvarnik.ini" || { echo "FAIL: Com1 not set in kvarnik.ini"; exit 1; }

failed=0
OUT="$WORK/out"
ERR="$WORK/err"
cli() {   # runs kvarnik-cli with the arguments; leaves the exit status in $rc
    timeout 10 "$CLI" --data-dir "$DATA" "$@" > "$OUT" 2> "$ERR"
    rc=$?
}
check() {   # name, condition (shell test of the last run)
    if eval "$2"; then
        echo "ok   $1: $(head -n 1 "$OUT")"
    else
        echo "FAIL $1 (exit $rc): $(head -c 400 "$OUT") / $(head -c 400 "$ERR")"
        failed=1
    fi
}

cli version
check "version" '[ $rc -eq 0 ] && [ "$(cat "$OUT")" = "model=3 version=8.3" ]'

cli status
check "status" '[ $rc -eq 0 ] && [ "$(cat "$OUT")" = "state=РАБОТА status=0x00" ]'

cli clock
check "clock" '[ $rc -eq 0 ] && grep -Eqx "2026-12-11 10:2[0-9]" "$OUT"'

# Supply temperature of pipeline 0: a real around 80 degrees, the same value as raw bytes.
cli read 80/01/00 --real
check "read real" '[ $rc -eq 0 ] && grep -Eq "^[0-9]{2}\.[0-9]{3}$" "$OUT"'
cli read 80/01/00 --raw
check "read raw" '[ $rc -eq 0 ] && grep -Eq "^([0-9A-F]{2} ){3}[0-9A-F]{2}$" "$OUT"'

# Yesterday's 24 hours of archive 0 (supply temperature), one line per hour, oldest first.
day=2026-12-10
cli archive hourly 0 --from "$day 00:00" --to "$day 23:00"
expected=$(for h in $(seq -w 0 23); do echo "$day $h:00"; done)
check "archive hourly" '[ $rc -eq 0 ] && [ "$(cut -d";" -f1 "$OUT")" = "$expected" ] \
    && [ "$(grep -Ec "^[0-9-]{10} [0-9:]{5};[0-9]{2}\.[0-9]{3}$" "$OUT")" -eq 24 ]'

# Heat energy of pipeline 0 as counter readings: they never go down.
cli archive hourly 4 --from "$day 00:00" --to "$day 23:00" --int
check "archive hourly --int" '[ $rc -eq 0 ] && [ "$(wc -l < "$OUT")" -eq 24 ] \
    && cut -d";" -f2 "$OUT" | sort -n -c'

# The hourly descriptors: one line per described archive, the file saved in the work folder.
cli descriptors hourly
check "descriptors hourly" '[ $rc -eq 0 ] && [ "$(wc -l < "$OUT")" -eq 32 ] \
    && grep -qx "24;Головной  архив;Архивы продолжения :25, 26, 27;Тип формата: плавающий" "$OUT" \
    && [ "$(stat -c %s "$DATA/Ar_Hour.Fil")" -eq 5888 ]'
cli descriptors interval
check "descriptors interval" '[ $rc -eq 0 ] && grep -q "^0;Простой архив;;Тип формата: плавающий;" "$OUT"'

# The failure record and the history, decoded: the current page's line, then the history's.
cli failures
check "failures" '[ $rc -eq 0 ] && ! grep -qv "	" "$OUT" && grep -qx "Страница отказов	" "$OUT" \
    && [ "$(grep -Ec "^Стек отказов [0-7]	$" "$OUT")" -eq 8 ] && grep -q "^Отказ питания	" "$OUT"'

# The five-minute ring: 256 records oldest first, the newest completed today.
cli interval
check "interval" '[ $rc -eq 0 ] && [ "$(wc -l < "$OUT")" -eq 256 ] \
    && [ "$(grep -Ec "^[0-9]{2}/[0-9]{2}/[0-9]{4};[0-9]{2}:[0-9]{2};(-?[0-9]+\.[0-9]{3}|\.\.\.)$" "$OUT")" -eq 256 ] \
    && [ "$(tail -n 1 "$OUT" | cut -d";" -f1)" = "11/12/2026" ]'

# The 64 extremes, one line each, numbered in order, the descriptor as two hexadecimal bytes.
cli extremes
check "extremes" '[ $rc -eq 0 ] && [ "$(wc -l < "$OUT")" -eq 64 ] \
    && [ "$(cut -d";" -f1 "$OUT" | tr "\n" " ")" = "$(seq -s " " 0 63) " ] \
    && [ "$(grep -Ec "^[0-9]+;[0-9A-F]{2}/[0-9A-F]{2};[^;]*;[^;]*;[^;]*;[^;]*$" "$OUT")" -eq 64 ] \
    && grep -Eq "^5;83/16;-?[0-9]+\.[0-9]{3};[0-9]{2}:[0-9]{2}  [0-9]{2}\.[0-9]{2};-?[0-9]+\.[0-9]{3};" "$OUT"'

# The demo folder's daily blank over the last five days: captions, one row a day, the total row.
stop_sim
start_sim
LC_ALL=C sed -i -e "s|^Com1=.*\r\$|Com1=$DEV\r|" "$DATA/kvarnik.ini"
cli descriptors daily
first=2026-12-06
cli report "Суточный отчет за месяц" --from "$first 00:00" --to "$day 00:00"
check "report csv" '[ $rc -eq 0 ] && [ "$(wc -l < "$OUT")" -eq 7 ] \
    && [ "$(head -n 1 "$OUT")" = "Дата;Температура, °С;Давление, МПа;Расход, т/ч;Температура, °С;Давление, МПа;Расход, т/ч;Подпитка, т/ч;Масса, т;Тепловая энергия, Гкал;Время наработки, ч" ] \
    && tail -n 1 "$OUT" | grep -q "^За 5 дней :;"'
cli report "Суточный отчет за месяц" --from "$first 00:00" --to "$day 00:00" --format pdf --out "$WORK/r.pdf"
check "report pdf" '[ $rc -eq 0 ] && pdfinfo "$WORK/r.pdf" | grep -Eq "^Pages: +1$" \
    && pdftotext "$WORK/r.pdf" - | grep -q "Температура"'
# The same with the chart of the make-up flow and the mass on a page across after the table.
cli report "Суточный отчет за месяц" --from "$first 00:00" --to "$day 00:00" --format pdf --chart-columns 7,8 --out "$WORK/c.pdf"
check "report pdf with chart" '[ $rc -eq 0 ] && pdfinfo "$WORK/c.pdf" | grep -Eq "^Pages: +2$" \
    && pdfinfo -f 2 -l 2 "$WORK/c.pdf" | grep -Eq "^Page +2 size: +84[12](\.[0-9]+)? x 595" \
    && pdftotext -f 2 -l 2 "$WORK/c.pdf" - | grep -q "Подпитка, т/ч" \
    && ! pdftotext -f 2 -l 2 "$WORK/c.pdf" - | grep -q "Давление"'
[ -n "${KV_SCREENSHOT_DIR:-}" ] && cp "$WORK/c.pdf" "$KV_SCREENSHOT_DIR/demo-daily-chart.pdf"
cli report "Суточный отчет за месяц" --from "$first 00:00" --to "$day 00:00" --format xlsx --out "$WORK/r.xlsx"
check "report xlsx" '[ $rc -eq 0 ] && /usr/bin/python3 -c "import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active; sys.exit(0 if ws.merged_cells.ranges else 1)" "$WORK/r.xlsx"'
cli report "Нет такого бланка" --from "$first 00:00" --to "$day 00:00"
check "report unknown blank" '[ $rc -eq 2 ]'

# The flash files the controller would copy to a USB drive, written by the simulator under the
# same clock: "usb" builds each demo blank from them exactly as "report" built it over the line.
"$SIM" --model 3 --sprav "$SRC/data/demo/Sprav.txt" --at "$AT" --usb-export "$WORK/flash" --serial 1A2B \
    > "$WORK/exported" || { echo "FAIL: kvarnik-sim --usb-export"; failed=1; }
cli descriptors hourly
cli descriptors monthly
year_ago=2026-01-01
month=2026-12-01
while IFS='|' read -r blank from to; do
    cli report "$blank" --from "$from" --to "$to"
    cp "$OUT" "$WORK/line.csv"
    cli usb --dir "$WORK/flash" --serial 1a2b "$blank" --from "$from" --to "$to"
    check "usb $blank" '[ $rc -eq 0 ] && [ "$(wc -l < "$OUT")" -gt 2 ] && cmp -s "$OUT" "$WORK/line.csv"'
done <<EOF2
Часовой отчет за сутки|$day 00:00|$day 00:00
Суточный отчет за месяц|$first 00:00|$day 00:00
Месячный отчет за год|$year_ago 00:00|$month 00:00
EOF2
cli usb --dir "$WORK/flash" --serial 1A2B "Суточный отчет за месяц" --from "$first 00:00" --to "$day 00:00" --format pdf --out "$WORK/u.pdf"
check "usb pdf" '[ $rc -eq 0 ] && pdftotext "$WORK/u.pdf" - | grep -q "За 5 дней"'
cli usb --dir "$WORK/flash" --serial 1A2C "Суточный отчет за месяц" --from "$first 00:00" --to "$day 00:00"
check "usb: no file of the serial number" '[ $rc -eq 1 ] && grep -q "1A2C" "$ERR" && [ ! -s "$OUT" ]'
cli usb --dir "$WORK/flash" --serial 1G2B "Суточный отчет за месяц" --from "$first 00:00" --to "$day 00:00"
check "usb: serial number not hexadecimal" '[ $rc -eq 2 ]'
# A daily file cut short after its channel headers would fit: its message, status 1.
mkdir -p "$WORK/broken/1A2B"
head -c 6000 "$(grep '\.SNS$' "$WORK/exported")" > "$WORK/broken/1A2B/BROKEN.SNS"
cli usb --dir "$WORK/broken" --serial 1A2B "Суточный отчет за месяц" --from "$first 00:00" --to "$day 00:00"
check "usb: broken file" '[ $rc -eq 1 ] && grep -q "^Невозможно прочитать файл .*BROKEN.SNS" "$ERR"'

cli archive weekly 0 --from "$day" --to "$day"
check "usage error" '[ $rc -eq 2 ] && grep -q "^usage:" "$ERR"'

# A parameter the reference file does not know: refused with its message, exit status 1.
cli read C0/7F/00
check "refused read" '[ $rc -eq 1 ] && [ -s "$ERR" ] && [ ! -s "$OUT" ]'

# The same controller behind a CAN adapter: a fresh simulator with the adapter in front, the
# work folder on the CAN-BUS channel type.
stop_sim
start_sim --line can --seeded
LC_ALL=C sed -i -e "s|^Com1=.*\r\$|Com1=$DEV\r|" -e "s|^ChannelType=.*\r\$|ChannelType=Can-Bus\r|" "$DATA/kvarnik.ini"

cli version
check "CAN adapter: version" '[ $rc -eq 0 ] && [ "$(cat "$OUT")" = "model=3 version=8.3" ]'
cli archive hourly 0 --from "$day 00:00" --to "$day 23:00"
check "CAN adapter: archive hourly" '[ $rc -eq 0 ] && [ "$(cut -d";" -f1 "$OUT")" = "$expected" ]'
cli interval
check "CAN adapter: interval" '[ $rc -eq 0 ] && [ "$(wc -l < "$OUT")" -eq 256 ]'
cli extremes
check "CAN adapter: extremes" '[ $rc -eq 0 ] && [ "$(wc -l < "$OUT")" -eq 64 ] && grep -q "^5;83/16;[0-9]" "$OUT"'

exit $failed
