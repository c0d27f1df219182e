#!/usr/bin/env bash
# The booth under Wayland compositors, as a kiosk runs it: cage (headless, pixman) with the
# booth on Qt's `wayland` platform and on `xcb` through Xwayland, and weston's headless
# backend; checked from the compositors' own screenshots (grim, weston-screenshooter), the exit
# codes a wrapper records (cage does not pass its child's on) and the log.
#
# cage refuses to run as root: as root, the compositors run as the user `boothtest`, made
# here when missing. cage is started with its output turned half a turn (-r -r): cage 0.1.4
# hands a full-screen client's buffer straight to the output and, when a screenshot makes it
# compose, composes only what changed since into a buffer that never held the picture, so a
# screenshot of a directly shown window is black where nothing changed lately. A turned output
# is always composed, and grim turns the picture back.
# PART: `shows` (the pictures, the outputs, the compositor going away, Xwayland's screen saver),
# `timed` (the session idle within 5 s of a show's end, SIGTERM answered within a second: the
# machine's time, so ctest runs this part alone), or both when not given.
# Usage: wayland.sh PATH/TO/booth [PART]. Exits 77 (skipped) when the tools are not installed.
set -uo pipefail

booth=$(realpath "${1:?usage: wayland.sh PATH/TO/booth [shows|timed]}")
part=${2:-all}
case $part in shows | timed | all) ;; *) echo "wayland.sh: no part $part" >&2; exit 2 ;; esac
part_runs() { [ "$part" = all ] || [ "$part" = "$1" ]; }
source "$(dirname "$0")/lib.sh"
require_tools cage grim weston weston-screenshooter swayidle convert compare
source "$(dirname "$0")/compositor_lib.sh"
"${as_user[@]}" test -x "$booth" || { fail "the booth at $booth cannot be run by the compositors' user"; finish; exit; }
# cage's output turned half a turn (see above); weston's debug protocol for its screenshooter.
cage_options="-r -r"
weston_options=(--debug)

# A screenshot of the whole output into $work/$1.png, by the running compositor's own means.
shot() {
    rm -f "$work/$1.png"
    if [ "$display" = wayland-0 ]; then
        as_compositor WAYLAND_DISPLAY=$display grim "$work/$1.png"
    else
        (cd "$work" && as_compositor WAYLAND_DISPLAY=$display timeout 10 weston-screenshooter &&
            mv "$work"/wayland-screenshot-*.png "$work/$1.png")
    fi
    [ -s "$work/$1.png" ]
}

# The share of pixels not white (or near it) in rectangle x y w h of screenshot $1.
ink_in() {
    convert "$work/$1.png" -crop "$4x$5+$2+$3" +repage -colorspace Gray -threshold 90% -format "%[fx:1-mean]" info:
}
inked() { awk -v v="$(ink_in "$@")" 'BEGIN { exit !(v > 0.01) }'; }
# A letter's worth at least: more than 0.05 % of the rectangle (some 50 pixels of 320 x 340;
# where the letters land is random, and a few runs in ten had fewer than 0.2 % there).
lettered() { awk -v v="$(ink_in "$@")" 'BEGIN { exit !(v > 0.0005) }'; }
blank() { awk -v v="$(ink_in "$@")" 'BEGIN { exit !(v < 0.001) }'; }

# Ends the booth with SIGTERM and waits up to `tries` hundredths of a second for its code;
# sets `code` and `ms`.
stop_booth() {
    local tries=${1:-300} t0
    t0=$(now_ms)
    kill -TERM "$booth_pid" 2>/dev/null
    for _ in $(seq "$tries"); do [ -s "$work/code" ] && break; sleep 0.01; done
    ms=$(($(now_ms) - t0))
    code=$(cat "$work/code" 2>/dev/null)
    booth_pid=""
    cleanup_compositor
}

# The idle window, a falling-letters show and a repeating banner, on compositor $1 ("cage" or
# "weston") and Qt platform $2.
check_shows() {
    local compositor=$1 platform=$2 where="$1, $2"
    "start_$compositor" "$platform" && {
        # Before the window is up the output is black: white and the panel together are the
        # window. (White below weston's own panel, which takes the output's top 32 pixels.)
        idle_drawn() { shot idle && blank idle 20 60 1000 340 && inked idle 1150 440 128 276; }
        if wait_until 15 idle_drawn; then
            pass "$where: the idle window is white with the panel in the bottom-right corner"
        elif [ -s "$work/idle.png" ]; then
            fail "$where: the idle window: $(ink_in idle 20 60 1000 340) inked where white, $(ink_in idle 1150 440 128 276) where the panel is"
        else
            fail "$where: no screenshot of the idle window"
        fi
        grep -q "on the Qt platform \"$platform\"" "$work/booth.log" && pass "$where: the log names the platform" ||
            fail "$where: the log does not name the platform $platform"
        stop_booth
    }

    # The box answers itself after 5 s; the letters then fall for about 8 s.
    "start_$compositor" "$platform" --show falling --fullscreen && {
        # Two screenshots half a second apart differ while letters fall.
        falling() {
            shot fall1 && sleep 0.5 && shot fall2 || return 1
            moved=$(compare -metric AE "$work/fall1.png" "$work/fall2.png" null: 2>&1)
            awk -v n="${moved%% *}" 'BEGIN { exit !(n > 0) }'
        }
        fallen() { shot fall3 && lettered fall3 0 380 320 340; }
        if ! wait_until 20 grep -q "answered with OK" "$work/booth.log"; then
            fail "$where: the falling show's box was not answered"
        elif wait_until 5 falling; then
            pass "$where: after the box, letters fall"
            wait_until 15 fallen && pass "$where: letters have fallen to the lower half" ||
                fail "$where: no letters in the lower half"
        else
            fail "$where: after the box, no falling letters ($moved pixels moved)"
        fi
        stop_booth
    }

    "start_$compositor" "$platform" --show banner --repeat --fullscreen && {
        cells_drawn() {
            shot banner && inked banner 0 0 900 3 && inked banner 0 0 3 600 && inked banner 300 612 370 36 &&
                blank banner 910 20 220 380 && blank banner 20 660 1100 50
        }
        if wait_until 15 cells_drawn; then
            pass "$where: the banner's cell borders and welcome line are drawn, white around the cells"
        elif [ -s "$work/banner.png" ]; then
            fail "$where: the banner: borders $(ink_in banner 0 0 900 3)/$(ink_in banner 0 0 3 600), welcome line $(ink_in banner 300 612 370 36), around $(ink_in banner 910 20 220 380)/$(ink_in banner 20 660 1100 50) inked"
        else
            fail "$where: no screenshot of the banner show"
        fi
        stop_booth
    }
}

if part_runs shows; then
    check_shows cage wayland
    check_shows cage xcb
    check_shows weston wayland
fi

# The compositor's idle inhibitor: swayidle (through cage's org_kde_kwin_idle) touches a file
# once the seat has been idle 3 s. Sets `idle_during` (yes or no) and `idle_after_ms` (the
# milliseconds from the show's end to the file, or "none" within 5 s).
idle_around_show() {
    local platform=$1 ended=""
    rm -f "$work/idle"
    start_cage "$platform" --show banner:3 || return 1
    as_compositor WAYLAND_DISPLAY=wayland-0 swayidle -w timeout 3 "touch $work/idle" >"$work/swayidle.log" 2>&1 &
    local swayidle_pid=$!
    idle_during=no
    for _ in $(seq 600); do
        grep -q "show ended" "$work/booth.log" && { ended=$(now_ms); break; }
        [ -e "$work/idle" ] && idle_during=yes
        sleep 0.05
    done
    idle_after_ms=none
    if [ -n "$ended" ] && [ "$idle_during" = no ]; then
        for _ in $(seq 100); do [ -e "$work/idle" ] && { idle_after_ms=$(($(now_ms) - ended)); break; }; sleep 0.05; done
    fi
    kill "$swayidle_pid" 2>/dev/null
    stop_booth
}
part_runs timed && idle_around_show wayland && {
    [ "$idle_during" = no ] && pass "cage, wayland: no idle while three banner cycles run" ||
        fail "cage, wayland: the session went idle during the show"
    [ "$idle_after_ms" != none ] && pass "cage, wayland: idle $idle_after_ms ms after the show ended, the booth still open" ||
        fail "cage, wayland: no idle within 5 s after the show ended"
    grep -q "screen kept awake by the Wayland compositor's idle inhibitor" "$work/booth.log" &&
        pass "cage, wayland: the log says the idle inhibitor holds the screen" ||
        fail "cage, wayland: the log does not name the idle inhibitor"
}
# Through Xwayland only the X screen saver extension is there, which cage never hears of:
# what happens is reported, not checked.
part_runs shows && idle_around_show xcb && {
    echo "INFO cage, xcb: idle during the show: $idle_during; idle after its end: $idle_after_ms ms"
    grep -q "on Xwayland: the X screen saver extension does not reach the Wayland compositor" "$work/booth.log" && pass "cage, xcb: the log says Xwayland keeps it" ||
        fail "cage, xcb: the log does not say that Xwayland keeps the screen saver extension to itself"
}

# --screen takes the compositor's output names.
part_runs shows && outputs=2 start_cage wayland --screen HEADLESS-2 && {
    wait_until 10 grep -q "on screen HEADLESS-2 " "$work/booth.log" && pass "cage, wayland: --screen HEADLESS-2 puts the booth there" ||
        fail "cage, wayland: --screen HEADLESS-2 was not taken"
    stop_booth
}
part_runs shows && outputs=2 start_cage wayland --screen HDMI-A-1 && {
    for _ in $(seq 200); do [ -s "$work/code" ] && break; sleep 0.05; done
    code=$(cat "$work/code" 2>/dev/null)
    [ "$code" = 2 ] && grep -q 'no screen "HDMI-A-1"; the screens are 0 HEADLESS-., 1 HEADLESS-.' "$work/booth.log" &&
        pass "cage, wayland: an output that is not there is a bad option naming the outputs" ||
        fail "cage, wayland: --screen HDMI-A-1 ended with '$code': $(tail -1 "$work/booth.log")"
    cleanup_compositor
}

# SIGTERM ends the booth with 0 within a second; the compositor going away ends it with an error.
# Up once its log names the platform.
window_up() { grep -q "on the Qt platform" "$work/booth.log"; }
part_runs timed && start_cage wayland && {
    wait_until 10 window_up || fail "cage, wayland: the booth did not come up"
    stop_booth 300
    [ "$code" = 0 ] && [ "$ms" -le 1000 ] && pass "SIGTERM ends the booth under cage with 0 in $ms ms" ||
        fail "SIGTERM ended the booth under cage with '$code' in $ms ms"
}
part_runs shows && start_cage wayland && {
    wait_until 10 window_up || fail "cage, wayland: the booth did not come up"
    kill -TERM "$compositor_pid"
    for _ in $(seq 500); do [ -s "$work/code" ] && break; sleep 0.01; done
    code=$(cat "$work/code" 2>/dev/null)
    [ -n "$code" ] && [ "$code" != 0 ] && pass "cage going away ends the booth with $code" ||
        fail "cage going away ended the booth with '$code'"
    cleanup_compositor
}

finish
