#!/usr/bin/env bash
# Runs the unattended booth for MINUTES under Xvfb with a window manager, as a booth runs all
# day, and reports what a day would show: frames presented and late ones (a frame more than
# 1.5 refreshes after the one before it in the same show), resident memory at the start
# (after one minute of warming up) and at the end, and CPU time per minute.
# Usage: scripts/soak.sh MINUTES [booth options]   (default: --show banner --repeat
# --fullscreen --hide-cursor). Builds first when build/booth is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:?usage: scripts/soak.sh MINUTES [booth options]}
shift
options=("$@")
[ ${#options[@]} -gt 0 ] || options=(--show banner --repeat --fullscreen --hide-cursor)
[ -x build/booth ] || scripts/build.sh
for tool in Xvfb openbox wmctrl xdotool; do
    command -v "$tool" >/dev/null || { echo "soak: $tool is not installed (scripts/install-deps.sh)"; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")" QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled:
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

build/booth "${options[@]}" 2>"$work/booth.log" &
booth=$!
pids+=($booth)

ticks=$(getconf CLK_TCK)
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$booth/status"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$booth/stat"; }

sleep 60
start_rss=$(rss_kb)
start_cpu=$(cpu_ticks)
start_time=$(date +%s)
echo "soak: booth ${options[*]} on $DISPLAY; warmed up, resident $((start_rss / 1024)) MB; measuring for $minutes min"
for minute in $(seq "$minutes"); do
    sleep 60
    kill -0 "$booth" 2>/dev/null || { echo "soak: the booth ended after $minute min"; cat "$work/booth.log" | tail -5; exit 1; }
    echo "soak: minute $minute: resident $(( $(rss_kb) / 1024 )) MB"
done
end_rss=$(rss_kb)
end_cpu=$(cpu_ticks)
elapsed=$(($(date +%s) - start_time))

win=$(xdotool search --name "^2003" | head -1)
wmctrl -i -c "$win"
wait "$booth" || true
summary=$(grep -o '[0-9]* frames presented, [0-9]* of them late' "$work/booth.log" | tail -1)
frames=${summary%% frames*}
late=$(echo "$summary" | awk '{ print $4 }')
awk -v frames="$frames" -v late="$late" -v s="$start_rss" -v e="$end_rss" -v cpu=$((end_cpu - start_cpu)) \
    -v ticks="$ticks" -v elapsed="$elapsed" 'BEGIN {
    printf "frames presented:      %d (over the whole run, warm-up included)\n", frames
    printf "late frames:           %d (%.3f %%)\n", late, frames ? 100 * late / frames : 0
    printf "resident memory:       %.1f MB at the start, %.1f MB at the end (%+.2f MB)\n", s / 1024, e / 1024, (e - s) / 1024
    printf "CPU time per minute:   %.1f s (%.0f %% of one core)\n", cpu / ticks / (elapsed / 60), 100 * cpu / ticks / elapsed
}'
