#!/usr/bin/env bash
# The kiosk unit's stop, as systemd carries it out, against a real cage (headless) that runs the
# booth as its child the way the unit's ExecStart does: first the unit's ExecStop with
# $MAINPID (cage), then, once it returns, SIGTERM to whatever is left (KillMode's default), and
# SIGKILL to what outlives 20 s. cage 0.1.4 aborts on SIGTERM (exit 134): the stop must have ended
# the booth, and cage with it, before. Checked: cage's exit code, the booth's last log line and
# its play on record; and the unit's ordering, start limit and groups. Usage: kiosk_stop.sh
# PATH/TO/booth. Exits 77 (skipped) when the tools are not installed.
set -uo pipefail

booth=$(realpath "${1:?usage: kiosk_stop.sh PATH/TO/booth}")
unit=$(realpath "$(dirname "$0")/../../packaging/booth-kiosk.service")
# The README and the pages of docs/ that tell how to set the kiosk up.
docs=("$(dirname "$0")/../../README.md")
for page in "$(dirname "$0")"/../../docs/*.md; do [ -f "$page" ] && docs+=("$page"); done
source "$(dirname "$0")/lib.sh"
require_tools cage jq pkill timeout tail
source "$(dirname "$0")/compositor_lib.sh"
[ ${#as_user[@]} -gt 0 ] && mkdir -p "$XDG_STATE_HOME" && chown boothtest "$XDG_STATE_HOME"

# The unit's settings around the stop.
grep -qx "StartLimitIntervalSec=0" "$unit" && pass "the unit is restarted however often it fails" ||
    fail "the unit lacks StartLimitIntervalSec=0"
after=$(sed -n 's/^After=//p' "$unit" | tr '\n' ' ')
[[ " $after " == *" systemd-logind.service "* && " $after " == *" dbus.socket "* ]] &&
    pass "the unit starts after logind and D-Bus" || fail "the unit's After= is '$after'"
! grep -h "usermod" "$unit" "${docs[@]}" | grep -q "input" && pass "the kiosk user is not put in the input group" ||
    fail "the unit or the documentation puts the kiosk user in the input group"

# The booth as cage's own child, its log in cage's; the unit's arguments but --loop's list.
new_runtime
as_compositor WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=wayland \
    sh -c 'echo $$ >"$0/compositor"; exec cage -d -s -- "$@"' "$runtime" \
    "$booth" --show banner --repeat --fullscreen --hide-cursor >"$work/booth.log" 2>&1 &
cage_job=$!
wait_until 60 test -s "$runtime/compositor"
compositor_pid=$(cat "$runtime/compositor" 2>/dev/null)
if ! wait_log "show started: " 30; then
    fail "the booth did not start its show under cage: $(tail -3 "$work/booth.log")"
    finish
    exit
fi
sleep 3  # the play runs a while before the stop

# systemctl stop: ExecStop as the unit's user with MAINPID set (systemd leaves "$MAINPID" inside a
# word to the shell, which finds it in the environment), then SIGTERM to what is left.
exec_stop=$(sed -n 's/^ExecStop=//p' "$unit")
t0=$(now_ms)
if [ -n "$exec_stop" ]; then
    eval "stop_command=($exec_stop)"
    as_compositor MAINPID="$compositor_pid" "${stop_command[@]}"
    echo "INFO ExecStop returned with $? after $(($(now_ms) - t0)) ms"
else
    fail "the unit has no ExecStop"
fi
kill -0 "$compositor_pid" 2>/dev/null && { echo "INFO cage outlived ExecStop: SIGTERM"; kill -TERM "$compositor_pid"; }
deadline=$(($(now_ms) + 20000))
while kill -0 "$compositor_pid" 2>/dev/null && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.05; done
kill -0 "$compositor_pid" 2>/dev/null && { echo "INFO cage outlived 20 s: SIGKILL"; kill -KILL "$compositor_pid"; }
wait "$cage_job"
cage_code=$?
compositor_pid=""
[ "$cage_code" = 0 ] && pass "cage ends with 0 $(($(now_ms) - t0)) ms after the stop began" ||
    fail "cage ends with $cage_code: $(grep -m1 -i "assert\|abort" "$work/booth.log")"
booth_end=$(grep "booth.program: booth ends with exit code" "$work/booth.log" | tail -1)
[[ "$booth_end" == *"booth ends with exit code 0;"* ]] && pass "the booth's last words: exit code 0" ||
    fail "the booth did not end with 0: '$booth_end'"
record=$(cat "$XDG_STATE_HOME"/booth/plays-*.jsonl 2>/dev/null | jq -r '"\(.show) \(.completed) \(.seconds)"')
[[ "$record" == "banner false "* ]] && [ "$(wc -l <<<"$record")" -eq 1 ] &&
    awk -v s="${record##* }" 'BEGIN { exit !(s >= 2.5) }' &&
    pass "the play is on record up to the stop: $record" || fail "the record of plays holds '$record'"

finish
