#!/usr/bin/env bash
# The control API under load while the banner repeats in a real window (Xvfb with openbox):
# 100 status requests and 5 snapshots a second for LOAD_SECONDS (60 unless set). Every answer
# must be right; the booth's resident memory may grow by less than 2 MB from 10 s into the load
# to its end (the first seconds of requests warm the allocator's per-thread arenas and the
# server's threads up once: reported, not limited); and the share of frames that came late
# may exceed that of a run as long without requests, run next, by at most 0.5 % of the frames
# presented (an X server on a busy machine makes some frames late by itself).
# LOAD_BASELINE=0 leaves the run without requests out; the share itself must then stay under
# 0.5 %.
# Usage: control_load.sh PATH/TO/booth.
set -uo pipefail

booth=$(realpath "${1:?usage: control_load.sh PATH/TO/booth}")
here=$(dirname "$(realpath "$0")")
source "$here/lib.sh"
require_tools Xvfb openbox xdotool
seconds=${LOAD_SECONDS:-60}
start_x

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
# Runs the banner for `seconds` (after 5 s on its own), with the load when asked; prints
# "presented late rss_growth_kb warm_up_growth_kb".
run() {
    local load=$1 log="$work/booth-$1.log"
    "$booth" --show banner --repeat --control-listen 127.0.0.1:0 2>"$log" &
    booth_pid=$!
    for _ in $(seq 200); do grep -q "show started" "$log" && break; sleep 0.05; done
    sleep 5
    local port token before after
    port=$(grep -o "control page on http://127.0.0.1:[0-9]*" "$log" | grep -o "[0-9]*$")
    token=$(cat "$XDG_CONFIG_HOME/booth/control-token")
    local start
    start=$(rss_kb "$booth_pid")
    if [ "$load" = load ]; then
        /usr/bin/python3 "$here/control_load.py" "$port" "$token" "$seconds" 100 5 >"$work/load.out" 2>&1 &
        local loader=$!
        sleep 10
        before=$(rss_kb "$booth_pid")
        wait "$loader"
        echo $? >"$work/load.rc"
    else
        sleep 10
        before=$(rss_kb "$booth_pid")
        sleep "$((${seconds%.*} - 10))"
    fi
    after=$(rss_kb "$booth_pid")
    kill -TERM "$booth_pid"
    wait "$booth_pid"
    booth_pid=""
    # "booth ends with exit code 0; N frames presented, M of them late"
    local summary
    summary=$(grep -o "[0-9]* frames presented, [0-9]* of them late" "$log")
    echo "$(echo "$summary" | awk '{ print $1, $4 }') $((after - before)) $((before - start))"
}

read -r presented late growth warmup < <(run load)
echo "with the load: $(cat "$work/load.out")"
echo "with the load: $presented frames presented, $late late; resident memory grew by $warmup kB in the first 10 s, then by $growth kB"
if [ "$(cat "$work/load.rc")" = 0 ]; then pass "every answer right"; else fail "every answer right"; fi
if [ "$growth" -lt 2048 ]; then pass "resident memory grew by less than 2 MB after the first 10 s ($growth kB)"; else fail "resident memory grew by $growth kB after the first 10 s"; fi
baseline_share=0
if [ "${LOAD_BASELINE:-1}" != 0 ]; then
    read -r base_presented base_late base_growth base_warmup < <(run quiet)
    echo "without requests: $base_presented frames presented, $base_late late; resident memory grew by $base_warmup kB in the first 10 s, then by $base_growth kB"
    baseline_share=$(awk -v p="$base_presented" -v l="$base_late" 'BEGIN { print (p ? l / p : 0) }')
fi
if awk -v p="$presented" -v l="$late" -v b="$baseline_share" 'BEGIN { exit !(p > 0 && l / p - b <= 0.005) }'; then
    pass "late frames within 0.5 % of the frames presented ($late of $presented)"
else
    fail "late frames: $late of $presented"
fi
finish
