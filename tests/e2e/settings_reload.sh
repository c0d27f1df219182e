#!/usr/bin/env bash
# The settings file of a running booth read again on SIGUSR1, in a real window (Xvfb with
# openbox): a new guest list is taken by the next guest show; a broken file leaves the old
# settings and the log names the line at fault; the booth runs on. The day's repeating banner
# goes on repeating after a reload and after a show played over it, as the screen shows cycles
# later; a setting that waits for a restart is named.
# Usage: settings_reload.sh PATH/TO/booth.
set -uo pipefail

booth=$(realpath "${1:?usage: settings_reload.sh PATH/TO/booth}")
source "$(dirname "$0")/lib.sh"
require_tools Xvfb openbox xdotool curl import compare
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

printf 'fullscreen = false\nguests = %s\nzoom = 9\n' "$work/first.txt" >"$conf"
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

# --- The day's show: a repeating banner, steered by a reload and by a command.
cat >"$conf" <<END
show = banner
repeat = true
control-listen = 127.0.0.1:0
END
"$booth" >"$work/banner.log" 2>&1 &
booth_pid=$!
win=$(wait_window "^2003" 200) || fail "the booth window did not open"
for _ in $(seq 200); do grep -q "control page on" "$work/banner.log" && break; sleep 0.05; done
port=$(grep -o "control page on http://127.0.0.1:[0-9]*" "$work/banner.log" | grep -o "[0-9]*$")
token=$(cat "$XDG_CONFIG_HOME/booth/control-token")
# The banner cycles the log says ended, all shows together.
cycles() { grep -c "cycle [0-9]* of 電機電通 ended" "$work/banner.log"; }
# Waits up to $2 seconds for the log to have said $1 banner cycles ended.
wait_cycles() {
    local deadline=$(($(date +%s) + $2))
    while [ "$(date +%s)" -lt "$deadline" ]; do
        [ "$(cycles)" -ge "$1" ] && return 0
        kill -0 "$booth_pid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}
# Whether the banner's cells move: screenshots of them taken until two differ, for up to 10 s.
cells_move() {
    local deadline=$(($(date +%s) + 10)) moved
    import -window "$win" -crop 900x600+0+0 +repage "$work/cells-a.png" 2>/dev/null
    while [ "$(date +%s)" -lt "$deadline" ]; do
        import -window "$win" -crop 900x600+0+0 +repage "$work/cells-b.png" 2>/dev/null
        moved=$(compare -metric AE "$work/cells-a.png" "$work/cells-b.png" null: 2>&1)
        [ "${moved%% *}" -gt 100 ] 2>/dev/null && return 0
    done
    return 1
}
wait_cycles 2 60 || fail "the banner did not run two cycles: $(tail -3 "$work/banner.log")"
printf 'show = banner\nrepeat = true\ncontrol-listen = 127.0.0.1:0\nzoom = 2\n' >"$conf"
at_reload=$(cycles)
kill -USR1 "$booth_pid"
for _ in $(seq 100); do grep -q "the settings were reloaded" "$work/banner.log" && break; sleep 0.05; done
grep -q "changed settings that wait for the booth to start again: zoom$" "$work/banner.log" &&
    pass "the reload names the changed setting that waits for a restart" ||
    fail "the reload does not name zoom: $(grep -a "settings" "$work/banner.log" | tail -2)"
# Cycles later, not only the next one: a reload that cleared Repeat would stop after one.
wait_cycles $((at_reload + 4)) 120 && cells_move &&
    pass "four cycles after the reload the banner still repeats and its cells move" ||
    fail "after the reload the banner stopped after $(cycles) cycles (reloaded after $at_reload)"

answer=$(curl -s -w " %{http_code}" -H "Authorization: Bearer $token" -d '{"command":"play","show":"president"}' \
    "http://127.0.0.1:$port/api/command")
case "$answer" in
*202 | *200) pass "play president over the day's banner is accepted" ;;
*) fail "play president was answered: $answer" ;;
esac
for _ in $(seq 600); do grep -q "show ended: 總統好" "$work/banner.log" && break; sleep 0.1; done
grep -q "show started: 總統好 (by a command)" "$work/banner.log" && grep -q "show ended: 總統好" "$work/banner.log" &&
    pass "總統好 is shown once for the command" || fail "總統好 was not shown and ended: $(tail -3 "$work/banner.log")"
after_president=$(grep -c "show started: 電機電通" "$work/banner.log")
[ "$after_president" -ge 2 ] && pass "the banner starts again after 總統好" ||
    fail "the banner did not start again after 總統好: $(tail -3 "$work/banner.log")"
at_return=$(cycles)
wait_cycles $((at_return + 4)) 120 && cells_move && [ "$(grep -c "show started: 電機電通" "$work/banner.log")" -eq "$after_president" ] &&
    pass "cycles after 總統好 the banner still repeats and its cells move" ||
    fail "after 總統好 the banner stopped after $(cycles) cycles ($at_return when it started again)"
status=$(curl -s -H "Authorization: Bearer $token" "http://127.0.0.1:$port/api/status")
case "$status" in
*'"repeat":true'*) pass "Repeat is checked again" ;;
*) fail "the status after 總統好: $status" ;;
esac
# Other shows named: the running banner ends with its cycle and they follow, as the settings'.
printf 'show = clock\ncontrol-listen = 127.0.0.1:0\nzoom = 2\n' >"$conf"
kill -USR1 "$booth_pid"
for _ in $(seq 300); do grep -q "show started: 測試" "$work/banner.log" && break; sleep 0.1; done
grep -q "show started: 測試 (by the settings)" "$work/banner.log" && pass "a show the reload starts is the settings'" ||
    fail "the reload's show: $(grep -a "show started" "$work/banner.log" | tail -1)"
kill -TERM "$booth_pid"
wait "$booth_pid"
booth_pid=""
finish
