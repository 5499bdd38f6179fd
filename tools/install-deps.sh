#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12, and nothing
# that is already there. Safe to run every time: it is quick when all is present.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

have_cmd cmake                         || need+=(cmake)
have_cmd make                          || need+=(make)
have_cmd g++                           || need+=(g++)
have_cmd clang++                       || need+=(clang)
have_pkg libclang-rt-14-dev            || need+=(libclang-rt-14-dev)
have_cmd i686-w64-mingw32-g++-posix    || need+=(g++-mingw-w64-i686)
have_cmd i686-w64-mingw32-windres      || need+=(binutils-mingw-w64-i686)
[ -d /usr/src/googletest ]             || need+=(googletest)
have_cmd Xvfb                          || need+=(xvfb)
have_cmd xauth                         || need+=(xauth)
have_cmd xwininfo                      || need+=(x11-utils)
have_cmd fvwm                          || need+=(fvwm)
have_pkg imagemagick                   || need+=(imagemagick)
have_pkg libcpp-httplib-dev            || need+=(libcpp-httplib-dev)
have_pkg libssl-dev                    || need+=(libssl-dev)
have_cmd openssl                       || need+=(openssl)
have_cmd makensis                      || need+=(nsis)
have_cmd wine                          || need+=(wine)
have_pkg wine32:i386                   || need+=(wine32:i386)
have_pkg wine64                        || need+=(wine64)

if [ ${#need[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi

echo "Installing: ${need[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
