#!/usr/bin/env bash
# A compositor that stops drawing: weston (headless) puts its output to sleep a few seconds after
# its start when no input comes (--idle-time) and stops the booth's frame callbacks while a
# repeating banner runs. Two westons run side by side, one that never sleeps, each with a booth
# showing the banner: the banner's cycles on the sleeping one take what they take on the one
# awake in the same span (less than twice; waiting for callbacks that never came made them
# three to four times as long), the log says once that the compositor stopped drawing, and the
# frames meanwhile are counted as not shown. Usage: compositor_sleep.sh PATH/TO/booth. Exits 77
# (skipped) when the tools are not installed.
set -uo pipefail

booth=$(realpath "${1:?usage: compositor_sleep.sh PATH/TO/booth}")
source "$(dirname "$0")/lib.sh"
require_tools weston
source "$(dirname "$0")/compositor_lib.sh"

# The milliseconds of a log line's time.
line_ms() { date -d "$(cut -d' ' -f1 <<<"$1")" +%s%3N; }

westons=()
booths=()
trap 'for p in "${booths[@]}" "${westons[@]}"; do kill "$p" 2>/dev/null; done; cleanup' EXIT

# weston in folder $work/$1 going idle after $2 seconds (0: never), with the booth's banner on it.
start_pair() {
    local name=$1 idle=$2 folder="$work/$1"
    mkdir -m 700 "$folder"
    [ ${#as_user[@]} -gt 0 ] && chown boothtest "$folder"
    runtime=$folder
    as_compositor sh -c 'echo $$ >"$0/compositor"; exec weston --backend=headless-backend.so --use-pixman \
        --width=1280 --height=720 --socket=wayland-booth --idle-time="$1"' "$folder" "$idle" >"$folder/weston.log" 2>&1 &
    wait_until 60 test -S "$folder/wayland-booth"
    westons+=("$(cat "$folder/compositor" 2>/dev/null)")
    as_compositor WAYLAND_DISPLAY=wayland-booth DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=wayland \
        "$work/wrapper" "$folder/booth.log" "$booth" --show banner --repeat --fullscreen &
    wait_until 60 test -s "$folder/pid"
    booths+=("$(cat "$folder/pid" 2>/dev/null)")
}
cycles() { grep "cycle [0-9]* of .* ended" "$work/$1/booth.log"; }
# The lengths (ms) of the cycles of booth $1 that start after $2 (ms), one a line.
cycles_after() {
    local previous="" at
    while read -r line; do
        at=$(line_ms "$line")
        [ -n "$previous" ] && [ "$previous" -gt "$2" ] && echo $((at - previous))
        previous=$at
    done < <(cycles "$1")
}

idle_time=${IDLE_TIME:-3}
start_pair awake 0
sleep_start=$(now_ms)
start_pair asleep "$idle_time"
stop_ms=$((sleep_start + idle_time * 1000))
while [ "$(now_ms)" -lt $((stop_ms + 500)) ]; do sleep 0.1; done
# Two more cycles on each: the second starts after the stop.
deadline=$(($(now_ms) + 180000))
need_awake=$(($(cycles awake | wc -l) + 2))
need_asleep=$(($(cycles asleep | wc -l) + 2))
while [ "$(cycles awake | wc -l)" -lt "$need_awake" ] || [ "$(cycles asleep | wc -l)" -lt "$need_asleep" ]; do
    [ "$(now_ms)" -ge "$deadline" ] && { fail "no two cycles on each booth within 180 s after the stop"; break; }
    sleep 0.2
done
awake=$(cycles_after awake $((stop_ms + 500)) | tr '\n' ' ')
asleep=$(cycles_after asleep $((stop_ms + 500)) | tr '\n' ' ')
echo "INFO cycles after the stop (ms): awake: $awake; asleep: $asleep"
slowest_awake=$(tr ' ' '\n' <<<"$awake" | sed '/^$/d' | sort -n | tail -1)
slowest_asleep=$(tr ' ' '\n' <<<"$asleep" | sed '/^$/d' | sort -n | tail -1)
if [ -n "$slowest_awake" ] && [ -n "$slowest_asleep" ]; then
    awk -v a="$slowest_awake" -v s="$slowest_asleep" 'BEGIN { exit !(s < 2 * a) }' &&
        pass "a cycle on the sleeping compositor takes $slowest_asleep ms, on the one awake $slowest_awake ms" ||
        fail "a cycle on the sleeping compositor takes $slowest_asleep ms, on the one awake $slowest_awake ms: the show slowed down"
else
    fail "no whole cycles to compare (awake: $awake; asleep: $asleep)"
fi
told=$(grep -c "the compositor stopped drawing the window" "$work/asleep/booth.log")
[ "$told" -eq 1 ] && pass "the stop is told once: $(grep -m1 "the compositor stopped drawing" "$work/asleep/booth.log")" ||
    fail "the stop is told $told times"
! grep -q "the compositor stopped drawing the window" "$work/awake/booth.log" &&
    pass "the compositor awake is not said to have stopped" || fail "the compositor awake is said to have stopped drawing"
for name in awake asleep; do
    kill -TERM "$(cat "$work/$name/pid")"
    wait_until 20 test -s "$work/$name/code"
done
last=$(grep "booth ends with exit code" "$work/asleep/booth.log" | tail -1)
[[ "$last" =~ ", "[1-9][0-9]*" not shown" ]] && pass "the frames asleep are counted as not shown: ${last#*; }" ||
    fail "no frames counted as not shown: '$last'"
echo "INFO awake: $(grep "booth ends with exit code" "$work/awake/booth.log" | tail -1 | sed 's/.*; //')"
finish
