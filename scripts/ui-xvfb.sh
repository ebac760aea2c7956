# Shared by the scripts that run vellum on a virtual X display (sourced, not run):
#   start_xvfb [SCREEN] starts Xvfb on a free display and exports DISPLAY
#   start_vellum BIN    starts vellum, waits for its main window; sets $vellum_pid and $window
#   window_shot OUT     saves a PNG of the main window as it is on the screen
#   stop_all            ends what start_* started (also run on exit)
# Needs Xvfb, xdotool and ImageMagick's import (scripts/setup.sh installs them).

xvfb_pid=""
vellum_pid=""
window=""

stop_all() {
    # Each one was started by us; it ends by TERM, which is no failure of the caller.
    if [ -n "$vellum_pid" ]; then
        kill "$vellum_pid" 2>/dev/null || true
        wait "$vellum_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    if [ -n "${xvfb_runtime:-}" ]; then rm -rf "$xvfb_runtime"; fi
    vellum_pid=""
    xvfb_pid=""
}

start_xvfb() {
    # SCREEN: the screen's size and depth (default 1024x768x24).
    screen=${1:-1024x768x24}
    for tool in Xvfb xdotool import; do
        command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; return 1; }
    done
    # The server picks a free display itself and names it once it takes connections: choosing a
    # number here from the lock files races with a script started beside this one.
    xvfb_display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$xvfb_display_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    i=0
    until [ "$(wc -l <"$xvfb_display_file")" -ge 1 ]; do
        i=$((i + 1))
        if [ "$i" -ge 300 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
            rm -f "$xvfb_display_file"
            echo "Xvfb did not start" >&2
            return 1
        fi
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$xvfb_display_file")"
    rm -f "$xvfb_display_file"
    # Qt wants a private runtime folder.
    xvfb_runtime=$(mktemp -d)
    chmod 700 "$xvfb_runtime"
    export XDG_RUNTIME_DIR="$xvfb_runtime"
}

start_vellum() {
    "$1" &
    vellum_pid=$!
    window=$(xdotool search --sync --onlyvisible --name '^Vellum 3\.0$' | head -n 1)
    [ -n "$window" ] || { echo "vellum's main window did not appear" >&2; return 1; }
}

window_shot() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}
