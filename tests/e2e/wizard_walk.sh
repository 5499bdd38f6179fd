#!/usr/bin/env bash
# End-to-end: the real vantrel.exe under Wine, worked by the UI driver like a
# user would: the update prompt of a first start, the introduction page's
# choices (read back from the registry with `wine reg query`), the
# point-to-point warning, the About box, Next to the analysis page, Back, and
# Cancel; then a second start that shows the stored choices; then an analysis
# whose startup and performance pages show what the prefix was seeded with;
# then the whole road on planted problems, from the analysis through the
# apply pass to the report and Finish. A screenshot of each page goes into
# the build folder.
# Usage: wizard_walk.sh PROGRAM_DIR UIDRIVER_EXE SCREENSHOT_DIR
# Runs in $WINEPREFIX (the test command's prefix) on $DISPLAY.
set -uo pipefail
program_dir=$1 uidriver=$2 shots=$3
here=$(cd "$(dirname "$0")/../.." && pwd)
: "${WINEPREFIX:=$here/build/wineprefix}"
export WINEPREFIX
source "$here/tools/wine-env.sh" # the Wine settings every run shares
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a "$0" "$@"
fi

key='HKLM\Software\Kestrova\Vantrel'
install="$WINEPREFIX/drive_c/e2e-wizard"
mkdir -p "$shots"
failures=0
program=

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL: $*" >&2; stop_program; exit 1; }
source "$here/tests/e2e/walk_helpers.sh"
reg_value() {
    wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v name="$1" '$1 == name { print $3 }'
}
reg_dword() { local v; v=$(reg_value "$1"); [ -n "$v" ] && printf '%d\n' "$v"; }
set_dword() { wine reg add "$key" /v "$1" /t REG_DWORD /d "$2" /f >/dev/null 2>&1; }
shot() {
    local bmp="$shots/$1.bmp"
    ui screenshot "$(winepath -w "$bmp" 2>/dev/null)" || { fail "screenshot $1"; return; }
    convert "$bmp" "$shots/$1.png" && rm -f "$bmp"
    echo "screenshot: $shots/$1.png"
}
restore_setting() { # KEY NAME DATA [TYPE]: puts a value back, or deletes it when DATA is empty
    if [ -n "$3" ]; then
        wine reg add "$1" /v "$2" /t "${4:-REG_SZ}" /d "$3" /f >/dev/null 2>&1
    else
        wine reg delete "$1" /v "$2" /f >/dev/null 2>&1
    fi
}
minute_now() { echo $(( $(date +%s) / 60 )); }
expect_recent_minute() { # WHAT VALUE
    local now; now=$(minute_now)
    if [ -z "$2" ] || [ "$2" -lt $((now - 2)) ] || [ "$2" -gt $((now + 1)) ]; then
        fail "$1: got '$2', expected about $now"
    fi
}

# A fresh copy of the program and a first start's settings.
wine taskkill /f /im vantrel.exe >/dev/null 2>&1
rm -rf "$install"
mkdir -p "$install"
cp -r "$program_dir/." "$install/"
wine reg delete "$key" /f >/dev/null 2>&1
wine reg add "$key" /v FirstRun /t REG_SZ /d 1 /f >/dev/null 2>&1
# The connection probe pings the vendor's host: here this machine itself.
wine reg add "$key" /v VendorServer /t REG_SZ /d http://127.0.0.1:9 /f >/dev/null 2>&1
set_dword ScheduleTime 12345

start_program
echo "== first start: the update prompt"
question=$(ui answer-box IDNO 60) || die "no update prompt on the first start"
expect "update prompt" "$question" \
    "Would you like Kestrova Vantrel to look for a newer version on the Internet now?"
ui wait-frame 60 >/dev/null || die "the wizard did not open"
last_check=$(reg_value LastCheckUpdate)
[ -n "$last_check" ] || fail "LastCheckUpdate not written at the first start"

echo "== introduction page"
expect "page" "$(ui page)" 101
expect "check-up choice" "$(ui state 1001)" "visible enabled checked"
expect "review without history" "$(ui state 1002)" "visible disabled"
expect "restore without sessions" "$(ui state 1003)" "visible disabled"
expect "connection placeholder" "$(ui list 1004 | head -n 1)" "(choose your connection type)"
expect "connection entries" "$(ui list 1004 | wc -l)" 5
expect "speed list without a connection" "$(ui state 1005)" "visible disabled"
expect "frame buttons" "$(ui state 1055)/$(ui state 1091)" "visible enabled/visible enabled"
expect "nothing stored yet" "$(reg_value InetConnectionType)" ""
shot wizard-intro

echo "== choices are stored as they are made"
# With the arrow keys on the closed list the placeholder is still there: the
# second row is the first real entry.
ui select-combo 1004 1 keys || fail "choosing with the keyboard"
expect "InetConnectionType from the keyboard" "$(reg_dword InetConnectionType)" 1
expect "placeholder gone after a choice" "$(ui list 1004 | head -n 1)" "No Internet connection"
expect "no speed without a connection" "$(ui state 1005)" "visible disabled"
ui select-combo 1004 "Cable or DSL" || fail "choosing the connection type"
expect "InetConnectionType" "$(reg_dword InetConnectionType)" 3
expect "placeholder gone" "$(ui list 1004 | wc -l)" 4
expect "speed list with a connection" "$(ui state 1005)" "visible enabled"
ui select-combo 1005 "100 kbit/s to 1 Mbit/s" || fail "choosing the line speed"
expect "MaxRateSpeed" "$(reg_dword MaxRateSpeed)" 2

ui select-combo 1004 3 || fail "choosing point-to-point"
warning=$(ui answer-box Close 10) || fail "no point-to-point warning"
expect "warning dialog" "$warning" "Point-to-point connection"
expect "InetConnectionType after point-to-point" "$(reg_dword InetConnectionType)" 4
ui select-combo 1004 "Cable or DSL" || fail "choosing cable again"
expect "InetConnectionType" "$(reg_dword InetConnectionType)" 3

ui click 1093 || fail "ticking the schedule"
expect_soon "Schedule after ticking" 10 1 reg_dword Schedule
expect_recent_minute "ScheduleTime after ticking" "$(reg_dword ScheduleTime)"
set_dword ScheduleTime 12345
ui select-combo 1090 2 || fail "choosing monthly"
expect "Schedule monthly" "$(reg_dword Schedule)" 3
expect_recent_minute "ScheduleTime after a new interval" "$(reg_dword ScheduleTime)"
set_dword ScheduleTime 12345
ui click 1093 || fail "unticking the schedule"
expect_soon "Schedule after unticking" 10 0 reg_dword Schedule
expect "ScheduleTime kept when the schedule goes off" "$(reg_dword ScheduleTime)" 12345
ui click 1093 || fail "ticking the schedule again"
expect_soon "Schedule ticked again" 10 3 reg_dword Schedule
expect_recent_minute "ScheduleTime when the schedule comes back" "$(reg_dword ScheduleTime)"

echo "== About box"
ui click 1055 && ui wait-visible 1071 10 >/dev/null || fail "About"
about=$(ui text 1071 | tr '\n' '|')
expect "About text" "$about" "Kestrova Vantrel 1.5.10.0|"
expect "About buttons" "$(ui text 1072)/$(ui text 1)" "Support/OK"
shot wizard-about
ui answer-box OK 10 >/dev/null || fail "closing the About box"

echo "== Next: the analysis page, and back"
ui next || fail "Next on the introduction page"
ui wait-page 102 10 || die "the analysis page did not come"
expect "analysis start button" "$(ui text 1022)" "Start analysis"
expect "Check for updates hidden during a check-up" "$(ui state 1091)" "hidden enabled"
sleep 0.5
shot wizard-analysis
ui back || fail "Back on the analysis page"
ui wait-page 101 10 || fail "Back did not return to the introduction page"
expect "Check for updates shown again" "$(ui state 1091)" "visible enabled"
expect "restore still disabled" "$(ui state 1003)" "visible disabled"

echo "== Cancel ends the program"
ui cancel || fail "Cancel"
wait_exit || die "the program did not end after Cancel"
expect "LastCheckUpdate untouched by answering No" "$(reg_value LastCheckUpdate)" "$last_check"

echo "== second start: the stored choices"
start_program
ui wait-frame 60 >/dev/null || die "the wizard did not open again"
expect "stored connection type" "$(ui text 1004)" "Cable or DSL"
expect "no placeholder" "$(ui list 1004 | wc -l)" 4
expect "stored speed" "$(ui text 1005)" "100 kbit/s to 1 Mbit/s"
expect "schedule ticked" "$(ui state 1093)" "visible enabled checked"
expect "stored interval" "$(ui text 1090)" "Every month"

echo "== jumps between the results and rollback pages"
ui show-page 105 || fail "showing the results page"
expect "results page takes Cancel" "$(ui state 2)" "visible disabled"
ui show-page 113 || fail "showing the rollback page"
expect "Cancel given back" "$(ui state 2)" "visible enabled"
ui back || fail "Back on the rollback page"
ui wait-page 101 10 || fail "Back on the rollback page leads to the introduction page"
ui cancel || fail "Cancel"
wait_exit || die "the program did not end after Cancel"

echo "== the startup page after an analysis: the blacklisted programs"
# No vendor service here (the probe's port answers nothing), so the analysis
# falls back to the cached blacklist beside the program.
printf 'agent.exe\r\n"Weather Ticker.exe" ticker\r\n' > "$install/startup.txt"
touch "$install/agent.exe" "$install/Weather Ticker.exe"
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
wine reg add "$run_key" /v "E2E Agent" /t REG_SZ /d 'C:\e2e-wizard\agent.exe /tray' /f >/dev/null 2>&1
win_ini="$WINEPREFIX/drive_c/windows/win.ini"
cp "$win_ini" "$install/win.ini.saved" 2>/dev/null || : > "$install/win.ini.saved"
printf '[windows]\r\nload=C:\\e2e-wizard\\agent.exe -min;ok.exe\r\n' > "$win_ini"
# The NT family reads the line from the registry, where win.ini is mapped.
nt_windows_key='HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows'
nt_load=$(setting_of "$nt_windows_key" load)
wine reg add "$nt_windows_key" /v load /t REG_SZ /d 'C:\e2e-wizard\agent.exe -min;ok.exe' /f \
    >/dev/null 2>&1
# A menu delay above the recommended 250 ms is proposed; visual effects set
# to best performance (2) are left alone.
desktop_key='HKCU\Control Panel\Desktop'
effects_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\VisualEffects'
menu_delay=$(setting_of "$desktop_key" MenuShowDelay)
visual_effects=$(setting_of "$effects_key" VisualFXSetting)
wine reg add "$desktop_key" /v MenuShowDelay /t REG_SZ /d 400 /f >/dev/null 2>&1
wine reg add "$effects_key" /v VisualFXSetting /t REG_DWORD /d 2 /f >/dev/null 2>&1
link=$(wine "$(dirname "$uidriver")/make-shortcut.exe" '<Startup>\E2E Weather.lnk' \
    'C:\e2e-wizard\Weather Ticker.exe' | tr -d '\r') || fail "making the Startup shortcut"
start_program
ui wait-frame 60 >/dev/null || die "the wizard did not open for the analysis"
ui select-combo 1004 "No Internet connection" >/dev/null || fail "choosing no connection"
ui next && ui wait-page 102 10 || die "no analysis page"
ui click 1022 && ui wait-visible 1047 300 >/dev/null || die "the analysis did not complete"
for page in 114 115 133; do
    ui next && ui wait-page "$page" 10 || die "Next did not lead to page $page"
done
rows=$(ui list 1096)
expect "startup rows" "$(printf '%s\n' "$rows" | wc -l)" 3
expect "Run value row" "$(printf '%s\n' "$rows" | sed -n 1p)" \
    "$(printf '[x]\tE2E Agent\tC:\\e2e-wizard\\agent.exe /tray\tRun key (current user)')"
expect "win.ini row" "$(printf '%s\n' "$rows" | sed -n 2p)" \
    "$(printf '[x]\tagent.exe -min\tC:\\e2e-wizard\\agent.exe -min\twin.ini, load line')"
expect "shortcut row" "$(printf '%s\n' "$rows" | sed -n 3p)" \
    "$(printf '[x]\tE2E Weather\tC:\\e2e-wizard\\Weather Ticker.exe\tStartup folder (current user)')"
expect "no-problems text hidden" "$(ui state 1051)" "hidden enabled"
shot wizard-startup

echo "== the performance page: the settings that differ from the recommended ones"
for page in 116 117; do
    ui next && ui wait-page "$page" 10 || die "Next did not lead to page $page"
done
menu_path='HKCU\Control Panel\Desktop\MenuShowDelay'
proposals=$(ui list 1052)
expect "menu delay proposal" "$(printf '%s\n' "$proposals" | grep -F "$menu_path")" \
    "$(printf '[x]\tDelay before menus open (ms)\t400\t250\t%s' "$menu_path")"
examined=$(ui list 1066)
expect "menu delay examined" "$(printf '%s\n' "$examined" | grep -F "$menu_path")" \
    "$(printf '%s\t400' "$menu_path")"
expect "visual effects not examined" \
    "$(printf '%s\n' "$proposals" "$examined" | grep -c 'VisualFXSetting')" 0
expect "proposals list enabled" "$(ui state 1052)" "visible enabled"
expect "no-problems text hidden" "$(ui state 1051)" "hidden enabled"
shot wizard-performance
ui cancel || fail "Cancel"
wait_exit || die "the program did not end after Cancel"
wine reg delete "$run_key" /v "E2E Agent" /f >/dev/null 2>&1
[ -n "$link" ] && rm -f "$(winepath -u "$link" 2>/dev/null)"
cp "$install/win.ini.saved" "$win_ini"
restore_setting "$nt_windows_key" load "$nt_load"
restore_setting "$desktop_key" MenuShowDelay "$menu_delay"
restore_setting "$effects_key" VisualFXSetting "$visual_effects" REG_DWORD

echo "== the whole road: analysis, every review page, apply, report, Finish"
# One of every problem the program fixes, planted in the prefix.
junk_file="$WINEPREFIX/drive_c/windows/temp/e2e-leftover.tmp"
printf 'left over by an installer\n' > "$junk_file"
clsid='{E2E0C1A5-0000-4000-8000-00000000E2E0}'
wine reg add "HKCR\\CLSID\\$clsid\\InprocServer32" /ve /t REG_SZ /d 'C:\e2e-gone\gone.dll' /f >/dev/null 2>&1
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\E2EGone'
wine reg add "$uninstall" /v DisplayName /t REG_SZ /d 'E2E Gone Program' /f >/dev/null 2>&1
wine reg add "$uninstall" /v UninstallString /t REG_SZ /d 'C:\e2e-gone\uninstall.exe' /f >/dev/null 2>&1
wine reg add "$uninstall" /v InstallLocation /t REG_SZ /d 'C:\e2e-gone' /f >/dev/null 2>&1
wine reg add "$run_key" /v "E2E Agent" /t REG_SZ /d 'C:\e2e-wizard\agent.exe /tray' /f >/dev/null 2>&1
metrics='HKCU\Control Panel\Desktop\WindowMetrics'
wine reg add "$metrics" /v MinAnimate /t REG_SZ /d 1 /f >/dev/null 2>&1
rm -f "$install/datarbk.dat" "$install/datares.dat"
: > "$install/vantrel_log.txt"

start_program
ui wait-frame 60 >/dev/null || die "the wizard did not open for the whole road"
shot road-intro
ui select-combo 1004 "No Internet connection" >/dev/null || fail "choosing no connection"
ui next && ui wait-page 102 10 || die "no analysis page"
ui click 1022 && ui wait-visible 1047 300 >/dev/null || die "the analysis did not complete"
shot road-analysis
for page in 114 115 133 116 117; do
    ui next && ui wait-page "$page" 10 || die "Next did not lead to page $page"
    sleep 0.5
    if [ "$page" = 116 ]; then
        # Removing broken installations is the one thing the user has to ask for.
        rows=$(ui list 1050)
        broken_row=$(( $(printf '%s\n' "$rows" | grep -n 'broken' -i | head -n 1 | cut -d: -f1) - 1 ))
        [ "$broken_row" -ge 0 ] || fail "no broken-installation row on the registry page: $rows"
        ui check-row 1050 "$broken_row" on || fail "ticking the broken installations"
    fi
    shot "road-page-$page"
done
ui next && ui wait-page 109 10 || die "no optimize page"
expect "no Next before the pass" "$(ui state 12324)" "visible disabled"
shot road-optimize
ui click 1053 || fail "Apply changes"
ui wait-visible 1055 300 >/dev/null || die "the apply pass did not complete"
steps=$(ui list 1025)
for line in "Deleting temporary files" "Disabling startup programs" "Improving system performance" \
    "Removing invalid class registrations" "Removing broken installations"; do
    printf '%s\n' "$steps" | grep -qxF "$line" || fail "step list lacks '$line': $steps"
done
shot road-optimize-done
ui next && ui wait-page 105 10 || die "Next did not lead to the results page"
expect_soon "Cancel on the results page" 10 "visible disabled" ui state 2
report=$(report_holding "MinAnimate (0)")
for line in "Junk files" "E2E Agent (C:\\e2e-wizard\\agent.exe /tray)" "HKCR\\CLSID\\$clsid\\InprocServer32" \
    "E2E Gone Program" "HKCU\\Control Panel\\Desktop\\WindowMetrics\\MinAnimate (0)"; do
    printf '%s\n' "$report" | grep -qF "$line" || fail "report lacks '$line'"
done
shot road-results
ui finish || fail "Finish"
# Performance settings were changed: the restart is offered, and declined.
restart=$(ui answer-box IDCANCEL 10) || fail "no restart dialog at Finish"
expect "restart dialog" "$restart" "Kestrova Vantrel"
wait_exit || die "the program did not end after Finish"

[ -e "$junk_file" ] && fail "the junk file is still there"
wine reg query "HKCR\\CLSID\\$clsid\\InprocServer32" >/dev/null 2>&1 && fail "the broken class is still registered"
wine reg query "$uninstall" >/dev/null 2>&1 && fail "the broken uninstall entry is still there"
wine reg query "$run_key" /v "E2E Agent" >/dev/null 2>&1 && fail "the blacklisted Run value is still there"
expect "MinAnimate" "$(wine reg query "$metrics" /v MinAnimate 2>/dev/null | tr -d '\r' | awk '$1 == "MinAnimate" { print $3 }')" 0
sessions=$(python3 "$here/tests/e2e/session_files.py" "$install/datarbk.dat" "$install/datares.dat") ||
    fail "reading the session files: $sessions"
expect "sessions on disk" "$(printf '%s\n' "$sessions" | head -n 1)" "rollback 1 history 1"
for undo in "$clsid" "E2EGone" "E2E Agent" "MinAnimate"; do
    printf '%s\n' "$sessions" | grep -qF "$undo" || fail "the rollback session has no undo data for $undo"
done
log_text=$(tr -d '\r' < "$install/vantrel_log.txt")
printf '%s\n' "$log_text" | grep -qxF -- "-- Final Report --" || fail "the log has no report"
printf '%s\n' "$log_text" | grep -qxF "E2E Gone Program" || fail "the log's report lacks the removed program"
wine reg delete "$metrics" /v MinAnimate /f >/dev/null 2>&1

stop_program
if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
