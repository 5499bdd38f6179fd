#!/usr/bin/env bash
# Builds Kestrova Vantrel, installs it into a demo Wine prefix (never ~/.wine)
# and starts it. With a display the wizard opens on it and this waits until
# you close it; without one it runs on a virtual screen and walks a whole
# check-up with the UI driver (analysis, every review page, the apply pass,
# the report, Finish), saving a screenshot of each page. Either way the
# report (or the end of the log) is printed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/tools/install-deps.sh"
source "$root/tools/wine-env.sh"
# Another build folder (e.g. VANTREL_BUILD=build-mine) keeps parallel work apart.
build="${VANTREL_BUILD:-build}"

cmake -S . -B "$build/win32" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/win32" -j"$(nproc)" --target program_folder uidriver make-shortcut >/dev/null

export WINEPREFIX="$root/$build/demo-prefix"
install_dir="$WINEPREFIX/drive_c/Program Files/Kestrova Vantrel"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the demo prefix $WINEPREFIX"
    new_wine_prefix "$WINEPREFIX"
    # What an installer does: mark the first start.
    wine reg add 'HKLM\Software\Kestrova\Vantrel' /v FirstRun /t REG_SZ /d 1 /f >/dev/null 2>&1
    # Let this screenless Wine session end, so that the program's session
    # starts on the screen chosen below.
    wineserver -w
fi
mkdir -p "$install_dir"
cp -r "$build/win32/program/." "$install_dir/"
# Something for the check-up to find: leftovers of installers and programs
# in the Windows temporary folder (made again for every run).
junk="$WINEPREFIX/drive_c/windows/temp"
mkdir -p "$junk/setup-4711" "$junk/~cache"
for i in 1 2 3 4 5 6; do head -c $((i * 70000)) /dev/zero > "$junk/setup-4711/part$i.cab"; done
for i in 1 2 3; do head -c $((i * 1500)) /dev/zero > "$junk/~cache/~df$i.tmp"; done
head -c 250000 /dev/zero > "$junk/install.log"
# Startup programs that the demo blacklist (service/demo/startup.txt) names:
# a Run value, an item of win.ini's load line and a Startup-folder shortcut.
seed_startup_programs() {
    local acme="$WINEPREFIX/drive_c/Program Files/Acme" program win_ini
    mkdir -p "$acme"
    for program in updater.exe tray_helper.exe "Weather Ticker.exe"; do
        printf 'MZ demo program\n' > "$acme/$program"
    done
    wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v "Acme Updater" \
        /t REG_SZ /d 'C:\Program Files\Acme\updater.exe /background' /f >/dev/null 2>&1
    win_ini="$WINEPREFIX/drive_c/windows/win.ini"
    [ -f "$win_ini" ] || printf '[windows]\r\n' > "$win_ini"
    grep -qi '^\[windows\]' "$win_ini" || printf '\r\n[windows]\r\n' >> "$win_ini"
    sed -i '/^load=/Id' "$win_ini"
    sed -i 's/^\[windows\]\r\?$/&\nload=C:\\Program Files\\Acme\\tray_helper.exe\r/I' "$win_ini"
    # The NT family reads that line from the registry, where win.ini is mapped.
    wine reg add 'HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows' /v load \
        /t REG_SZ /d 'C:\Program Files\Acme\tray_helper.exe' /f >/dev/null 2>&1
    wine "$build/win32/tools/make-shortcut.exe" '<Startup>\Weather Ticker.lnk' \
        'C:\Program Files\Acme\Weather Ticker.exe' >/dev/null 2>&1 ||
        echo "Could not make the demo's Startup shortcut."
}

# Performance settings that differ from the recommended ones, as on many a
# PC: a slow menu delay, window animation on, and the visual effects left
# to Windows' own choice.
seed_performance_settings() {
    wine reg add 'HKCU\Control Panel\Desktop' /v MenuShowDelay /t REG_SZ /d 400 /f \
        >/dev/null 2>&1
    wine reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v MinAnimate /t REG_SZ /d 1 /f \
        >/dev/null 2>&1
    wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\VisualEffects' \
        /v VisualFXSetting /t REG_DWORD /d 0 /f >/dev/null 2>&1
}

# A class registration whose server file is gone, and an uninstall entry of a
# program that is gone.
seed_registry_problems() {
    local old='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\AcmeOldSuite'
    wine reg add 'HKCR\CLSID\{DE30C1A5-4711-4000-8000-0000000DE30A}\InprocServer32' /ve \
        /t REG_SZ /d 'C:\Program Files\Acme Old\acmeshell.dll' /f >/dev/null 2>&1
    wine reg add "$old" /v DisplayName /t REG_SZ /d 'Acme Old Suite 2.1' /f >/dev/null 2>&1
    wine reg add "$old" /v UninstallString /t REG_SZ \
        /d 'C:\Program Files\Acme Old\uninst.exe' /f >/dev/null 2>&1
    wine reg add "$old" /v InstallLocation /t REG_SZ /d 'C:\Program Files\Acme Old' /f \
        >/dev/null 2>&1
}

seed_startup_programs
seed_performance_settings
seed_registry_problems
source "$root/tools/vendor-service.sh"
start_vendor_service "$build"
trap stop_vendor_service EXIT
# The service setup ran Wine without a screen: let that Wine session end, so
# that the program's session starts on the screen chosen below.
wineserver -w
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
    ui() { wine "$root/$build/win32/tools/uidriver.exe" "$@"; }
    stamp=$(date +%Y%m%d-%H%M%S)
    shot() { # NAME: the screen as PNG in the screenshots folder
        local bmp="$screenshots/$stamp-$1.bmp"
        ui screenshot "$(winepath -w "$bmp" 2>/dev/null)" && convert "$bmp" "${bmp%.bmp}.png" &&
            rm -f "$bmp" && echo "Screenshot: ${bmp%.bmp}.png"
    }
    if ui wait-frame 60; then
        # A first start asks whether to look for updates: not now.
        ui answer-box IDNO 3 >/dev/null 2>&1 || true
        # The whole road of a check-up: the introduction page, the analysis,
        # every review page, the apply pass, the report and Finish.
        shot intro
        # No Internet tests on the demo's loopback connection: the analysis
        # then runs its other steps without asking anything.
        ui select-combo 1004 "No Internet connection" >/dev/null
        if ui next && ui wait-page 102 10 && ui click 1022 &&
            ui wait-visible 1047 300 >/dev/null; then
            sleep 0.5 && shot analysis
            for page in 114:files 115:internet 133:startup 116:registry 117:performance; do
                ui next && ui wait-page "${page%%:*}" 10 || break
                if [ "${page%%:*}" = 116 ]; then
                    # Removing broken installations is asked for on the registry page.
                    row=$(ui list 1050 | grep -n -i 'broken' | head -n 1 | cut -d: -f1)
                    [ -n "$row" ] && ui check-row 1050 $((row - 1)) on
                fi
                sleep 0.5 && shot "${page#*:}"
            done
            if ui next && ui wait-page 109 10; then
                shot optimize
                ui click 1053 && ui wait-visible 1055 300 >/dev/null && sleep 0.5 && shot applied
                ui next && ui wait-page 105 10 && sleep 0.5 && shot results
                ui finish
                # The changed settings want a restart: the demo declines it.
                ui answer-box IDCANCEL 10 >/dev/null 2>&1 || true
            fi
        fi
        # A road that ended early leaves the wizard open: it is cancelled.
        for _ in $(seq 25); do kill -0 "$program" 2>/dev/null && sleep 0.2; done
        if kill -0 "$program" 2>/dev/null; then ui cancel >/dev/null 2>&1 || true; fi
    else
        echo "The wizard did not open." >&2
    fi
    for _ in $(seq 50); do kill -0 "$program" 2>/dev/null && sleep 0.2; done
    wine taskkill /im vantrel.exe >/dev/null 2>&1 || true
    wait "$program" || true
    wineserver -w
fi

echo
echo "== $log"
if [ ! -f "$log" ]; then
    echo "(no log written)"
elif grep -q -- '-- Final Report --' "$log"; then
    # The report of the last check-up, as the results page showed it.
    tr -d '\r' < "$log" | awk '/^-- Final Report --$/ { text = "" } { text = text $0 "\n" } END { printf "%s", text }'
else
    tr -d '\r' < "$log" | tail -n 40
fi
