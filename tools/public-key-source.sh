#!/bin/sh
# Turns an RSA public key (PEM) into the C++ source of the key the program
# checks update installers with: a CryptoAPI PUBLICKEYBLOB (BLOBHEADER,
# RSAPUBKEY, then the modulus least significant byte first).
# usage: public-key-source.sh PUBLIC.pem OUT.cpp
set -eu
pem=$1
out=$2
modulus=$(openssl rsa -pubin -in "$pem" -noout -modulus | sed 's/^Modulus=//')
exponent=$(openssl rsa -pubin -in "$pem" -noout -text | sed -n 's/^Exponent: \([0-9]*\).*/\1/p')
[ -n "$modulus" ] && [ -n "$exponent" ] || { echo "$pem: no RSA public key" >&2; exit 1; }
bits=$(( ${#modulus} * 4 ))
# Little-endian 32-bit fields as hexadecimal byte pairs.
le32() { printf '%08x' "$1" | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/'; }
# PUBLICKEYBLOB version 2, CALG_RSA_SIGN; "RSA1"; bit length; exponent.
header="0602000000240000""52534131$(le32 $bits)$(le32 $exponent)"
reversed=$(printf '%s' "$modulus" | fold -w2 | tac | tr -d '\n')
{
    echo "// Generated from $(basename "$pem") by tools/public-key-source.sh; do not edit."
    echo '#include "update/update_signature.h"'
    echo ''
    echo 'const unsigned char UpdatePublicKey[] = {'
    printf '%s%s' "$header" "$reversed" | tr 'A-F' 'a-f' | fold -w24 | sed 's/\(..\)/0x\1, /g; s/^/    /; s/ $//'; echo
    echo '};'
    echo 'const unsigned UpdatePublicKeySize = sizeof UpdatePublicKey;'
} >"$out.tmp"
mv "$out.tmp" "$out"
