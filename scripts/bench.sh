#!/usr/bin/env bash
# Builds and runs the benchmarks: the line time of a group read per protocol (virtual time); the
# desktop program's CPU use while the online view polls the simulated controller running in its
# own process on a pseudo-terminal (a minute of real time, then with three trend windows, fresh,
# over an hour and over a day of history);
# the start-up time against an empty Qt window; then a month of daily values read on a
# pseudo-terminal and through RFC 2217 on loopback; then the store's write time in SQLite and in a
# PostgreSQL server started for it; then a nightly collection of one controller's hourly archives
# at 9600 baud (virtual time). Arguments go to bench_online_cpu (seconds).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KV_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_exchange bench_online_cpu bench_startup kvarnik-cli kvarnik-sim bench_store bench_collect
"$build/bench/bench_exchange"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_online_cpu" "${1:-60}" 0
QT_QPA_PLATFORM=offscreen "$build/bench/bench_online_cpu" "${1:-60}" 3
QT_QPA_PLATFORM=offscreen "$build/bench/bench_online_cpu" "${1:-60}" 3 3600
QT_QPA_PLATFORM=offscreen "$build/bench/bench_online_cpu" "${1:-60}" 3 86400
QT_QPA_PLATFORM=offscreen "$build/bench/bench_startup"
bash "$root/bench/net_archive.sh" "$build" "$root"
bash "$root/bench/store_write.sh" "$build"
"$build/bench/bench_collect"
