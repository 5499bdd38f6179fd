#!/bin/sh
# Runs a test program with the vendor service beside it and exports the
# service's address as VANTREL_TEST_SERVER (Wine passes it on to Windows
# programs). When the machine allows it, service and test run in a network
# namespace of their own with nothing but loopback, so no request of a test can
# reach another address (not even a name server); VANTREL_TEST_ISOLATED=1 says
# so. The test prefix's wineserver is restarted inside the namespace, since it
# is the one that creates Wine's sockets.
#
# usage: with-service.sh SERVICE BLACKLIST COMMAND [ARGUMENTS...]
set -eu
if [ "${VANTREL_IN_NAMESPACE:-}" != 1 ] && unshare -n true 2>/dev/null; then
    export VANTREL_IN_NAMESPACE=1
    exec unshare -n "$0" "$@"
fi

service=$1
blacklist=$2
shift 2
if [ ! -x "$service" ]; then
    echo "with-service.sh: $service is missing; the native build makes it" >&2
    exit 1
fi

if [ "${VANTREL_IN_NAMESPACE:-}" = 1 ]; then
    ip link set lo up
    export VANTREL_TEST_ISOLATED=1
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
fi

work=$(mktemp -d)
"$service" --port 0 --misbehave --blacklist "$blacklist" --rate dsl \
    --latest-version 1.6.0.0 --installer-url http://127.0.0.1/setup.exe \
    >"$work/address" 2>"$work/requests" &
pid=$!
for _ in $(seq 100); do
    grep -q '^listening on ' "$work/address" 2>/dev/null && break
    sleep 0.05
done
VANTREL_TEST_SERVER=$(sed -n 's/^listening on //p' "$work/address")
if [ -z "$VANTREL_TEST_SERVER" ]; then
    echo "with-service.sh: the service did not start" >&2
    cat "$work/requests" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
fi
export VANTREL_TEST_SERVER
echo "vendor service at $VANTREL_TEST_SERVER"

status=0
"$@" || status=$?

kill -TERM "$pid"
wait "$pid" || { echo "with-service.sh: the service did not stop cleanly" >&2; status=1; }
echo "== service requests"
cat "$work/requests"
rm -rf "$work"
if [ "${VANTREL_IN_NAMESPACE:-}" = 1 ]; then
    # The next test starts its own wineserver outside this namespace.
    wineserver -k 2>/dev/null || true
fi
exit $status
