#!/usr/bin/env bash
# The settings file of a running booth read again on SIGUSR1, in a real window (Xvfb with
# openbox): a new guest list is taken by the next guest show; a broken file leaves the old
# settings and the log names the line at fault; the booth runs on.
# Usage: settings_reload.sh PATH/TO/booth.
set -uo pipefail

booth=$(realpath "${1:?usage: settings_reload.sh PATH/TO/booth}")
source "$(dirname "$0")/lib.sh"
require_tools Xvfb openbox xdotool curl
start_x
mkdir -p "$XDG_CONFIG_HOME/booth"
conf="$XDG_CONFIG_HOME/booth/booth.conf"
printf '卜部長\n' >"$work/first.txt"
printf '林院長\n' >"$work/second.txt"
settings() {
    cat >"$conf" <<END
# the booth at the hall's door
show = guest:1
loop = true
guests = $1
control-listen = 127.0.0.1:0
END
}
settings "$work/first.txt"
"$booth" >"$work/booth.log" 2>&1 &
booth_pid=$!
win=$(wait_window "^2003") || fail "the booth window did not open"
for _ in $(seq 200); do grep -q "control page on" "$work/booth.log" && break; sleep 0.05; done
port=$(grep -o "control page on http://127.0.0.1:[0-9]*" "$work/booth.log" | grep -o "[0-9]*$")
token=$(cat "$XDG_CONFIG_HOME/booth/control-token")
guest_title() {
    curl -s -H "Authorization: Bearer $token" "http://127.0.0.1:$port/api/status" |
        /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["guest_title"])'
}
# Waits up to 15 s for the guest title the status gives.
wait_title() {
    for _ in $(seq 150); do [ "$(guest_title)" = "$1" ] && return 0; sleep 0.1; done
    return 1
}
wait_title 卜部長 && pass "the first guest show spells the title of the file's list" || fail "the guest title is $(guest_title)"

settings "$work/second.txt"
kill -USR1 "$booth_pid"
wait_title 林院長 && pass "after SIGUSR1 the next guest show spells the new list's title" ||
    fail "after SIGUSR1 the guest title is $(guest_title)"
grep -q "the settings were reloaded" "$work/booth.log" && pass "the log says the settings were reloaded" ||
    fail "the log does not say the settings were reloaded"

printf 'zoom = 2\nguests = %s\nzoom = 9\n' "$work/first.txt" >"$conf"
kill -USR1 "$booth_pid"
for _ in $(seq 100); do grep -q "the settings were not reloaded" "$work/booth.log" && break; sleep 0.05; done
grep -q "the settings were not reloaded, the old ones stay: $conf:3: --zoom" "$work/booth.log" &&
    pass "a broken file is refused, naming its line" || fail "the log does not name the broken line: $(grep -a "not reloaded" "$work/booth.log")"
# The next guest show after the refused file starts with the settings in effect.
starts=$(grep -c "show started" "$work/booth.log")
next_show() { [ "$(grep -c "show started" "$work/booth.log")" -gt "$starts" ]; }
wait_until 30 next_show || fail "no guest show started after the broken file"
title=$(guest_title)
[ "$title" = 林院長 ] && pass "the old settings stay ($title)" || fail "after a broken file the guest title is $title"
kill -0 "$booth_pid" 2>/dev/null && pass "the booth runs on" || fail "the booth ended"
kill -TERM "$booth_pid"
wait "$booth_pid"
booth_pid=""
finish
