#!/usr/bin/env bash
# Builds a release of Kestrova Vantrel into release/VERSION/:
#   vantrel-setup-VERSION.exe     the setup program (NSIS)
#   vantrel-VERSION-portable.zip  the program folder, to run without installing
#   SHA256SUMS-VERSION.txt        the SHA-256 sums of both
# VERSION comes from src/resources/version.h, the one place it is set. The
# program trusts update installers signed with the key in
# src/update/vendor_public_key.pem, or the public key named by
# VANTREL_UPDATE_PUBLIC_KEY (see docs/update-signatures.md).
# Usage: tools/release.sh [output folder]
# It builds in build/release (VANTREL_BUILD sets another folder than build);
# VANTREL_RELEASE_BUILD names the build folder itself, for instance one that
# is already built with the same options (the tests use theirs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/tools/install-deps.sh"
build="${VANTREL_RELEASE_BUILD:-${VANTREL_BUILD:-build}/release}"
key="${VANTREL_UPDATE_PUBLIC_KEY:-$root/src/update/vendor_public_key.pem}"

field() { sed -n "s/^#define VANTREL_VERSION_$1 *\([0-9]*\).*/\1/p" src/resources/version.h; }
version="$(field MAJOR).$(field MINOR).$(field BUILD).$(field REVISION)"
out="${1:-$root/release/$version}"

echo "== Building release $version"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
      -DVANTREL_UPDATE_PUBLIC_KEY="$key" >/dev/null
cmake --build "$build" -j"$(nproc)" --target setup

mkdir -p "$out"
setup="vantrel-setup-$version.exe"
portable="vantrel-$version-portable.zip"
cp "$build/setup/$setup" "$out/$setup"

# Only what ships: a program folder that was run holds logs and sessions too.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/Kestrova Vantrel/Languages"
cp "$build/program/vantrel.exe" "$root/dist/Updates.ini" "$stage/Kestrova Vantrel/"
cp "$root"/dist/Languages/*.lng "$stage/Kestrova Vantrel/Languages/"
rm -f "$out/$portable"
(cd "$stage" && cmake -E tar cf "$out/$portable" --format=zip "Kestrova Vantrel")

(cd "$out" && sha256sum "$setup" "$portable" >"SHA256SUMS-$version.txt")
echo "== Release $version in $out"
cat "$out/SHA256SUMS-$version.txt"
echo "Update key: $key"
echo "  (SHA-256 of its DER form: $(openssl pkey -pubin -in "$key" -outform DER | sha256sum | cut -d' ' -f1))"
