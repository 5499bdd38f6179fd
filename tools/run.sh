#!/usr/bin/env bash
# Builds Kestrova Vantrel, installs it into a demo Wine prefix (never ~/.wine)
# and starts it. With a display the wizard opens on it and this waits until
# you close it; without one it runs on a virtual screen, takes a screenshot
# and closes the program again. Either way the run's log is printed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/tools/install-deps.sh"
source "$root/tools/wine-env.sh"
# Another build folder (e.g. VANTREL_BUILD=build-mine) keeps parallel work apart.
build="${VANTREL_BUILD:-build}"

cmake -S . -B "$build/win32" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/win32" -j"$(nproc)" --target program_folder >/dev/null

export WINEPREFIX="$root/$build/demo-prefix"
install_dir="$WINEPREFIX/drive_c/Program Files/Kestrova Vantrel"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the demo prefix $WINEPREFIX"
    new_wine_prefix "$WINEPREFIX"
    # What an installer does: mark the first start.
    wine reg add 'HKLM\Software\Kestrova\Vantrel' /v FirstRun /t REG_SZ /d 1 /f >/dev/null 2>&1
fi
mkdir -p "$install_dir"
cp -r "$build/win32/program/." "$install_dir/"
source "$root/tools/vendor-service.sh"
start_vendor_service "$build"
trap stop_vendor_service EXIT
log="$install_dir/vantrel_log.txt"
screenshots="$root/$build/screenshots"
mkdir -p "$screenshots"

if [ -n "${DISPLAY:-}" ]; then
    echo "Starting Kestrova Vantrel; close its window to finish."
    wine "$install_dir/vantrel.exe" "$@" || true
else
    start_virtual_screen
    trap 'stop_virtual_screen; stop_vendor_service' EXIT
    echo "No display: running on a virtual screen ($DISPLAY)."
    wine "$install_dir/vantrel.exe" "$@" &
    program=$!
    for _ in $(seq 60); do
        xwininfo -root -tree 2>/dev/null | grep -q '"Kestrova Vantrel"' && break
        sleep 0.5
    done
    sleep 1 # let it paint
    shot="$screenshots/run-$(date +%Y%m%d-%H%M%S).png"
    import -window root "$shot" && echo "Screenshot: $shot"
    wine taskkill /im vantrel.exe >/dev/null 2>&1 || true
    wait "$program" || true
    wineserver -w
fi

echo
echo "== $log"
if [ -f "$log" ]; then tr -d '\r' < "$log" | tail -n 40; else echo "(no log written)"; fi
