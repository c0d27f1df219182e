# What the tests under Wayland compositors share, after lib.sh: the compositors' user (cage
# refuses to run as root: as root they run as the user `boothtest`, made when missing), a fresh
# runtime folder each, cage and weston headless with the booth in them, and their clean-up.
# The booth runs through a wrapper that records its process id in $work/pid and its exit code
# in $work/code (cage does not pass its child's on); its log is $work/booth.log.

unset DISPLAY WAYLAND_DISPLAY
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    id boothtest >/dev/null 2>&1 || useradd --create-home --shell /usr/sbin/nologin boothtest
    as_user=(runuser -u boothtest --)
    chown boothtest "$work"
fi

cat >"$work/wrapper" <<'WRAPPER'
#!/bin/sh
log=$1
shift
"$@" >"$log" 2>&1 &
echo $! >"${log%/*}/pid"
wait $!
echo $? >"${log%/*}/code"
WRAPPER
chmod 755 "$work/wrapper"

compositor_pid=""
runtime=""
cleanup_compositor() {
    [ -n "$compositor_pid" ] && kill "$compositor_pid" 2>/dev/null
    for _ in $(seq 100); do [ -n "$compositor_pid" ] && kill -0 "$compositor_pid" 2>/dev/null || break; sleep 0.02; done
    compositor_pid=""
}
trap 'cleanup_compositor; cleanup' EXIT

# A fresh runtime folder for a compositor; `as_compositor` runs a command in it as its user.
new_runtime() {
    runtime="$work/run$RANDOM"
    mkdir -m 700 "$runtime"
    [ ${#as_user[@]} -gt 0 ] && chown boothtest "$runtime"
    rm -f "$work/pid" "$work/code" "$work/booth.log"
}
as_compositor() { "${as_user[@]}" env XDG_RUNTIME_DIR="$runtime" XDG_STATE_HOME="$XDG_STATE_HOME" "$@"; }

# Waits for a process id in $work/pid; sets `booth_pid`.
wait_booth() {
    wait_until 60 test -s "$work/pid"
    booth_pid=$(cat "$work/pid" 2>/dev/null)
    [ -n "$booth_pid" ]
}

# Waits up to $1 seconds for the booth's exit code; sets `code` (empty when none came).
wait_code() {
    wait_until "$1" test -s "$work/code"
    code=$(cat "$work/code" 2>/dev/null)
}

# Waits up to $2 seconds for a line matching $1 in the booth's log.
wait_log() { wait_until "${2:-20}" grep -q "$1" "$work/booth.log" 2>/dev/null; }

# cage (headless, pixman; ${outputs:-1} outputs; the words of $cage_options added to its own)
# with the booth on Qt platform $1 through the wrapper, with the booth's arguments that follow.
# `display` names the compositor's socket.
cage_options=""
start_cage() {
    local platform=$1
    shift
    new_runtime
    as_compositor WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS="${outputs:-1}" WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM="$platform" \
        sh -c 'echo $$ >"$0/compositor"; exec cage -d '"$cage_options"' -- "$@"' "$runtime" \
        "$work/wrapper" "$work/booth.log" "$booth" "$@" >"$work/cage.log" 2>&1 &
    wait_booth || { fail "cage did not start the booth"; return 1; }
    compositor_pid=$(cat "$runtime/compositor")
    display=wayland-0
}

# weston's headless backend going idle after ${idle_time:-0} seconds (0: never; ${weston_options[@]}
# added to its own), then the booth on it on Qt platform $1 ("wayland"), with the booth's
# arguments that follow.
weston_options=()
start_weston() {
    local platform=$1
    shift
    new_runtime
    as_compositor sh -c 'echo $$ >"$0/compositor"; exec weston --backend=headless-backend.so --use-pixman \
        --width=1280 --height=720 --socket=wayland-booth "$@"' "$runtime" --idle-time="${idle_time:-0}" \
        "${weston_options[@]}" >"$work/weston.log" 2>&1 &
    wait_until 60 test -S "$runtime/wayland-booth"
    compositor_pid=$(cat "$runtime/compositor" 2>/dev/null)
    display=wayland-booth
    as_compositor WAYLAND_DISPLAY=wayland-booth DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM="$platform" \
        "$work/wrapper" "$work/booth.log" "$booth" "$@" &
    wait_booth || { fail "the booth did not start on weston"; return 1; }
}
