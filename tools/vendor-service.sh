# Sourced by the run command: the vendor service for the demo, on loopback
# port 8080 (the address "Updates.ini" names), with the demo blacklist.

# Builds the service (native build in $1/native), starts it and points the
# program in $WINEPREFIX at it.
start_vendor_service() {
    local build=$1 root
    root=$(pwd)
    CC=clang CXX=clang++ cmake -S . -B "$build/native" -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build "$build/native" -j"$(nproc)" --target vantrel-service >/dev/null
    VENDOR_SERVICE_LOG="$root/$build/vendor-service.log"
    "$build/native/service/vantrel-service" --port 8080 --rate dsl \
        --blacklist "$root/service/demo/startup.txt" \
        >"$VENDOR_SERVICE_LOG.address" 2>"$VENDOR_SERVICE_LOG" &
    VENDOR_SERVICE_PID=$!
    for _ in $(seq 100); do
        grep -q '^listening on ' "$VENDOR_SERVICE_LOG.address" 2>/dev/null && break
        sleep 0.05
    done
    if ! grep -q '^listening on ' "$VENDOR_SERVICE_LOG.address" 2>/dev/null; then
        echo "The vendor service did not start (is port 8080 taken?); see $VENDOR_SERVICE_LOG"
        VENDOR_SERVICE_PID=
        return 0
    fi
    echo "Vendor service at http://127.0.0.1:8080 (requests in $VENDOR_SERVICE_LOG)"
    wine reg add 'HKLM\Software\Kestrova\Vantrel' /v VendorServer /t REG_SZ \
        /d http://127.0.0.1:8080 /f >/dev/null 2>&1
}

stop_vendor_service() {
    if [ -n "${VENDOR_SERVICE_PID:-}" ]; then
        kill -TERM "$VENDOR_SERVICE_PID" 2>/dev/null || true
        wait "$VENDOR_SERVICE_PID" 2>/dev/null || true
        VENDOR_SERVICE_PID=
    fi
}
