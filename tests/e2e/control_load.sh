#!/usr/bin/env bash
# The control API under load while the banner repeats in a real window (Xvfb with openbox):
# 100 status requests and 5 snapshots a second, first for 10 s, then in LOAD_ROUNDS (6 unless
# set) rounds of a 5 s window with the requests and a 5 s window without them, in alternating
# order (control_load.py), so that whatever else the machine runs falls on both sides alike.
# Every answer must be right; the booth's resident memory may grow by less than 2 MB from the
# end of the first 10 s to the end (those first seconds warm the allocator's per-thread arenas
# and the server's threads up once: reported, not limited); the share of frames that came late
# in a window with requests may exceed that of the window beside it without them by, on average
# over the rounds, at most 2 % of the frames presented plus three standard errors of that
# average (the rounds' own scatter) plus the share late without requests (a busy machine widens
# both: control_load.py says why); and the frames presented with
# requests must be at least half of those without (the GUI thread is never the one that waits
# on a request). The figures are printed.
# Usage: control_load.sh PATH/TO/booth.
set -uo pipefail

booth=$(realpath "${1:?usage: control_load.sh PATH/TO/booth}")
here=$(dirname "$(realpath "$0")")
source "$here/lib.sh"
require_tools Xvfb openbox xdotool
rounds=${LOAD_ROUNDS:-6}
start_x

log="$work/booth.log"
# glibc's threshold for mapping large blocks of their own is fixed (it otherwise rises to the
# largest block freed), so that a freed window-sized image goes back to the system instead of
# staying in the heap: under load two snapshots at once once kept 3.9 MB that way, the high-water
# mark of a busy moment rather than memory that grows with the requests.
MALLOC_MMAP_THRESHOLD_=262144 "$booth" --show banner --repeat --control-listen 127.0.0.1:0 2>"$log" &
booth_pid=$!
for _ in $(seq 600); do grep -q "show started" "$log" && break; sleep 0.05; done
port=$(grep -o "control page on http://127.0.0.1:[0-9]*" "$log" | grep -o "[0-9]*$")
token=$(cat "$XDG_CONFIG_HOME/booth/control-token")
/usr/bin/python3 "$here/control_load.py" "$port" "$token" "$booth_pid" 10 5 "$rounds" 100 5 >"$work/load.out" 2>&1
head -n -1 "$work/load.out"
read -r bad presented late base_presented base_late difference margin warm_rss end_rss start_rss < <(tail -1 "$work/load.out")
kill -TERM "$booth_pid"
wait "$booth_pid"
booth_pid=""
echo "with requests: $presented frames presented, $late late; without: $base_presented presented, $base_late late"
growth=$((end_rss - warm_rss))
echo "resident memory grew by $((warm_rss - start_rss)) kB in the first 10 s, then by $growth kB"
if [ "$bad" = 0 ]; then pass "every answer right"; else fail "every answer right: $bad bad"; fi
if [ "$growth" -lt 2048 ]; then pass "resident memory grew by less than 2 MB after the first 10 s ($growth kB)"; else fail "resident memory grew by $growth kB after the first 10 s"; fi
share() { awk -v p="$1" -v l="$2" 'BEGIN { printf "%.2f", p ? 100 * l / p : 0 }'; }
figures="late frames with requests $(share "$presented" "$late") % ($late of $presented), without $(share "$base_presented" "$base_late") % ($base_late of $base_presented); a round's difference $(awk -v d="$difference" 'BEGIN { printf "%+.2f", 100 * d }') points on average, margin $(awk -v m="$margin" 'BEGIN { printf "%.2f", 100 * m }')"
if awk -v d="$difference" -v m="$margin" -v p="$presented" -v bp="$base_presented" \
    'BEGIN { exit !(p > 0 && bp > 0 && d <= m && p >= 0.5 * bp) }'; then
    pass "$figures"
else
    fail "$figures"
fi
finish
