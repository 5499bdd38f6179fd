#!/usr/bin/env bash
# Runs the benchmarks three times each, for figures to set beside the
# README's. Everything runs on one CPU: the benchmarks, the Wine server and
# the virtual screen. On a virtual machine a wake-up across CPUs can cost far
# more than the call it answers, and every registry, file or window call is a
# round trip to the Wine server: with two CPUs the same run took up to ten
# times as long and its ratios moved by half between runs; on one CPU they
# repeat within a few percent.
#
# Usage: tools/benchmark.sh [benchmark ...]
#   benchmarks: registry registry-few-broken session junk junk-large startup
#   (default: all but junk-large, whose 200,000 files take a while)
# VANTREL_BENCHMARK_CPU picks the CPU (default: the last one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

cpu="${VANTREL_BENCHMARK_CPU:-$(($(nproc) - 1))}"
if [ -z "${VANTREL_PINNED:-}" ]; then
    export VANTREL_BENCHMARK_CPU="$cpu"
    VANTREL_PINNED=1 exec taskset -c "$cpu" "$0" "$@"
fi

source "$root/tools/wine-env.sh"
build="${VANTREL_BUILD:-build}"
cmake --build "$build/win32" --target registry_benchmark session_benchmark junk_benchmark \
    startup_benchmark >/dev/null

# A prefix of their own, made afresh: its server then starts on this CPU too.
export WINEPREFIX="$root/$build/benchmark-prefix"
new_wine_prefix "$WINEPREFIX"
export XDG_DATA_HOME="$root/$build/xdg-data"
mkdir -p "$XDG_DATA_HOME"
start_virtual_screen
trap 'stop_virtual_screen; wineserver -k 2>/dev/null || true' EXIT

bench="$build/win32/tools/benchmarks"
run() {
    local title=$1
    shift
    echo "== $title (pinned to CPU $cpu)"
    for round in 1 2 3; do
        echo "-- run $round"
        wine "$@" 2>/dev/null
    done
}

[ $# -gt 0 ] || set -- registry registry-few-broken session junk startup
for name in "$@"; do
    case "$name" in
    registry) run "COM scans, half broken" "$bench/registry_benchmark.exe" ;;
    registry-few-broken)
        run "COM scans, 2% broken" "$bench/registry_benchmark.exe" 20000 20000 5000 20000 2 ;;
    session) run "session files" "$bench/session_benchmark.exe" ;;
    junk) run "junk files, 10,000" "$bench/junk_benchmark.exe" 500 20 ;;
    junk-large) run "junk files, 200,000" "$bench/junk_benchmark.exe" 10000 20 ;;
    startup) run "start-up" "$bench/startup_benchmark.exe" ;;
    *) echo "unknown benchmark: $name" >&2; exit 2 ;;
    esac
done
