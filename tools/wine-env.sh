# Shared by the run and test commands: Wine settings and a virtual screen.
# Sourced, not run.

export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH="${WINEARCH:-win32}"
# Never ask to install Mono or Gecko.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=}"

# Creates a new, empty prefix at $1 (removing an old one there).
new_wine_prefix() {
    local prefix=$1
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    rm -rf "$prefix" "$prefix-drives"
    mkdir -p "$(dirname "$prefix")"
    WINEPREFIX="$prefix" wineboot -i >/dev/null 2>&1
    add_test_drives "$prefix"
    WINEPREFIX="$prefix" wineserver -w
}

# Drive letters of every type the program tells apart, each a folder beside
# the prefix: D: CD-ROM, E: floppy, F: network, G: a second fixed disk.
# Wine reads the types when its server starts, so the server is stopped here.
# In the 64-bit view: a 64-bit prefix's drive manager reads only that one.
add_test_drives() {
    local prefix=$1 letter type
    for entry in d:cdrom e:floppy f:network g:hd; do
        letter=${entry%%:*}
        type=${entry#*:}
        mkdir -p "$prefix-drives/$letter"
        ln -sfn "$prefix-drives/$letter" "$prefix/dosdevices/$letter:"
        WINEPREFIX="$prefix" wine reg add 'HKLM\Software\Wine\Drives' /v "$letter:" \
            /t REG_SZ /d "$type" /f /reg:64 >/dev/null 2>&1
    done
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    WINEPREFIX="$prefix" wineserver -w
}

# Starts Xvfb on a free display number and exports DISPLAY.
start_virtual_screen() {
    local n
    for n in $(seq 90 130); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
            Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
            VIRTUAL_SCREEN_PID=$!
            export DISPLAY=":$n"
            for _ in $(seq 50); do
                if [ -e "/tmp/.X11-unix/X$n" ]; then
                    start_window_manager
                    return 0
                fi
                sleep 0.1
            done
            echo "Xvfb did not start on :$n" >&2
            return 1
        fi
    done
    echo "no free display number for Xvfb" >&2
    return 1
}

# A small window manager on the virtual screen gives windows a frame, focus
# and activation as on a desktop; without one the screen still works.
start_window_manager() {
    WINDOW_MANAGER_PID=
    if command -v fvwm >/dev/null 2>&1; then
        fvwm -f /dev/null >/dev/null 2>&1 &
        WINDOW_MANAGER_PID=$!
    fi
}

stop_virtual_screen() {
    if [ -n "${WINDOW_MANAGER_PID:-}" ]; then
        kill "$WINDOW_MANAGER_PID" 2>/dev/null || true
        wait "$WINDOW_MANAGER_PID" 2>/dev/null || true
        WINDOW_MANAGER_PID=
    fi
    if [ -n "${VIRTUAL_SCREEN_PID:-}" ]; then
        kill "$VIRTUAL_SCREEN_PID" 2>/dev/null || true
        wait "$VIRTUAL_SCREEN_PID" 2>/dev/null || true
        VIRTUAL_SCREEN_PID=
    fi
}
