#!/usr/bin/env bash
# A compositor that stops drawing: weston (headless) puts its output to sleep after a few seconds
# without input (--idle-time) and stops the booth's frame callbacks while a repeating banner
# runs. The banner's cycles asleep take what its cycles awake took in the same run (less than
# twice, where waiting for callbacks that never come made them over twice as long), and the log
# says once that the compositor stopped drawing. Usage: compositor_sleep.sh PATH/TO/booth.
# Exits 77 (skipped) when the tools are not installed.
set -uo pipefail

booth=$(realpath "${1:?usage: compositor_sleep.sh PATH/TO/booth}")
source "$(dirname "$0")/lib.sh"
require_tools weston
source "$(dirname "$0")/compositor_lib.sh"

# The milliseconds of a log line's time.
line_ms() { date -d "$(cut -d' ' -f1 <<<"$1")" +%s%3N; }

# weston sleeps $idle_time s after its start; the first cycles run while it draws.
idle_time=${IDLE_TIME:-14}
weston_start=$(now_ms)
start_weston wayland --show banner --repeat --fullscreen || { finish; exit; }
stop_ms=$((weston_start + idle_time * 1000))
while [ "$(now_ms)" -lt $((stop_ms + 500)) ]; do sleep 0.1; done
# Two more cycles: the second starts after the stop.
ended_by_stop=$(grep -c "cycle [0-9]* of .* ended" "$work/booth.log")
wait_log "cycle $((ended_by_stop + 2)) of .* ended" 120 || fail "no two cycles ended after the stop within 120 s"
if grep -q "the compositor stopped drawing the window" "$work/booth.log"; then
    pass "the log says the compositor stopped drawing: $(grep -m1 "the compositor stopped drawing" "$work/booth.log")"
else
    fail "the log never says that the compositor stopped drawing"
fi
awake=""
asleep=""
previous=$(line_ms "$(grep -m1 "show started: " "$work/booth.log")")
while read -r line; do
    at=$(line_ms "$line")
    if [ "$at" -lt "$stop_ms" ]; then
        awake="$awake $((at - previous))"
    elif [ "$previous" -gt $((stop_ms + 500)) ]; then
        asleep="$asleep $((at - previous))"
    fi
    previous=$at
done < <(grep "cycle [0-9]* of .* ended" "$work/booth.log")
echo "INFO cycles awake (ms):$awake; asleep (ms):$asleep (weston asleep from $(date -d @$((stop_ms / 1000)) +%T))"
grep "cycle [0-9]* of .* ended\|compositor" "$work/booth.log" | sed "s/^/INFO /"
# The last cycle awake (the first may carry the show's start) against the slowest asleep.
last_awake=$(awk '{print $NF}' <<<"$awake")
slowest_asleep=$(tr ' ' '\n' <<<"$asleep" | sort -n | tail -1)
if [ -n "$last_awake" ] && [ -n "$slowest_asleep" ]; then
    awk -v a="$last_awake" -v s="$slowest_asleep" 'BEGIN { exit !(s < 2 * a) }' &&
        pass "a cycle asleep takes $slowest_asleep ms, one awake $last_awake ms" ||
        fail "a cycle asleep takes $slowest_asleep ms, one awake $last_awake ms: the show slowed down"
else
    fail "no whole cycle awake and asleep to compare (awake:$awake; asleep:$asleep)"
fi
told=$(grep -c "the compositor stopped drawing the window" "$work/booth.log")
[ "$told" -eq 1 ] && pass "the stop is told once" || fail "the stop is told $told times"
kill -TERM "$booth_pid"
wait_code 20
last=$(grep "booth ends with exit code" "$work/booth.log" | tail -1)
[[ "$last" =~ ", "[1-9][0-9]*" not shown" ]] && pass "the frames asleep are counted as not shown: ${last#*; }" ||
    fail "no frames counted as not shown: '$last'"
cleanup_compositor
finish
