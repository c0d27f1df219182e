# What the real-window tests share: the tools they need, an X server (Xvfb) with a window
# manager (openbox) on a free display, clean-up, and reporting. Sourced by each test script,
# which sets `booth` first.

# Skipped where a tool is missing, but never in CI, whose install step brings them all.
require_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            [ "${CI:-}" = "true" ] && { echo "e2e: $tool is not installed"; exit 1; }
            echo "e2e: $tool is not installed; skipped"
            exit 77
        fi
    done
}

# The booth runs on the X server, whatever platform the caller's tests use.
export QT_QPA_PLATFORM=xcb
# No session bus: the booth keeps the screen awake through the X server alone, and a desktop
# running these tests is left alone.
export DBUS_SESSION_BUS_ADDRESS=disabled:
work=$(mktemp -d)
# The booth's settings, control token and record of plays in the test's own folder: none of the
# user's are read, and nothing is left in the user's home.
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
passed=0
failed=0
xvfb_pid=""
openbox_pid=""
booth_pid=""

cleanup() {
    [ -n "$booth_pid" ] && kill "$booth_pid" 2>/dev/null
    [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

pass() { echo "PASS $*"; passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
now_ms() { date +%s%3N; }

# An X server on a free display (extra Xvfb arguments may follow), and the window manager on it.
# A server that ends before its window manager could connect (a display whose stale lock names a
# live process, say) is started again, up to three times, and each failure is shown.
start_x() {
    local attempt
    for attempt in 1 2 3; do
        try_start_x "$@" && return 0
        echo "e2e: the X server or its window manager did not start (try $attempt of 3)"
        cat "$work/xvfb.log" "$work/openbox.log"
        [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null
        [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
        openbox_pid="" xvfb_pid=""
    done
    exit 1
}

try_start_x() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp "$@" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    wait_until 30 eval 'test -s "$work/display" || ! kill -0 "$xvfb_pid" 2>/dev/null'
    test -s "$work/display" || return 1
    export DISPLAY=":$(head -1 "$work/display")"
    start_window_manager
    # Running once it names itself on the root window; given up on as soon as either has ended.
    wait_until 30 eval 'wm_named || ! kill -0 "$openbox_pid" 2>/dev/null || ! kill -0 "$xvfb_pid" 2>/dev/null'
    wm_named
}

# True once the window manager has named itself on the root window.
wm_named() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

# SECONDS (whole or decimal) in milliseconds.
in_ms() { awk -v s="$1" 'BEGIN { printf "%d", s * 1000 }'; }

# A wait's deadline bounds a fault, never the machine's speed: however short the caller's, a wait
# lasts this long at least before it gives up (and returns as soon as what it waits for came).
wait_floor_seconds=30

# Polls a command every 0.1 s until it succeeds: wait_until SECONDS COMMAND...; false when it
# never did within SECONDS (wait_floor_seconds at least).
wait_until() {
    local seconds=$1
    awk -v s="$seconds" -v f="$wait_floor_seconds" 'BEGIN { exit !(s < f) }' && seconds=$wait_floor_seconds
    local deadline=$(($(now_ms) + $(in_ms "$seconds")))
    shift
    until "$@"; do
        [ "$(now_ms)" -gt "$deadline" ] && return 1
        sleep 0.1
    done
}

# Checks a command every 0.2 s for SECONDS: true when it held at every check.
holds_for() {
    local deadline=$(($(now_ms) + $(in_ms "$1")))
    shift
    while [ "$(now_ms)" -le "$deadline" ]; do
        "$@" || return 1
        sleep 0.2
    done
}

# Takes the window manager away (a bare X server, as a kiosk session without one), or brings it.
stop_window_manager() {
    [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null && wait "$openbox_pid" 2>/dev/null
    openbox_pid=""
}
start_window_manager() {
    openbox >"$work/openbox.log" 2>&1 &
    openbox_pid=$!
}

# Waits for a visible window whose title matches (1200 tries, a minute or more); prints its id.
wait_window() {
    local pattern=$1 tries=${2:-1200} id
    for _ in $(seq "$tries"); do
        id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    return 1
}

# The client size of window $win: "WIDTH HEIGHT".
client_size() { xwininfo -id "$win" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}'; }

# Waits (10 s at most) until the size of window $win has stood still for half a second.
wait_still() {
    local before now end=$(($(now_ms) + 10000))
    before=$(client_size)
    while [ "$(now_ms)" -lt "$end" ]; do
        sleep 0.5
        now=$(client_size)
        [ "$now" = "$before" ] && return 0
        before=$now
    done
    return 1
}

# Waits until the window manager has maximised window $win (or made it full screen) and its
# size has then stood still (10 s at most for each); false when it never did.
wait_settled() {
    wait_until 10 eval 'xprop -id "$win" _NET_WM_STATE 2>/dev/null | grep -qE "MAXIMIZED_HORZ|FULLSCREEN"' && wait_still
}

# The share of pixels that are not white (or near it) in a rectangle of window $win.
ink() {
    import -window "$win" "$work/shot.png" 2>/dev/null
    convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -colorspace Gray -threshold 90% \
        -format "%[fx:1-mean]" info:
}
has_ink() { awk -v v="$(ink "$@")" 'BEGIN { exit !(v > 0.01) }'; }

finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
