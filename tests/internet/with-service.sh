#!/bin/sh
# Runs a test program with the vendor service beside it and exports the
# service's address as VANTREL_TEST_SERVER (Wine passes it on to Windows
# programs). When the machine allows it, service and test run in a network
# namespace of their own with nothing but loopback, so no request of a test can
# reach another address (not even a name server); VANTREL_TEST_ISOLATED=1 says
# so. The test prefix's wineserver is restarted inside the namespace, since it
# is the one that creates Wine's sockets.
#
# In the namespace a second, "far" host is set up as well: a namespace of its
# own behind a veth pair, whose echo replies come FAR_DELAY_MS late from
# vantrel-echo-responder (the kernel's own are switched off there), with a
# second service listening in it. Its address is VANTREL_TEST_FAR_SERVER and
# the delay VANTREL_TEST_FAR_DELAY_MS; both are unset when it cannot be made.
#
# usage: with-service.sh SERVICE BLACKLIST COMMAND [ARGUMENTS...]
# (VANTREL_SERVICE_ARGS: further options of the service)
set -eu
FAR_ADDRESS=10.77.0.2
FAR_DELAY_MS=40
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
far_pids=""

# Starts `$@` and waits until it has written a line to $work/$1.out.
start_and_wait() {
    local name=$1
    shift
    "$@" >"$work/$name.out" 2>"$work/$name.err" &
    far_pids="$far_pids $!"
    for _ in $(seq 100); do
        [ -s "$work/$name.out" ] && return 0
        sleep 0.05
    done
    echo "with-service.sh: $name did not start" >&2
    cat "$work/$name.err" >&2
    return 1
}

setup_far_host() {
    local responder
    responder="$(dirname "$service")/vantrel-echo-responder"
    [ -x "$responder" ] || return 1
    # The far host's namespace lives as long as this holder process.
    unshare -n sleep 900 &
    far_holder=$!
    far_pids="$far_pids $far_holder"
    sleep 0.1
    ip link add vtr0 type veth peer name vtr1 || return 1
    ip link set vtr1 netns "$far_holder" || return 1
    ip addr add 10.77.0.1/24 dev vtr0 && ip link set vtr0 up || return 1
    nsenter -t "$far_holder" -n sh -c "ip link set lo up && ip addr add $FAR_ADDRESS/24 dev vtr1 \
        && ip link set vtr1 up && sysctl -q -w net.ipv4.icmp_echo_ignore_all=1" || return 1
    start_and_wait responder nsenter -t "$far_holder" -n "$responder" "$FAR_DELAY_MS" || return 1
    start_and_wait far-service nsenter -t "$far_holder" -n "$service" --host "$FAR_ADDRESS" \
        --port 8080 --blacklist "$blacklist" --rate dsl || return 1
    export VANTREL_TEST_FAR_SERVER="http://$FAR_ADDRESS:8080"
    export VANTREL_TEST_FAR_DELAY_MS=$FAR_DELAY_MS
    echo "far vendor service at $VANTREL_TEST_FAR_SERVER, echo replies after $FAR_DELAY_MS ms"
}

if [ "${VANTREL_IN_NAMESPACE:-}" = 1 ]; then
    setup_far_host || echo "with-service.sh: no far host; the latency tests are skipped" >&2
fi

# VANTREL_SERVICE_ARGS adds options, such as the update tests' answer files.
# shellcheck disable=SC2086
"$service" --port 0 --misbehave --blacklist "$blacklist" --rate dsl \
    ${VANTREL_SERVICE_ARGS:-} >"$work/address" 2>"$work/requests" &
pid=$!
for _ in $(seq 100); do
    grep -q '^listening on ' "$work/address" 2>/dev/null && break
    sleep 0.05
done
VANTREL_TEST_SERVER=$(sed -n 's/^listening on //p' "$work/address")
if [ -z "$VANTREL_TEST_SERVER" ]; then
    echo "with-service.sh: the service did not start" >&2
    cat "$work/requests" >&2
    kill "$pid" $far_pids 2>/dev/null || true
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
for p in $far_pids; do kill -TERM "$p" 2>/dev/null || true; done
for p in $far_pids; do wait "$p" 2>/dev/null || true; done
if [ -s "$work/far-service.err" ]; then
    echo "== far service requests"
    cat "$work/far-service.err"
fi
rm -rf "$work"
if [ "${VANTREL_IN_NAMESPACE:-}" = 1 ]; then
    # The next test starts its own wineserver outside this namespace.
    wineserver -k 2>/dev/null || true
fi
exit $status
