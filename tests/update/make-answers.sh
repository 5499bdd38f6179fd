#!/bin/sh
# Makes the update tests' files in FOLDER, which the vendor service serves at
# /update/ (VANTREL_SERVICE_ARGS), then runs the test command. The answers are
# made as a vendor makes them, with tools/sign-update.sh and the test key,
# once the service's address is known; the service itself holds no key.
# usage: make-answers.sh SIGNING_KEY SETUP_EXE FOLDER COMMAND [ARGUMENTS...]
set -eu
key=$1 setup=$2 folder=$3
shift 3
root=$(cd "$(dirname "$0")/../.." && pwd)
: "${VANTREL_TEST_SERVER:?run through with-service.sh}"
url="$VANTREL_TEST_SERVER/update"
sign() { "$root/tools/sign-update.sh" "$@" >/dev/null; }

rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
# One byte of a copy changed: the same size, another hash.
changed() { # changed FROM TO
    cp "$1" "$2"
    local at byte
    at=$(( $(wc -c <"$1") / 2 ))
    byte=$(od -An -tu1 -j "$at" -N 1 "$1" | tr -d ' ')
    printf "\\$(printf %03o $(( (byte + 1) % 256 )))" | dd of="$2" bs=1 seek="$at" conv=notrunc status=none
}

for size in 2999 3000 300000; do
    head -c "$size" /dev/urandom >"gen-$size.exe"
done
cat gen-3000.exe >gen-3001.exe
printf 'x' >>gen-3001.exe
changed gen-3000.exe tampered-3000.exe
head -c 150000 gen-300000.exe >cut-300000.exe
cp "$setup" setup.exe
changed setup.exe setup-tampered.exe
openssl genrsa -out other-key.pem 2048 2>/dev/null

sign --key "$key" --setup setup.exe --version 1.6.0.0 --url "$url/setup.exe" --out check.txt
sign --key "$key" --setup setup.exe --version 1.6.0.0 --url "$url/setup-tampered.exe" \
    --out setup-tampered.txt
sign --key other-key.pem --setup setup.exe --version 1.6.0.0 --url "$url/setup.exe" \
    --out setup-other-key.txt
for size in 2999 3000 300000; do
    sign --key "$key" --setup "gen-$size.exe" --version 1.6.0.0 --url "$url/gen-$size.exe" \
        --out "size-$size.txt"
done
# Words after the manifest that the program does not know are ignored.
sed -i 's/\r$/ and a few more words\r/' size-3000.txt
sign --key "$key" --setup gen-3000.exe --version 1.5.0.0 --url "$url/gen-3000.exe" --out older.txt
sign --key "$key" --setup gen-3000.exe --version 1.5.10.0 --url "$url/gen-3000.exe" --out same.txt
sign --key "$key" --setup gen-3000.exe --version 1.6.0.0 --url "$url/tampered-3000.exe" \
    --out tampered.txt
sign --key "$key" --setup gen-3000.exe --version 1.6.0.0 --url "$url/gen-3001.exe" --out longer.txt
sign --key "$key" --setup gen-300000.exe --version 1.6.0.0 --url "$url/cut-300000.exe" \
    --out cut.txt
sign --key other-key.pem --setup gen-3000.exe --version 1.6.0.0 --url "$url/gen-3000.exe" \
    --out other-key.txt
printf '%s\r\n' "$url/gen-3000.exe" >unsigned.txt
# Only one of the two signatures holds: the other is one of another statement.
word() { sed -n "s/.* $1=\([0-9a-f]*\).*/\1/p" "$2"; }
sed "s/rsa-sha1=[0-9a-f]*/rsa-sha1=$(word rsa-sha1 older.txt)/" size-3000.txt >sha256-only.txt
sed "s/rsa-sha256=[0-9a-f]*/rsa-sha256=$(word rsa-sha256 older.txt)/" size-3000.txt >sha1-only.txt
sed 's/rsa-sha256=[0-9a-f]*/rsa-sha256=12345xyz/' size-3000.txt >bad-signature.txt
# A statement the vendor's key signed for another product.
hex() { od -An -v -tx1 | tr -d ' \n'; }
sums="size=3000 sha256=$(sha256sum gen-3000.exe | cut -d' ' -f1) sha1=$(sha1sum gen-3000.exe | cut -d' ' -f1)"
printf 'product=other\nversion=1.6.0.0\n%s\n' "$(echo "$sums" | tr ' ' '\n')" >other.statement
printf '%s product=other version=1.6.0.0 %s rsa-sha256=%s rsa-sha1=%s\r\n' "$url/gen-3000.exe" \
    "$sums" "$(openssl dgst -sha256 -sign "$key" other.statement | hex)" \
    "$(openssl dgst -sha1 -sign "$key" other.statement | hex)" >other-product.txt
rm other-key.pem other.statement

cd - >/dev/null
exec "$@"
