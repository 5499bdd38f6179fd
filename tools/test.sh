#!/usr/bin/env bash
# Builds everything and runs every test suite:
#  - the Windows build's tests under Wine, in a fresh throwaway prefix and on a
#    private virtual screen;
#  - the native build of the portable pieces with sanitizers, and the fuzz
#    targets for a bounded time.
# Usage: tools/test.sh [extra ctest arguments, e.g. -R base_tests]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/tools/install-deps.sh"
source "$root/tools/wine-env.sh"
# Another build folder (e.g. VANTREL_BUILD=build-mine) keeps parallel work apart.
build="${VANTREL_BUILD:-build}"

jobs=$(nproc)
echo "== Building (Windows)"
cmake -S . -B "$build/win32" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/win32" -j"$jobs"

echo "== Building (native, sanitizers)"
CC=clang CXX=clang++ cmake -S . -B "$build/native" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build/native" -j"$jobs"

echo "== Fresh Wine prefix"
export WINEPREFIX="$root/$build/wineprefix"
new_wine_prefix "$WINEPREFIX"
# The 64-bit prefix of the program_tests_win64 run is made afresh on first use.
WINEPREFIX="$root/$build/win32/wineprefix64" wineserver -k 2>/dev/null || true
rm -rf "$root/$build/win32/wineprefix64"

# Wine keeps its recycle bin in the desktop's trash folder: tests that
# delete with undo must not fill the real one.
export XDG_DATA_HOME="$root/$build/xdg-data"
mkdir -p "$XDG_DATA_HOME"

start_virtual_screen
trap 'stop_virtual_screen; wineserver -k 2>/dev/null || true; WINEPREFIX="$root/$build/win32/wineprefix64" wineserver -k 2>/dev/null || true' EXIT

status=0
echo "== Tests under Wine"
ctest --test-dir "$build/win32" --output-on-failure "$@" || status=1
# Tests that skip themselves where the machine cannot host them (the far host
# and name lookups need a network namespace of their own) are named here, so
# that a run without them does not pass for a complete one.
skipped=$(tr -d '\r' 2>/dev/null <"$build/win32/Testing/Temporary/LastTest.log" |
          grep -E '^\[  SKIPPED \] [A-Za-z_].* \([0-9]+ ms\)$' | sed 's/ ([0-9]* ms)$//' |
          sort -u || true)
if [ -n "$skipped" ]; then
    echo "== Tests that skipped themselves on this machine"
    echo "$skipped"
fi
echo "== Native tests and fuzzing"
ctest --test-dir "$build/native" --output-on-failure -j"$jobs" "$@" || status=1
exit $status
