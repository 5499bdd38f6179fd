#!/usr/bin/env bash
# The whole road under one Windows version, as a user of that version would
# take it: one of every problem the program fixes is planted, then the real
# vantrel.exe (told by Wine that it runs on VERSION) goes through the
# analysis, every review page, the apply pass, the report and Finish; a
# second start rolls the session back from the rollback page, and the
# snapshot tool compares every place the road touched with how it was
# before: there must be no difference.
# Usage: version_walk.sh VERSION ARCH PROGRAM_DIR UIDRIVER_EXE SNAPSHOT_TOOL_EXE SHOTS PREFIX
# ARCH is win32 or win64. PREFIX is made afresh for the walk.
set -uo pipefail
version=$1 arch=$2 program_dir=$3 uidriver=$4 snapshot_tool=$5 shots=$6 prefix=$7
here=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX=$prefix WINEARCH=$arch
source "$here/tools/wine-env.sh" # the Wine settings every run shares
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a "$0" "$@"
fi

tag="$version-$arch"
failures=0
program=
fail() { echo "FAIL ($tag): $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL ($tag): $*" >&2; stop_program; exit 1; }
source "$here/tests/e2e/walk_helpers.sh"
shot() {
    local bmp="$shots/$tag-$1.bmp"
    ui screenshot "$(winepath -w "$bmp" 2>/dev/null)" && convert "$bmp" "${bmp%.bmp}.png" &&
        rm -f "$bmp"
}
snapshot() { # FILE: every place the road touches
    wine "$snapshot_tool" take "$(winepath -w "$1")" "${places[@]}" || fail "taking snapshot $1"
}

echo "== $tag: a fresh prefix"
new_wine_prefix "$WINEPREFIX"
mkdir -p "$shots"
install="$WINEPREFIX/drive_c/version-walk"
mkdir -p "$install"
cp -r "$program_dir"/. "$install"/
# The program, and the snapshot tool that reads win.ini where the program
# does, run as VERSION; Wine's own tools keep their default.
for exe in vantrel.exe snapshot-tool.exe; do
    wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$exe" /v Version /t REG_SZ /d "$version" /f \
        >/dev/null 2>&1 || die "setting the version of $exe"
done

echo "== $tag: one of every problem"
# No vendor service: the analysis takes the blacklist kept beside the program.
printf 'agent.exe\r\n"Weather Ticker.exe" ticker\r\n' > "$install/startup.txt"
touch "$install/agent.exe" "$install/Weather Ticker.exe"
junk_file="$WINEPREFIX/drive_c/windows/temp/walk-leftover.tmp"
mkdir -p "$(dirname "$junk_file")"
printf 'left over by an installer\n' > "$junk_file"
clsid='{E2E0C1A5-0000-4000-8000-00000000E2E1}'
class_key="HKCR\\CLSID\\$clsid"
wine reg add "$class_key\\InprocServer32" /ve /t REG_SZ /d 'C:\walk-gone\gone.dll' /f >/dev/null 2>&1
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\WalkGone'
wine reg add "$uninstall" /v DisplayName /t REG_SZ /d 'Walk Gone Program' /f >/dev/null 2>&1
wine reg add "$uninstall" /v UninstallString /t REG_SZ /d 'C:\walk-gone\uninstall.exe' /f >/dev/null 2>&1
wine reg add "$uninstall" /v InstallLocation /t REG_SZ /d 'C:\walk-gone' /f >/dev/null 2>&1
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
wine reg add "$run_key" /v "Walk Agent" /t REG_SZ /d 'C:\version-walk\agent.exe /tray' /f >/dev/null 2>&1
# The load line where either family reads it: the file, and the registry
# values the NT family maps win.ini's [windows] section to.
printf '[windows]\r\nload=C:\\version-walk\\agent.exe -min;ok.exe\r\n' > "$WINEPREFIX/drive_c/windows/win.ini"
nt_windows_key='HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows'
wine reg add "$nt_windows_key" /v load /t REG_SZ /d 'C:\version-walk\agent.exe -min;ok.exe' /f \
    >/dev/null 2>&1
link=$(wine "$(dirname "$uidriver")/make-shortcut.exe" '<Startup>\Walk Weather.lnk' \
    'C:\version-walk\Weather Ticker.exe' | tr -d '\r') || die "making the Startup shortcut"
metrics='HKCU\Control Panel\Desktop\WindowMetrics'
wine reg add "$metrics" /v MinAnimate /t REG_SZ /d 1 /f >/dev/null 2>&1
places=("$class_key" "$uninstall" "$run_key" "$metrics" "$nt_windows_key" win.ini
    "folder:${link%\\*}")
before="$install/before.snapshot" after="$install/after.snapshot"
wineserver -w
snapshot "$before"

echo "== $tag: analysis, every review page, apply, report, Finish"
start_program
ui wait-frame 60 >/dev/null || die "the wizard did not open"
ui answer-box IDNO 3 >/dev/null 2>&1 || true # a first start may offer an update check
ui select-combo 1004 "No Internet connection" >/dev/null || fail "choosing no connection"
ui next && ui wait-page 102 10 || die "no analysis page"
ui click 1022 && ui wait-visible 1047 300 >/dev/null || die "the analysis did not complete"
for page in 114 115 133 116 117; do
    ui next && ui wait-page "$page" 10 || die "Next did not lead to page $page"
    sleep 0.5
    if [ "$page" = 133 ]; then
        rows=$(ui list 1096)
        expect "startup rows" "$(printf '%s\n' "$rows" | grep -c '^\[x\]')" 3
    fi
    if [ "$page" = 116 ]; then
        rows=$(ui list 1050)
        broken_row=$(( $(printf '%s\n' "$rows" | grep -n 'broken' -i | head -n 1 | cut -d: -f1) - 1 ))
        [ "$broken_row" -ge 0 ] || fail "no broken-installation row on the registry page: $rows"
        ui check-row 1050 "$broken_row" on || fail "ticking the broken installations"
    fi
    shot "page-$page"
done
ui next && ui wait-page 109 10 || die "no optimize page"
ui click 1053 || fail "Apply changes"
ui wait-visible 1055 300 >/dev/null || die "the apply pass did not complete"
ui next && ui wait-page 105 10 || die "Next did not lead to the results page"
report=$(report_holding "MinAnimate (0)")
for line in "Junk files" "Walk Agent (C:\\version-walk\\agent.exe /tray)" "agent.exe -min" \
    "Walk Weather (C:\\version-walk\\Weather Ticker.exe)" "HKCR\\CLSID\\$clsid\\InprocServer32" \
    "Walk Gone Program" "HKCU\\Control Panel\\Desktop\\WindowMetrics\\MinAnimate (0)"; do
    printf '%s\n' "$report" | grep -qF "$line" || fail "report lacks '$line'"
done
shot results
ui finish || fail "Finish"
ui answer-box IDCANCEL 10 >/dev/null || fail "no restart dialog at Finish"
wait_exit || die "the program did not end after Finish"
[ -e "$junk_file" ] && fail "the junk file is still there"
wine reg query "$class_key\\InprocServer32" >/dev/null 2>&1 && fail "the broken class is still registered"
wine reg query "$run_key" /v "Walk Agent" >/dev/null 2>&1 && fail "the Run value is still there"
[ -e "$(winepath -u "$link" 2>/dev/null)" ] && fail "the Startup shortcut is still there"
# The load line changed where this Windows reads it, and only there.
file_load=$(tr -d '\r' < "$WINEPREFIX/drive_c/windows/win.ini" | grep -i '^load=')
registry_load=$(setting_of "$nt_windows_key" load)
case $version in
win95 | win98 | winme)
    expect "win.ini's load line" "$file_load" 'load=ok.exe'
    expect "the registry's load value" "$registry_load" 'C:\version-walk\agent.exe -min;ok.exe' ;;
*)
    expect "the registry's load value" "$registry_load" 'ok.exe'
    expect "win.ini's load line" "$file_load" 'load=C:\version-walk\agent.exe -min;ok.exe' ;;
esac

echo "== $tag: rollback from the rollback page"
start_program
ui wait-frame 60 >/dev/null || die "the wizard did not open for the rollback"
ui click 1003 || die "choosing the rollback"
sleep 0.5
ui next && ui wait-page 113 10 || die "no rollback page"
expect "sessions" "$(ui list 1026 | wc -l)" 1
ui select-row 1026 0 || die "choosing the session"
shot rollback
ui next || die "Next on the rollback page"
ui wait-hidden 1026 120 || die "the rollback did not end"
shot rolled-back
ui finish || fail "Finish after the rollback"
ui answer-box IDCANCEL 5 >/dev/null 2>&1 || true # a restart may be offered
wait_exit || die "the program did not end after the rollback"
wineserver -w

snapshot "$after"
differences=$(wine "$snapshot_tool" compare "$(winepath -w "$before")" "$(winepath -w "$after")" |
    tr -d '\r')
[ -z "$differences" ] || fail "the rollback left differences:
$differences"

stop_program
WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
if [ "$failures" -gt 0 ]; then
    echo "$tag: $failures check(s) failed" >&2
    exit 1
fi
echo "$tag: the whole road and its rollback left no difference"
