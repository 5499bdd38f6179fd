#!/usr/bin/env bash
# The release command: what it refuses to build (a loopback or private
# update address, the placeholder key, a missing option), and, built in a
# folder of its own with the tests' key, what it writes, the names it gives,
# the sums it records, the key and address it carries, that a second release
# from a copy of the sources in another folder is byte for byte the same,
# what the portable zip holds, and that the zip's program folder starts under
# Wine with its texts.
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

echo "== the release command refuses what no release may carry, and builds nothing"
test_key="$build/test-keys/update-public.pem"
refusal_build="$work/refused-build"
refusal_out="$work/refused-out"
openssl genrsa -out "$work/private.pem" 2048 2>/dev/null
refusals=(
    "usage:|"
    "usage:|--update-url http://updates.example.com/check.asp"
    "usage:|--public-key $test_key"
    "loopback or private-network host (127.0.0.1)|--update-url http://127.0.0.1:8080/update/check.asp --public-key $test_key"
    "loopback or private-network host (localhost)|--update-url http://localhost/check.asp --public-key $test_key"
    "loopback or private-network host (10.1.2.3)|--update-url http://10.1.2.3/check.asp --public-key $test_key"
    "loopback or private-network host (172.16.0.9)|--update-url http://172.16.0.9/check.asp --public-key $test_key"
    "loopback or private-network host (192.168.1.20)|--update-url http://192.168.1.20:8080/check.asp --public-key $test_key"
    "loopback or private-network host ([::1])|--update-url http://[::1]/check.asp --public-key $test_key"
    "must be http://|--update-url ftp://updates.example.com/check.asp --public-key $test_key"
    "is the placeholder key|--update-url http://updates.example.com/check.asp --public-key $source_dir/src/update/vendor_public_key.pem"
    "holds no public key|--update-url http://updates.example.com/check.asp --public-key $work/private.pem"
)
for refusal in "${refusals[@]}"; do
    message=${refusal%%|*}
    # shellcheck disable=SC2086
    set -- ${refusal#*|}
    if VANTREL_RELEASE_BUILD="$refusal_build" "$source_dir/tools/release.sh" "$@" \
            --out "$refusal_out" >"$work/refused.log" 2>&1; then
        fail "release.sh $* succeeded"
    fi
    grep -qF -- "$message" "$work/refused.log" || fail "release.sh $*: no '$message' in: $(cat "$work/refused.log")"
    [ ! -e "$refusal_build" ] && [ ! -e "$refusal_out" ] || fail "release.sh $*: something was built"
done

echo "== the signing command refuses what the program could not check"
printf 'MZ a setup program' >"$work/setup.exe"
openssl genrsa -out "$work/small.pem" 1024 2>/dev/null
signing=(
    "is not A.B.C.D|--version 1.06.0.0"
    "is not A.B.C.D|--version 1.6.0"
    "larger than 65535|--version 1.70000.0.0"
    "must start with http://|--url ftp://updates.example.com/setup.exe"
    "at least 2048|--key $work/small.pem"
    "holds no private key|--key $test_key"
    "no setup program|--setup $work/missing.exe"
)
for refusal in "${signing[@]}"; do
    message=${refusal%%|*}
    # shellcheck disable=SC2086
    set -- --key "$work/private.pem" --setup "$work/setup.exe" --version 1.6.0.0 \
        --url http://updates.example.com/setup.exe ${refusal#*|}
    rm -f "$work/answer.txt"
    if "$source_dir/tools/sign-update.sh" "$@" --out "$work/answer.txt" >"$work/signed.log" 2>&1; then
        fail "sign-update.sh $* succeeded"
    fi
    grep -qF -- "$message" "$work/signed.log" || fail "sign-update.sh $*: no '$message' in: $(cat "$work/signed.log")"
    [ ! -e "$work/answer.txt" ] || fail "sign-update.sh $*: an answer was written"
done

echo "== the release command, with the tests' key and a public address"
# A build folder of its own, kept between runs: the release trusts another key
# than the tests' program.
release_build="$build/release-check"
update_url="http://updates.example.com/vantrel/check.asp"
out="$work/release"
if ! VANTREL_RELEASE_BUILD="$release_build" "$source_dir/tools/release.sh" \
        --update-url "$update_url" --public-key "$test_key" --out "$out" >"$work/release.log" 2>&1; then
    cat "$work/release.log" >&2
    echo "FAIL: the release command failed" >&2
    exit 1
fi
expect "files written" "$(cd "$out" && ls | tr '\n' ' ')" "$sums $portable $setup "
grep -q "^== Release $version in $out\$" "$work/release.log" || fail "the command's last report"
sh "$source_dir/tools/public-key-source.sh" "$test_key" "$work/key.cpp"
cmp -s "$work/key.cpp" "$release_build/generated/vantrel_vendor_key.cpp" ||
    fail "the release does not trust the key it was given"

echo "== a second release, from a copy of the sources in another folder, is the same"
# The tracked files, with their times, so that the copy's own build folder
# (kept between runs) builds only what changed.
clone="$build/release-clone"
rm -rf "$clone/source"
mkdir -p "$clone/source"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z | tar --null -T - -cf -) | tar -C "$clone/source" -xf -
else
    (cd "$source_dir" && tar --exclude='./build*' --exclude=./release -cf - .) | tar -C "$clone/source" -xf -
fi
if ! VANTREL_RELEASE_BUILD="$clone/build" "$clone/source/tools/release.sh" \
        --update-url "$update_url" --public-key "$test_key" --out "$work/release-2" \
        >"$work/release-2.log" 2>&1; then
    cat "$work/release-2.log" >&2
    fail "the second release command failed"
fi
for file in "$setup" "$portable" "$sums"; do
    cmp "$out/$file" "$work/release-2/$file" || fail "$file differs between the two builds"
done

echo "== the sums"
expect "sums file" "$(cd "$out" && awk '{ print $2 }' "$sums" | sort | tr '\n' ' ')" \
    "$portable $setup "
(cd "$out" && sha256sum --quiet -c "$sums") || fail "a sum does not match its file"
cmp -s "$out/$setup" "$release_build/setup/$setup" || fail "the setup program is not the one the build made"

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
cmp -s "$folder/vantrel.exe" "$release_build/program/vantrel.exe" || fail "vantrel.exe is not the one built"
# The program asks the address the release was given: the first word of
# its Updates.ini after the comment line.
expect "update address" "$(grep -v '^;' "$folder/Updates.ini" | tr -d '\r' | awk 'NF { print $1; exit }')" \
    "$update_url"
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
