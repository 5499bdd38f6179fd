#!/bin/sh
# Writes the update service's answer for one setup program: its address and
# the vendor's signed statement about it (docs/update-signatures.md). Meant
# for the offline machine that holds the release key; the answer file it
# writes is all that goes to the update server.
# Usage: tools/sign-update.sh --key PRIVATE.pem --setup FILE --version VERSION \
#            --url URL --out ANSWER
set -eu
usage() {
    echo "usage: $0 --key PRIVATE.pem --setup FILE --version A.B.C.D --url URL --out ANSWER" >&2
    exit 2
}
key= setup= version= url= out=
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || usage
    case $1 in
    --key) key=$2 ;;
    --setup) setup=$2 ;;
    --version) version=$2 ;;
    --url) url=$2 ;;
    --out) out=$2 ;;
    *) usage ;;
    esac
    shift 2
done
[ -n "$key" ] && [ -n "$setup" ] && [ -n "$version" ] && [ -n "$url" ] && [ -n "$out" ] || usage

fail() { echo "sign-update.sh: $*" >&2; exit 1; }
[ -f "$setup" ] || fail "no setup program $setup"
# Four decimal fields without leading zeros, each at most 65535: the program
# compares the version it runs with exactly this text.
field='(0|[1-9][0-9]{0,4})'
echo "$version" | grep -Eqx "$field\.$field\.$field\.$field" || fail "version $version is not A.B.C.D"
for f in $(echo "$version" | tr . ' '); do
    [ "$f" -le 65535 ] || fail "version field $f is larger than 65535"
done
case $url in
http://*) ;;
*) fail "the address must start with http:// (the program fetches nothing else)" ;;
esac
case $url in
*[[:space:]]*) fail "the address must not hold blanks" ;;
esac
bits=$(openssl pkey -in "$key" -noout -text 2>/dev/null | sed -n 's/^Private-Key: (\([0-9]*\) bit.*/\1/p')
[ -n "$bits" ] || fail "$key holds no private key"
openssl pkey -in "$key" -noout -text 2>/dev/null | grep -q '^modulus:' || fail "$key is not an RSA key"
[ "$bits" -ge 2048 ] || fail "$key has $bits bits; at least 2048 are needed"

size=$(wc -c <"$setup" | tr -d ' ')
[ "$size" -gt 0 ] || fail "$setup is empty"
sha256=$(sha256sum "$setup" | cut -d' ' -f1)
sha1=$(sha1sum "$setup" | cut -d' ' -f1)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The statement both signatures cover, byte for byte.
printf 'product=vantrel\nversion=%s\nsize=%s\nsha256=%s\nsha1=%s\n' \
    "$version" "$size" "$sha256" "$sha1" >"$work/statement"
hex() { od -An -v -tx1 | tr -d ' \n'; }
signature256=$(openssl dgst -sha256 -sign "$key" "$work/statement" | hex)
signature1=$(openssl dgst -sha1 -sign "$key" "$work/statement" | hex)
[ -n "$signature256" ] && [ -n "$signature1" ] || fail "signing failed"

printf '%s product=vantrel version=%s size=%s sha256=%s sha1=%s rsa-sha256=%s rsa-sha1=%s\r\n' \
    "$url" "$version" "$size" "$sha256" "$sha1" "$signature256" "$signature1" >"$work/answer"
mv "$work/answer" "$out"
echo "$out: version $version, $size bytes, SHA-256 $sha256"
