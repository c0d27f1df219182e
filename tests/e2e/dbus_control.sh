#!/usr/bin/env bash
# The booth steered over its D-Bus interface on a private session bus (dbus-run-session), as
# `busctl --user` does it: a command, the properties, PropertiesChanged when a show starts and
# ends, a snapshot's PNG size, refusals, and a second booth on the same bus.
# Usage: dbus_control.sh PATH/TO/booth.
set -uo pipefail

booth=$(realpath "${1:?usage: dbus_control.sh PATH/TO/booth}")
source "$(dirname "$(realpath "$0")")/bus_lib.sh"
on_private_bus "busctl dbus-monitor" "$0" "$@"

object=(org.boothshow.Booth /org/boothshow/Booth org.boothshow.Booth1)

dbus-monitor --session "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path='/org/boothshow/Booth'" \
    > "$work/signals" 2>&1 &
pids+=($!)
"$booth" --no-repeat 2> "$work/booth.log" &
pids+=($!)
first=$!
if wait_for "$work/booth.log" "on the session bus as org.boothshow.Booth" 20; then
    pass "the booth takes its name on the session bus"
else
    fail "the booth takes its name on the session bus"; cat "$work/booth.log"
fi

show=$(busctl --user get-property "${object[@]}" Show)
version=$(busctl --user get-property "${object[@]}" Version)
repeat=$(busctl --user get-property "${object[@]}" Repeat)
if [ "$show" = 's ""' ] && [[ "$version" == s\ \"*\" ]] && [ "$repeat" = "b false" ]; then
    pass "the properties: no show, the version, Repeat cleared"
else
    fail "the properties: Show=$show Version=$version Repeat=$repeat"
fi

answer=$(busctl --user call "${object[@]}" Play s president)
if [[ "$answer" == *'\"ok\":true'* ]]; then pass "Play president is queued: $answer"; else fail "Play president: $answer"; fi
if wait_for "$work/signals" '"president"' 10 && wait_for "$work/booth.log" "show ended" 20; then
    # The start: Show "president" started by a command; the end: Show "" again (the monitor
    # writes the end's signal a moment after the log's line).
    start_and_end() {
        awk '/PropertiesChanged/ { n++ } /"president"/ { start = n } /"control"/ { by = n }
            /string ""/ && start && n > start { end = 1 } END { exit !(start && by == start && end) }' "$work/signals"
    }
    deadline=$(($(date +%s) + 10))
    until start_and_end || [ "$(date +%s)" -gt "$deadline" ]; do sleep 0.1; done
    if start_and_end; then
        pass "PropertiesChanged at the show's start (president, by control) and end"
    else
        fail "PropertiesChanged at the show's start and end"; cat "$work/signals"
    fi
else
    fail "PropertiesChanged when the show starts"; cat "$work/signals"; cat "$work/booth.log"
fi

# PNG: the width is the big-endian number in bytes 16 to 19 (busctl prints "ay COUNT B0 B1 …").
png=$(busctl --user call "${object[@]}" Snapshot u 200)
read -r -a bytes <<< "$png"
width=$(( (${bytes[18]} << 24) | (${bytes[19]} << 16) | (${bytes[20]} << 8) | ${bytes[21]} ))
if [ "${bytes[0]}" = "ay" ] && [ "${bytes[3]}" = 80 ] && [ "$width" = 200 ]; then
    pass "a snapshot is a PNG 200 pixels wide (${bytes[1]} bytes)"
else
    fail "a snapshot 200 wide: ${png:0:120}"
fi

refused=$(busctl --user call "${object[@]}" Command s '{"command": "play", "show": "fireworks"}')
wrong=$(busctl --user call "${object[@]}" Play i 3 2>&1)
if [[ "$refused" == *'\"ok\":false'* && "$refused" == *'\"field\":\"show\"'* && "$wrong" == *"takes (s)"* ]]; then
    pass "a bad command is answered with its field, a wrong signature with an error"
else
    fail "refusals: $refused / $wrong"
fi

# Reload: the settings files read again; a broken one is refused naming its line.
mkdir -p "$work/config/booth"
echo "zoom = 2" > "$work/config/booth/booth.conf"
reloaded=$(busctl --user call "${object[@]}" Reload)
echo "zoom = 9" > "$work/config/booth/booth.conf"
broken=$(busctl --user call "${object[@]}" Reload)
if [[ "$reloaded" == *'\"ok\":true'* && "$broken" == *'\"ok\":false'* && "$broken" == *'booth.conf:1: --zoom'* ]]; then
    pass "Reload reads the settings again, and refuses a broken file naming its line"
else
    fail "Reload: $reloaded / $broken"
fi
rm "$work/config/booth/booth.conf"

"$booth" --no-repeat 2> "$work/second.log" &
pids+=($!)
second=$!
if wait_for "$work/second.log" "is taken (another booth of this user?); this booth runs on without D-Bus control" 20 &&
    sleep 1 && kill -0 "$second" 2>/dev/null && [ "$(grep -c "is taken" "$work/second.log")" = 1 ]; then
    pass "a second booth logs once that the name is taken and runs on"
else
    fail "a second booth on the same bus"; cat "$work/second.log"
fi
kill -TERM "$second" "$first" 2>/dev/null
wait "$first" 2>/dev/null

echo "dbus_control: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
