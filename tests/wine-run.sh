#!/bin/sh
# Runs a cross-built test program under Wine, in the test prefix and never in
# ~/.wine. The test command creates a fresh prefix before each run; run alone,
# this script creates one when it is missing.
here=$(cd "$(dirname "$0")/.." && pwd)
: "${WINEPREFIX:=$here/build/wineprefix}"
: "${WINEDEBUG:=-all}"
: "${WINEARCH:=win32}"
# No Mono or Gecko prompts in test runs.
: "${WINEDLLOVERRIDES:=mscoree=;mshtml=}"
export WINEPREFIX WINEDEBUG WINEARCH WINEDLLOVERRIDES
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # With the drive letters of every type, as in the test command's prefix.
    . "$here/tools/wine-env.sh"
    new_wine_prefix "$WINEPREFIX"
fi
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a wine "$@"
fi
exec wine "$@"
