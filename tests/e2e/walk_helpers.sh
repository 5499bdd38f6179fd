# The shell helpers both walks share: the UI driver, starting and stopping
# the real program, and reading a registry value as `reg query` shows it.
# Sourced after the walk has set `uidriver`, `install` and `failures`, and
# defined `fail`.

ui() { wine "$uidriver" "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
expect() { # expect WHAT ACTUAL WANTED
    [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}
start_program() {
    wine "$install/vantrel.exe" >/dev/null 2>&1 &
    program=$!
}
stop_program() {
    if [ -n "$program" ] && kill -0 "$program" 2>/dev/null; then
        wine taskkill /f /im vantrel.exe >/dev/null 2>&1
        wait "$program" 2>/dev/null
    fi
    program=
}
wait_exit() { # for at most 20 seconds
    for _ in $(seq 100); do
        kill -0 "$program" 2>/dev/null || { wait "$program"; program=; return 0; }
        sleep 0.2
    done
    return 1
}
setting_of() { # KEY NAME: the value's data as `reg query` shows it; fails when absent
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        awk -v name="$2" '$1 == name { sub(/^ *[^ ]+ +[^ ]+ +/, ""); print; found = 1 }
                          END { if (!found) exit 1 }'
}
# Waits at most SECONDS for COMMAND... to print WANTED, then judges as
# `expect` does: for what the program writes in its own time.
expect_soon() { # WHAT SECONDS WANTED COMMAND...
    local what=$1 seconds=$2 wanted=$3 actual=
    shift 3
    for _ in $(seq $((seconds * 5))); do
        actual=$("$@")
        [ "$actual" = "$wanted" ] && return 0
        sleep 0.2
    done
    fail "$what: got '$actual', expected '$wanted' (after ${seconds} s)"
}
# The results page's report, once it holds LINE (it is written into its box
# a part at a time), or as it is after 10 seconds.
report_holding() { # LINE
    local report=
    for _ in $(seq 50); do
        report=$(ui text 1020)
        printf '%s\n' "$report" | grep -qF "$1" && break
        sleep 0.2
    done
    printf '%s\n' "$report"
}
