#!/usr/bin/env bash
# The release command on the build that the tests use: what it writes, the
# names it gives, the sums it records, what the portable zip holds, and that
# the zip's program folder starts under Wine with its texts.
# Usage: release_command.sh SOURCE_DIR BUILD_DIR UIDRIVER_EXE
# Runs in $WINEPREFIX (the test command's prefix) on $DISPLAY.
set -uo pipefail
source_dir=$1 build=$2 uidriver=$3
: "${WINEPREFIX:=$source_dir/build/wineprefix}"
export WINEPREFIX
source "$source_dir/tools/wine-env.sh" # the Wine settings every run shares
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a "$0" "$@"
fi

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect() { # expect WHAT ACTUAL WANTED
    [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}
ui() { wine "$uidriver" "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }

work=$(mktemp -d)
portable_dir="$WINEPREFIX/drive_c/release-portable"
program=
cleanup() {
    if [ -n "$program" ] && kill -0 "$program" 2>/dev/null; then
        wine taskkill /f /im vantrel.exe >/dev/null 2>&1
        wait "$program" 2>/dev/null
    fi
    rm -rf "$work" "$portable_dir"
}
trap cleanup EXIT

# The version as the version resource's source sets it, read here on its own.
version=$(awk '/^#define VANTREL_VERSION_(MAJOR|MINOR|BUILD|REVISION) / { v = v sep $3; sep = "." }
               END { print v }' "$source_dir/src/resources/version.h")
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "FAIL: version '$version'" >&2; exit 1; }
setup="vantrel-setup-$version.exe"
portable="vantrel-$version-portable.zip"
sums="SHA256SUMS-$version.txt"

echo "== the release command, on the tests' build"
out="$work/release"
# The build the tests use is made with the vendor's key, as a release is.
if ! env -u VANTREL_UPDATE_PUBLIC_KEY VANTREL_RELEASE_BUILD="$build" \
        "$source_dir/tools/release.sh" "$out" >"$work/release.log" 2>&1; then
    cat "$work/release.log" >&2
    echo "FAIL: the release command failed" >&2
    exit 1
fi
expect "files written" "$(cd "$out" && ls | tr '\n' ' ')" "$sums $portable $setup "
grep -q "^== Release $version in $out\$" "$work/release.log" || fail "the command's last report"

echo "== the sums"
expect "sums file" "$(cd "$out" && awk '{ print $2 }' "$sums" | sort | tr '\n' ' ')" \
    "$portable $setup "
(cd "$out" && sha256sum --quiet -c "$sums") || fail "a sum does not match its file"
cmp -s "$out/$setup" "$build/setup/$setup" || fail "the setup program is not the one the build made"

echo "== the portable zip"
# Exactly the shipped program folder: no log, session or cache file of a
# program folder that was run.
expected_entries=$(
    {
        echo "Kestrova Vantrel/vantrel.exe"
        echo "Kestrova Vantrel/Updates.ini"
        for lng in "$source_dir"/dist/Languages/*.lng; do
            echo "Kestrova Vantrel/Languages/$(basename "$lng")"
        done
    } | sort)
entries=$(cmake -E tar tf "$out/$portable" | sed 's:/$::' |
    grep -vx 'Kestrova Vantrel' | grep -vx 'Kestrova Vantrel/Languages' | sort)
expect "zip entries" "$(echo "$entries" | tr '\n' ' ')" "$(echo "$expected_entries" | tr '\n' ' ')"
mkdir -p "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$out/$portable") || fail "the zip does not unpack"
folder="$work/unzipped/Kestrova Vantrel"
cmp -s "$folder/vantrel.exe" "$build/program/vantrel.exe" || fail "vantrel.exe is not the one built"
cmp -s "$folder/Updates.ini" "$source_dir/dist/Updates.ini" || fail "Updates.ini is not the shipped one"
for lng in "$source_dir"/dist/Languages/*.lng; do
    cmp -s "$folder/Languages/$(basename "$lng")" "$lng" || fail "$(basename "$lng") differs"
done

# The product version in an executable's fixed version information
# (VS_FIXEDFILEINFO, found by its signature 0xFEEF04BD).
product_version() {
    local at words
    at=$(LC_ALL=C grep -obUaP '\xbd\x04\xef\xfe' "$1" | head -n 1 | cut -d: -f1)
    [ -n "$at" ] || return 1
    words=($(od -An -tu2 -j $((at + 16)) -N 8 "$1"))
    echo "${words[1]}.${words[0]}.${words[3]}.${words[2]}"
}
expect "version of the zip's vantrel.exe" "$(product_version "$folder/vantrel.exe")" "$version"
expect "version of the setup program" "$(product_version "$out/$setup")" "$version"

echo "== the zip's program folder runs where it is unpacked"
rm -rf "$portable_dir"
cp -r "$folder" "$portable_dir"
# Without settings the program asks nothing at its start.
settings='HKLM\Software\Kestrova\Vantrel'
wine reg delete "$settings" /f >/dev/null 2>&1
wine taskkill /f /im vantrel.exe >/dev/null 2>&1
wine "$portable_dir/vantrel.exe" >/dev/null 2>&1 &
program=$!
if ui wait-frame 60 >/dev/null; then
    expect "page" "$(ui page)" 101
    # The texts come from the zip's language files, not the bare keys.
    expect "check-up choice" "$(ui text 1001)" \
        "$(sed -n 's/^rbRun=//p' "$source_dir/dist/Languages/english.lng" | tr -d '\r')"
    ui cancel >/dev/null || fail "Cancel"
    for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$program" 2>/dev/null && fail "the program did not end after Cancel"
else
    fail "the unpacked program showed no wizard"
fi
grep -q "Kestrova Vantrel" "$portable_dir/vantrel_log.txt" 2>/dev/null ||
    fail "no log beside the unpacked program"
wine reg delete "$settings" /f >/dev/null 2>&1

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
