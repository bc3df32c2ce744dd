#!/usr/bin/env bash
# The web view under load, on the loopback address: a store with eight controllers' values (the
# demo controller collected over five weeks, then copied under eight names), `kvarnik-cli serve`
# with a users file, and bench_web_load's clients asking for month reports of the controllers
# (daily reports over a month and over ten days, HTML pages and CSV; a day's hourly report and a
# year's monthly report among them) for a fixed time. Two runs: the store left alone, then with
# bench_store_writer rewriting every controller's values meanwhile, each in one write as a
# collection writes it, alternating between two nights' values. Each answer of the second run
# must be the page of the one night or of the other, never a mix.
#   bash bench/web_load.sh [BUILD_DIR]
# KV_LOAD_CLIENTS (200) and KV_LOAD_SECONDS (30) bound the load; KV_LOAD_STORE names a store
# made by an earlier run (it is copied, not changed) to skip the collection.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${KV_BUILD_DIR:-$root/build}}"
clients="${KV_LOAD_CLIENTS:-200}"
seconds="${KV_LOAD_SECONDS:-30}"
cli="$build/kvarnik-cli"
py=/usr/bin/python3
for prog in "$cli" "$build/bench/bench_web_load" "$build/bench/bench_store_writer"; do
  [ -x "$prog" ] || { echo "web_load: $prog is missing (build kvarnik-cli bench_web_load bench_store_writer)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/kv_web_load.XXXXXX)
server=""
writer=""
stop() {
  [ -n "$writer" ] && kill "$writer" 2>/dev/null && wait "$writer" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT
export QT_QPA_PLATFORM=offscreen

# The work folder: the demo's, its simulated controller's clock at a fixed moment.
data="$work/data"
cp -r "$root/data/demo" "$data"
LC_ALL=C sed -i -e "s|^Com1=sim\r\$|Com1=sim:at=2026-12-11T10:20\r|" "$data/kvarnik.ini"
store="$work/Archives.db"
names=()
for n in 1 2 3 4 5 6 7 8; do names+=("Котельная $n"); done
if [ -n "${KV_LOAD_STORE:-}" ]; then
  cp "$KV_LOAD_STORE" "$store"
else
  for kind in hourly daily monthly; do "$cli" --data-dir "$data" descriptors $kind > /dev/null; done
  t0=$(date +%s)
  "$cli" --data-dir "$data" collect "${names[0]}" --from 2026-11-01 --to 2026-12-10 --store "$store"
  echo "collected in $(( $(date +%s) - t0 )) s"
  # The same values under seven more names, as if seven more boiler houses had been collected.
  "$py" - "$store" "${names[@]}" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
first = db.execute("select id from controllers where name = ?", (sys.argv[2],)).fetchone()[0]
for name in sys.argv[3:]:
    new = db.execute("insert into controllers (name, identity) values (?, '1')", (name,)).lastrowid
    db.execute("insert into archive_values (controller, kind, archive, stamp, value, format, read_time, source) "
               "select ?, kind, archive, stamp, value, format, read_time, source from archive_values where controller = ?",
               (new, first))
    db.execute("insert into collections (controller, started, finished, ok, message) "
               "select ?, started, finished, ok, message from collections where controller = ?", (new, first))
db.commit()
EOF
fi
[ -n "${KV_LOAD_KEEP_STORE:-}" ] && cp "$store" "$KV_LOAD_KEEP_STORE"

# A user, and the server on a free port of the loopback address (port 0: it says which).
printf 'нагрузка 1\n' > "$work/password"
printf 'нагрузка 1\nнагрузка 1\n' | "$cli" --data-dir "$data" serve --users "$work/users" --add-user диспетчер > /dev/null
"$cli" --data-dir "$data" serve --store "$store" --listen 127.0.0.1:0 --users "$work/users" > "$work/serve.out" 2> "$work/serve.err" &
server=$!
url=""
for _ in $(seq 1 100); do
  url=$(sed -n 's|^listening on \(http://127\.0\.0\.1:[1-9][0-9]*\)/$|\1|p' "$work/serve.out" 2>/dev/null)
  [ -n "$url" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
[ -n "$url" ] || { echo "web_load: serve did not start" >&2; cat "$work/serve.out" "$work/serve.err" >&2; exit 1; }

# What the clients ask for: month reports above all, each controller's.
"$py" - "$work/paths" "${names[@]}" <<'EOF'
import sys, urllib.parse
out, names = sys.argv[1], sys.argv[2:]
reports = [("Суточный отчет за месяц", "2026-11-01", "2026-11-30", "html"),
           ("Суточный отчет за месяц", "2026-11-01", "2026-11-30", "csv"),
           ("Суточный отчет за месяц", "2026-11-11", "2026-12-10", "html"),
           ("Суточный отчет за месяц", "2026-12-01", "2026-12-10", "html"),
           ("Суточный отчет за месяц", "2026-12-01", "2026-12-10", "csv"),
           ("Часовой отчет за сутки", "2026-12-09 00:00", "2026-12-09 23:00", "html"),
           ("Месячный отчет за год", "2026-01-01", "2026-12-01", "html")]
with open(out, "w") as f:
    for blank, first, last, fmt in reports:
        for name in names:
            q = {"name": name, "blank": blank, "from": first, "to": last}
            if fmt != "html":
                q["format"] = fmt
            f.write("/report?" + urllib.parse.urlencode(q, quote_via=urllib.parse.quote) + "\n")
EOF
login=(--url "$url" --user диспетчер --password-file "$work/password")

# The answers of the two nights: the store as collected, then every value doubled.
mkdir -p "$work/night1" "$work/night2"
"$build/bench/bench_web_load" "${login[@]}" --record "$work/night1" "$work/paths"
# The server's CSV is the command-line tool's.
"$cli" --data-dir "$data" report "Суточный отчет за месяц" --controller "${names[0]}" --store "$store" \
  --from 2026-11-01 --to 2026-11-30 > "$work/cli.csv"
cmp -s "$work/cli.csv" "$work/night1/8" || { echo "web_load: the server's CSV is not the tool's" >&2; exit 1; }
"$build/bench/bench_store_writer" "$store" --scale 2 "${names[@]}" > /dev/null
"$build/bench/bench_web_load" "${login[@]}" --record "$work/night2" "$work/paths"
cmp -s "$work/night1/8" "$work/night2/8" && { echo "web_load: the two nights' pages are alike" >&2; exit 1; }

echo "--- $clients clients for $seconds s, the store left alone"
"$build/bench/bench_web_load" "${login[@]}" --clients "$clients" --seconds "$seconds" --expect "$work/night2" "$work/paths" \
  || status=1

echo "--- $clients clients for $seconds s, the store rewritten meanwhile (each answer one night's or the other's)"
"$build/bench/bench_store_writer" "$store" --scale 0.5 --seconds "$((seconds + 5))" --pause 20 "${names[@]}" > "$work/writer.out" &
writer=$!
"$build/bench/bench_web_load" "${login[@]}" --clients "$clients" --seconds "$seconds" \
  --expect "$work/night1" --expect "$work/night2" "$work/paths" || status=1
wait "$writer"
writer=""
echo "writer: $(cat "$work/writer.out")"
echo "store: $(du -k "$store" | cut -f1) KB, write-ahead log $(du -k "$store-wal" 2>/dev/null | cut -f1 || echo 0) KB"
echo "server: $(ps -o rss= -p "$server" | tr -d ' ') KB resident"
exit "${status:-0}"
