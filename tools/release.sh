#!/usr/bin/env bash
# Builds a release of Kestrova Vantrel into release/VERSION/ (or --out DIR):
#   vantrel-setup-VERSION.exe     the setup program (NSIS)
#   vantrel-VERSION-portable.zip  the program folder, to run without installing
#   SHA256SUMS-VERSION.txt        the SHA-256 sums of both
# VERSION comes from src/resources/version.h, the one place it is set. The
# same sources, key and address give the same bytes, wherever they are built
# (no time stamps or build folders in the files), so anyone can check that a
# published setup was built from the published source.
#
# Usage: tools/release.sh --update-url URL --public-key FILE [--out DIR]
#   --update-url  the update service the released program asks ("Updates.ini"):
#                 an http:// or https:// address on a public host name
#   --public-key  the vendor's release key (RSA public key, PEM) that update
#                 statements must be signed with (docs/update-signatures.md);
#                 never the placeholder in src/update/vendor_public_key.pem
# Nothing is built without both. The private key never comes here: updates
# are signed on the offline machine with tools/sign-update.sh.
#
# It builds in build/release (VANTREL_BUILD sets another folder than build);
# VANTREL_RELEASE_BUILD names the build folder itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() {
    echo "usage: tools/release.sh --update-url URL --public-key FILE [--out DIR]" >&2
    exit 2
}
refuse() { echo "release.sh: $*; nothing was built" >&2; exit 1; }

url= key= out=
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || usage
    case $1 in
    --update-url) url=$2 ;;
    --public-key) key=$2 ;;
    --out) out=$2 ;;
    *) usage ;;
    esac
    shift 2
done
[ -n "$url" ] && [ -n "$key" ] || usage

# The address: every installed copy will ask it for as long as it runs, so it
# must be a public one, not a test service or a machine of the vendor's own
# network.
[[ "$url" =~ ^https?://([^/:?#]+|\[[^]]*\])(:[0-9]+)?(/[^[:space:]]*)?$ ]] ||
    refuse "the update address must be http://HOST[:PORT]/PATH without blanks, not '$url'"
host=$(echo "${BASH_REMATCH[1]}" | tr 'A-Z' 'a-z')
host=${host%.}
private_host() {
    local h=$1 a b
    case $h in
    localhost | *.localhost | \[*) return 0 ;; # loopback names; IPv6 literals
    *.local | *.lan | *.internal | *.home.arpa) return 0 ;;
    esac
    # A name without a dot is one of a local network.
    [[ "$h" == *.* ]] || return 0
    if [[ "$h" =~ ^([0-9]+)\.([0-9]+)\.[0-9]+\.[0-9]+$ ]]; then
        a=${BASH_REMATCH[1]} b=${BASH_REMATCH[2]}
        ((a == 127 || a == 10 || a == 0)) && return 0
        ((a == 172 && b >= 16 && b <= 31)) && return 0
        ((a == 192 && b == 168)) && return 0
        ((a == 169 && b == 254)) && return 0 # link-local
        ((a == 100 && b >= 64 && b <= 127)) && return 0 # carrier-grade NAT
    fi
    return 1
}
if private_host "$host"; then
    refuse "the update address $url is on a loopback or private-network host ($host)"
fi

# The key: a public RSA key of at least 2048 bits, and not the placeholder
# whose private half nobody has.
[ -f "$key" ] || refuse "no key file $key"
der=$(openssl pkey -pubin -in "$key" -outform DER 2>/dev/null | od -An -v -tx1 | tr -d ' \n') ||
    true
[ -n "$der" ] || refuse "$key holds no public key (PEM); a private key never goes to a build"
bits=$(openssl pkey -pubin -in "$key" -noout -text 2>/dev/null |
    sed -n 's/^\(RSA \)\{0,1\}Public-Key: (\([0-9]*\) bit.*/\2/p')
[ -n "$bits" ] && openssl rsa -pubin -in "$key" -noout 2>/dev/null ||
    refuse "$key is not an RSA key"
[ "$bits" -ge 2048 ] || refuse "$key has $bits bits; at least 2048 are needed"
placeholder=$(openssl pkey -pubin -in "$root/src/update/vendor_public_key.pem" -outform DER |
    od -An -v -tx1 | tr -d ' \n')
[ "$der" != "$placeholder" ] ||
    refuse "$key is the placeholder key, whose private half was never kept: no update could ever be signed for this release"
key=$(cd "$(dirname "$key")" && pwd)/$(basename "$key")

"$root/tools/install-deps.sh"
build="${VANTREL_RELEASE_BUILD:-${VANTREL_BUILD:-build}/release}"

field() { sed -n "s/^#define VANTREL_VERSION_$1 *\([0-9]*\).*/\1/p" src/resources/version.h; }
version="$(field MAJOR).$(field MINOR).$(field BUILD).$(field REVISION)"
out="${out:-$root/release/$version}"

echo "== Building release $version"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
      -DVANTREL_UPDATE_PUBLIC_KEY="$key" -DVANTREL_UPDATE_URL="$url" >/dev/null
cmake --build "$build" -j"$(nproc)" --target setup

mkdir -p "$out"
setup="vantrel-setup-$version.exe"
portable="vantrel-$version-portable.zip"
cp "$build/setup/$setup" "$out/$setup"

# Only what ships: a program folder that was run holds logs and sessions too.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/Kestrova Vantrel/Languages"
cp "$build/program/vantrel.exe" "$build/program/Updates.ini" "$stage/Kestrova Vantrel/"
cp "$root"/dist/Languages/*.lng "$stage/Kestrova Vantrel/Languages/"
rm -f "$out/$portable"
# No file times, owners or folder order in it: the same sources give the same zip.
python3 "$root/tools/deterministic-zip.py" "$out/$portable" "$stage/Kestrova Vantrel"

(cd "$out" && sha256sum "$setup" "$portable" >"SHA256SUMS-$version.txt")
echo "== Release $version in $out"
cat "$out/SHA256SUMS-$version.txt"
echo "Update address: $url"
echo "Update key: $key"
echo "  (SHA-256 of its DER form: $(openssl pkey -pubin -in "$key" -outform DER | sha256sum | cut -d' ' -f1))"
