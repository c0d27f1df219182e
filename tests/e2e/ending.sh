#!/usr/bin/env bash
# However the booth is ended while a repeating banner runs, the play is on the record of plays
# and the exit code is the one the README gives: SIGTERM and SIGHUP (0), the window destroyed by
# another program (4), the X server killed (1), and on Wayland the compositor going away, cage
# and weston (1). Where the booth outlives the toolkit's own end (X11), the log's last line says
# why and with which code. Usage: ending.sh PATH/TO/booth. Exits 77 (skipped) when the tools are
# not installed.
set -uo pipefail

booth=$(realpath "${1:?usage: ending.sh PATH/TO/booth}")
source "$(dirname "$0")/lib.sh"
require_tools Xvfb openbox xdotool cage weston jq

# The plays on record, one line each: "show completed seconds".
plays() { cat "$XDG_STATE_HOME"/booth/plays-*.jsonl 2>/dev/null | jq -r '"\(.show) \(.completed) \(.seconds)"'; }
# The booth's last log line.
last_line() { tail -n 1 "$work/booth.log"; }

# Checks what a banner play ended by `how` left: exit code $2, one play of at least $3 seconds
# on record as cut short, the report counting it, and, when $4 is given, the log's last line
# matching it.
check_end() {
    local how=$1 want_code=$2 min_seconds=$3 want_last=${4:-}
    [ "$code" = "$want_code" ] && pass "$how: exit code $code" || fail "$how: exit code '$code', not $want_code"
    local record
    record=$(plays)
    if [ "$(wc -l <<<"$record")" -eq 1 ] && [[ "$record" == "banner false "* ]] &&
        awk -v s="${record##* }" -v min="$min_seconds" 'BEGIN { exit !(s >= min) }'; then
        pass "$how: the play is on record, cut short, $(awk '{print $3}' <<<"$record") s"
    else
        fail "$how: the record of plays holds '$record' (wanted one banner play cut short, at least $min_seconds s)"
    fi
    "${as_user[@]}" env XDG_STATE_HOME="$XDG_STATE_HOME" "$booth" --report >"$work/report" 2>&1
    grep -q "1 play was cut short by the booth's end, counted up to its last sign" "$work/report" &&
        grep -q "^banner  *1 " "$work/report" && pass "$how: the report counts the play, up to its last sign" ||
        fail "$how: the report does not count the play: $(cat "$work/report")"
    if [ -n "$want_last" ]; then
        last_line | grep -q "$want_last" && pass "$how: the log's last line says why and with which code" ||
            fail "$how: the log's last line is '$(last_line)'"
    fi
}

# --- X11 (Xvfb and openbox); the booth is a child of this script.
as_user=()
start_banner_x() {
    rm -rf "$XDG_STATE_HOME/booth"
    "$booth" --show banner --repeat --fullscreen >"$work/booth.log" 2>&1 &
    booth_pid=$!
    win=$(wait_window "^2003") || { fail "the booth window did not open"; return 1; }
    wait_until 60 grep -q "show started: " "$work/booth.log" || { fail "the banner did not start"; return 1; }
    sleep 3  # the play runs three seconds before it is ended
}
# Waits up to a minute for the booth to end; sets `code` (empty when it did not end).
booth_ended() {
    wait_until 60 eval '! kill -0 "$booth_pid" 2>/dev/null'
    code=""
    kill -0 "$booth_pid" 2>/dev/null && { kill -KILL "$booth_pid"; booth_pid=""; return 1; }
    wait "$booth_pid"
    code=$?
    booth_pid=""
}

start_x
for signal in TERM HUP; do
    start_banner_x && {
        kill -"$signal" "$booth_pid"
        booth_ended
        check_end "SIG$signal" 0 2.5 "booth.program: booth ends with exit code 0;"
    }
done
start_banner_x && {
    xdotool windowclose "$win" 2>/dev/null
    booth_ended
    check_end "X11, the window destroyed" 4 2.5 "booth.program: booth ends with exit code 4;"
}
start_banner_x && {
    kill -KILL "$xvfb_pid"
    xvfb_pid=""
    booth_ended
    check_end "X11, the X server killed" 1 2.5 \
        "error booth.program: booth ends with exit code 1 (the display connection was lost: The X11 connection broke"
}
kill "$openbox_pid" 2>/dev/null
openbox_pid=""

# --- Wayland: the booth on Qt's wayland platform under cage and weston; the compositor goes away
# while the banner runs. Qt ends the booth there with _exit(1) right after its warning: the play's
# line may be what was written by its last sign (every 5 s), so the play runs 7 s.
source "$(dirname "$0")/compositor_lib.sh"
[ ${#as_user[@]} -gt 0 ] && mkdir -p "$XDG_STATE_HOME" && chown boothtest "$XDG_STATE_HOME"
for compositor in cage weston; do
    rm -rf "$XDG_STATE_HOME/booth"
    "start_$compositor" wayland --show banner --repeat --fullscreen && {
        if wait_log "show started: " 30; then
            sleep 7
            # cage 0.1.4 aborts on SIGTERM; weston ends.
            kill -TERM "$compositor_pid"
            wait_code 60
            compositor_pid=""
            # Said from the thread that found the connection broken; the play's line is written
            # there only when it is the booth's own (seen with weston, not with cage).
            check_end "$compositor, the compositor gone" 1 4.5 \
                "error booth.program: booth ends with exit code 1 (the display connection was lost: The Wayland connection broke"
            echo "INFO $compositor, the compositor gone: $(last_line)"
        else
            fail "$compositor: the banner did not start"
        fi
        cleanup_compositor
    }
done

finish
