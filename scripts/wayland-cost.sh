#!/usr/bin/env bash
# What presenting the banner show costs the booth under a Wayland compositor and under an X
# server, held against a plain Qt program that presents the same 300 x 300 change 60 times a
# second (bench/square_presenter) under the same kind of server:
#   - cage (headless backend, pixman renderer, 1280 x 720), both programs on Qt's `wayland`;
#   - Xvfb (1280 x 720) with openbox, both programs on `xcb`.
# Each program has a server of its own, and the two of a pair run at the same time: their CPU
# time (user + system of all their threads, from /proc/PID/stat) is read over the same
# windows, so a busy machine weighs on both alike. Prints, per window, the seconds each spent
# and the ratio booth / square, then the median, lowest and highest ratio for each server, and
# the frames each program says it presented.
# One program's cost per frame can drift by up to two times over tens of seconds on a shared or
# virtual machine, and the two do not always drift together: RUNS=N repeats the pairs N times,
# the servers taking turns, and ends with the median of the runs' medians for each server (of
# an even count, here and for windows, the lower of the middle two).
#
# Usage: wayland-cost.sh PATH/TO/booth PATH/TO/square_presenter [SECONDS_PER_WINDOW [WINDOWS]]
#   SERVERS="cage xvfb" (the default) chooses the servers, in that order; RUNS (1) the runs.
# cage refuses to run as root: as root, everything runs as the user `boothtest`, made when
# missing.
set -uo pipefail

booth=$(realpath "${1:?usage: wayland-cost.sh PATH/TO/booth PATH/TO/square_presenter [SECONDS [WINDOWS]]}")
square=$(realpath "${2:?usage: wayland-cost.sh PATH/TO/booth PATH/TO/square_presenter [SECONDS [WINDOWS]]}")
window_s=${3:-10}
windows=${4:-5}
servers=${SERVERS:-cage xvfb}
runs=${RUNS:-1}
warmup_s=4
for tool in cage Xvfb openbox; do
    command -v "$tool" >/dev/null || { echo "wayland-cost: $tool is not installed" >&2; exit 77; }
done

work=$(mktemp -d)
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    id boothtest >/dev/null 2>&1 || useradd --create-home --shell /usr/sbin/nologin boothtest
    as_user=(runuser -u boothtest --)
    chown boothtest "$work"
fi
unset DISPLAY WAYLAND_DISPLAY
# No session bus, and the booth's settings and record of plays in the run's own folder.
common_env=(DBUS_SESSION_BUS_ADDRESS=disabled: XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state")

# Every process started here writes its id to a file $work/*.pid; all are ended on exit.
cleanup() {
    local file
    for file in "$work"/*.pid; do [ -s "$file" ] && kill "$(cat "$file")" 2>/dev/null; done
    sleep 0.5
    for file in "$work"/*.pid; do [ -s "$file" ] && kill -9 "$(cat "$file")" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# Starts a command ($3...) in the background as the run's user, with the run's environment
# (assignments may lead the command); its process id goes to $1, its output to $2.
launch() {
    local pidfile=$1 log=$2
    shift 2
    "${as_user[@]}" env "${common_env[@]}" sh -c 'echo $$ >"$0"; exec env "$@"' "$pidfile" "$@" >"$log" 2>&1 &
}

# Waits up to 20 s for a non-empty file.
wait_file() {
    for _ in $(seq 400); do [ -s "$1" ] && return 0; sleep 0.05; done
    echo "wayland-cost: $1 did not appear" >&2
    return 1
}

# A fresh runtime folder $work/run-$1 for the run's user.
runtime_for() {
    mkdir -m 700 "$work/run-$1"
    [ ${#as_user[@]} -gt 0 ] && chown boothtest "$work/run-$1"
    echo "$work/run-$1"
}

# A program ($2...) under a cage of its own; its process id goes to $work/$1.pid, its output
# to $work/$1.log.
start_cage() {
    local name=$1
    shift
    local runtime
    runtime=$(runtime_for "$name")
    launch "$work/$name-cage.pid" "$work/$name-cage.log" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
        WLR_HEADLESS_OUTPUTS=1 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman QT_QPA_PLATFORM=wayland \
        cage -d -- sh -c 'echo $$ >"$0.pid"; exec "$@" >"$0.log" 2>&1' "$work/$name" "$@"
}

# A program ($2...) on an Xvfb with openbox of its own; its process id goes to $work/$1.pid,
# its output to $work/$1.log.
start_xvfb() {
    local name=$1
    shift
    local runtime
    runtime=$(runtime_for "$name")
    launch "$work/$name-xvfb.pid" "$work/$name-xvfb.log" \
        sh -c 'exec 3>"$0"; exec Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp' "$work/$name.display"
    wait_file "$work/$name.display" || return 1
    local display=":$(head -1 "$work/$name.display")"
    launch "$work/$name-openbox.pid" "$work/$name-openbox.log" XDG_RUNTIME_DIR="$runtime" DISPLAY="$display" openbox
    sleep 0.5
    launch "$work/$name.pid" "$work/$name.log" XDG_RUNTIME_DIR="$runtime" DISPLAY="$display" QT_QPA_PLATFORM=xcb "$@"
}

# CPU ticks (user + system) of process $1 so far.
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

hz=$(getconf CLK_TCK)
summary=()
declare -A run_medians
for run in $(seq "$runs"); do
    for server in $servers; do
        # The files of this pair: booth-$tag.*, square-$tag.* and their servers' *-$tag-*.
        tag=$server-$run
        "start_$server" "booth-$tag" "$booth" --show banner --repeat --fullscreen || exit 1
        "start_$server" "square-$tag" "$square" || exit 1
        wait_file "$work/booth-$tag.pid" && wait_file "$work/square-$tag.pid" || exit 1
        booth_pid=$(cat "$work/booth-$tag.pid")
        square_pid=$(cat "$work/square-$tag.pid")
        sleep "$warmup_s"
        echo "== $server, run $run of $runs: booth (pid $booth_pid) and square presenter (pid $square_pid), $windows windows of $window_s s"
        ratios=()
        for w in $(seq "$windows"); do
            b0=$(ticks "$booth_pid") s0=$(ticks "$square_pid")
            sleep "$window_s"
            b1=$(ticks "$booth_pid") s1=$(ticks "$square_pid")
            kill -0 "$booth_pid" 2>/dev/null && kill -0 "$square_pid" 2>/dev/null || {
                echo "wayland-cost: a program ended early:" >&2
                tail -3 "$work"/*.log >&2
                exit 1
            }
            ratio=$(awk -v b=$((b1 - b0)) -v s=$((s1 - s0)) 'BEGIN { if (s > 0) printf "%.2f", b / s; else printf "inf" }')
            ratios+=("$ratio")
            awk -v w="$w" -v b=$((b1 - b0)) -v s=$((s1 - s0)) -v hz="$hz" -v r="$ratio" -v t="$window_s" \
                'BEGIN { printf "window %d: booth %.2f s, square %.2f s of CPU in %d s; booth / square %s\n", w, b / hz, s / hz, t, r }'
        done
        kill -TERM "$booth_pid" "$square_pid"
        for _ in $(seq 100); do kill -0 "$booth_pid" 2>/dev/null || kill -0 "$square_pid" 2>/dev/null || break; sleep 0.05; done
        for file in "$work"/*-"$tag".pid "$work"/*-"$tag"-*.pid; do [ -e "$file" ] && kill "$(cat "$file")" 2>/dev/null; done
        grep -ho "[0-9]* frames presented, [0-9]* of them late" "$work/booth-$tag.log" | sed 's/^/booth: /'
        grep -ho "[0-9]* frames painted" "$work/square-$tag.log" | sed 's/^/square presenter: /'
        # Ratios mean something only when both presented at about the same rate.
        booth_frames=$(grep -ho "[0-9]* frames presented" "$work/booth-$tag.log" | grep -o "^[0-9]*")
        square_frames=$(grep -ho "[0-9]* frames painted" "$work/square-$tag.log" | grep -o "^[0-9]*")
        comparable=yes
        awk -v b="${booth_frames:-0}" -v s="${square_frames:-0}" 'BEGIN { exit !(b > 0 && s > 0 && b < 1.5 * s && s < 1.5 * b) }' ||
            { comparable=no; echo "WARNING: $server: the two did not present at a like rate; its ratios are not comparable"; }
        # median, lowest, highest
        read -r median lowest highest < <(printf '%s\n' "${ratios[@]}" | sort -g |
            awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }')
        run_medians[$server]+="$median "
        summary+=("$server, run $run: booth / square median $median, lowest $lowest, highest $highest (${#ratios[@]} windows)$([ "$comparable" = yes ] || echo "; NOT COMPARABLE")")
    done
done
echo "== CPU time of the booth over the square presenter's, window by window"
printf '%s\n' "${summary[@]}"
if [ "$runs" -gt 1 ]; then
    echo "== the runs' medians"
    for server in $servers; do
        # shellcheck disable=SC2086 # one median per word
        printf '%s\n' ${run_medians[$server]} | sort -g |
            awk -v server="$server" '{ v[NR] = $1; all = all (NR > 1 ? ", " : "") $1 }
                END { printf "%s: median %s of %d runs (sorted: %s)\n", server, v[int((NR + 1) / 2)], NR, all }'
    done
fi
