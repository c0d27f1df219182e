#!/usr/bin/env bash
# Opening hours in a real window (Xvfb with openbox), the clock started a few seconds before a
# change by faketime (timers keep real time): at closing the window turns black within a second
# (a repeating banner first ends its cycle) and the X screen saver comes on, no longer held
# off; while closed a play command is refused with the opening time and a click shows the
# window; started before opening, the playlist starts at opening and the screen saver is off.
# Usage: hours.sh PATH/TO/booth PATH/TO/screensaver_state.
set -uo pipefail

booth=$(realpath "${1:?usage: hours.sh PATH/TO/booth PATH/TO/screensaver_state}")
state=$(realpath "${2:?usage: hours.sh PATH/TO/booth PATH/TO/screensaver_state}")
source "$(dirname "$0")/lib.sh"
require_tools Xvfb openbox xdotool import convert faketime curl
start_x -noreset
xset s 600 0
export TZ=Europe/Berlin
hours="mon-fri 09:00-18:00"
libfaketime=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -1)
[ -n "$libfaketime" ] || { echo "no libfaketime.so.1"; exit 1; }

# Starts the booth with its clock at $1 (local, a Friday), the hours and the other arguments.
start_at() {
    local at=$1
    shift
    # The library faketime preloads, without its wrapper, which would stand between the test and
    # the booth's process.
    LD_PRELOAD="$libfaketime" FAKETIME="@$at" FAKETIME_DONT_FAKE_MONOTONIC=1 \
        "$booth" --hours "$hours" "$@" >"$work/booth.log" 2>&1 &
    booth_pid=$!
    win=$(wait_window "^2003") || fail "the booth window did not open"
}
stop_booth() { kill -TERM "$booth_pid"; wait "$booth_pid"; booth_pid=""; }
# Real milliseconds at which the log first has the line, waiting up to $2 hundredths.
logged_at() {
    for _ in $(seq "$2"); do grep -q "$1" "$work/booth.log" && { now_ms; return 0; }; sleep 0.01; done
    return 1
}
# Real milliseconds at which the cells (the shows' area) are all black, waiting up to $1 tenths.
black_at() {
    for _ in $(seq "$1"); do
        awk -v v="$(ink 20 20 600 400)" 'BEGIN { exit !(v > 0.999) }' && { now_ms; return 0; }
        sleep 0.1
    done
    return 1
}

# No show at closing: black within a second.
start_at "2026-12-18 17:59:57" --control-listen 127.0.0.1:0
closed=$(logged_at "the booth closes; it opens at 2026-12-21T09:00:00+01:00" 600) ||
    fail "the booth did not say it closes at 18:00"
if black=$(black_at 30); then
    [ $((black - closed)) -le 1000 ] && pass "black $((black - closed)) ms after closing" ||
        fail "black only $((black - closed)) ms after closing"
else
    fail "the cells did not turn black after closing"
fi
now=$("$state")
[ "$now" = on ] && pass "the X screen saver is on while closed" || fail "the X screen saver is $now while closed"
port=$(grep -o "control page on http://127.0.0.1:[0-9]*" "$work/booth.log" | grep -o "[0-9]*$")
token=$(cat "$XDG_CONFIG_HOME/booth/control-token")
answer=$(curl -s -w " %{http_code}" -H "Authorization: Bearer $token" -d '{"command":"play","show":"clock"}' \
    "http://127.0.0.1:$port/api/command")
case "$answer" in
*'"open_at":"2026-12-21T09:00:00+01:00"'*409) pass "a play command while closed is refused with the opening time" ;;
*) fail "a play command while closed was answered: $answer" ;;
esac
xdotool mousemove --window "$win" 300 300 click 1
not_black() { awk -v v="$(ink 20 20 600 400)" 'BEGIN { exit !(v < 0.5) }'; }
wait_until 5 not_black && pass "a click on the closed booth shows the window" ||
    fail "a click on the closed booth left it black"
stop_booth

# A repeating banner at closing ends with its cycle; then black, and the screen no longer held.
start_at "2026-12-18 17:59:56" --show banner --repeat
closed=$(logged_at "the booth closes" 600) || fail "the booth did not say it closes"
ended=$(logged_at "show ended: " 1000) || fail "the banner did not end after closing"
grep -q "cycle [0-9]* of .* ended" "$work/booth.log" && pass "the banner ended at its cycle's end" ||
    fail "the banner's cycle did not end"
if black=$(black_at 30); then
    [ $((black - ended)) -le 1000 ] && pass "black $((black - ended)) ms after the banner ended ($((ended - closed)) ms after closing)" ||
        fail "black only $((black - ended)) ms after the banner ended"
else
    fail "the cells did not turn black after the banner ended"
fi
now=$("$state")
[ "$now" = on ] && pass "the X screen saver is on, no longer held off" || fail "the X screen saver is $now after closing"
stop_booth

# Started before opening: black and asleep, then the playlist at opening.
start_at "2026-12-18 08:59:56" --show banner --repeat
black_at 30 >/dev/null && pass "started before opening, the window is black" || fail "started before opening, the window is not black"
opened=$(logged_at "the booth opens; it closes at 2026-12-18T18:00:00+01:00" 600) || fail "the booth did not say it opens at 09:00"
for _ in $(seq 20); do
    awk -v v="$(ink 20 20 260 260)" 'BEGIN { exit !(v > 0.01 && v < 0.999) }' && break
    sleep 0.1
done
inked=$(now_ms)
[ $((inked - opened)) -le 2000 ] && pass "the playlist draws $((inked - opened)) ms after opening" ||
    fail "no show drawn $((inked - opened)) ms after opening"
grep -q "show started: .* (by the opening hours)" "$work/booth.log" && pass "the show was started by the opening hours" ||
    fail "the show at opening was not started by the opening hours"
now=$("$state")
[ "$now" = off ] && pass "the X screen saver is off again" || fail "the X screen saver is $now after opening"
stop_booth
finish
