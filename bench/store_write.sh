#!/usr/bin/env bash
# The store's write time per 10 000 values in SQLite and in PostgreSQL. Starts a PostgreSQL server
# of its own in a temporary folder (socket only, no network address; as the postgres user when
# run as root), runs bench_store on both stores and removes the server.
#   bash bench/store_write.sh [BUILD_DIR]
# fsync stays on, as on a dispatcher's server; KV_BENCH_NO_FSYNC=1 turns it off.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${KV_BUILD_DIR:-$root/build}}"
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
dir=$(mktemp -d /tmp/kv_bench_pg.XXXXXX)
as=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres "$dir"
  as=(runuser -u postgres --)
fi
stop() {
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT
opts="-k $dir -c listen_addresses="
[ "${KV_BENCH_NO_FSYNC:-0}" = 1 ] && opts="$opts -F"
"${as[@]}" "$bin/initdb" -D "$dir/data" -U kv -A trust -E UTF8 --locale=C.UTF-8 --no-instructions >/dev/null
"${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -o "$opts" start >/dev/null
"${as[@]}" "$bin/createdb" -h "$dir" -U kv archives
sqlite_dir=$(mktemp -d /tmp/kv_bench_sqlite.XXXXXX)
trap 'stop; rm -rf "$sqlite_dir"' EXIT
"$build/bench/bench_store" "sqlite:$sqlite_dir/Archives.db" "postgresql://kv@/archives?host=$dir"
