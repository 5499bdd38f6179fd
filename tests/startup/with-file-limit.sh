#!/bin/sh
# Runs a Wine test program whose files cannot grow past BYTES, as on a disk
# that fills up while it writes: a write beyond that fails (SIGXFSZ is
# ignored, so the write returns an error instead of ending the process). The
# prefix's wineserver is started first, without the limit: it keeps the
# registry. VANTREL_FILE_SIZE_LIMIT tells the test the limit is in force.
# usage: with-file-limit.sh BYTES COMMAND [ARGUMENTS...]
set -eu
bytes=$1
shift
: "${WINEPREFIX:?the test prefix}"
# (An already running one, started without the limit, does as well.)
wineserver -p5 2>/dev/null || true
trap '' XFSZ
# In 512-byte blocks.
ulimit -f $((bytes / 512))
export VANTREL_FILE_SIZE_LIMIT="$bytes"
exec "$@"
