#!/usr/bin/env bash
# A kiosk that visitors cannot stop, on an X server (Xvfb) with and without a window manager
# (openbox): shows started by --show or a command start on the window as the window manager
# keeps it (the clock's grid where a click puts it); --locked ignores clicks and keys and still
# takes commands; what a visitor's click opens on a booth running by itself answers itself; a
# window unmapped, minimised or covered is brought back. Every wait polls with a deadline.
# Usage: visitors.sh PATH/TO/booth.
set -uo pipefail

booth=$(realpath "${1:?usage: visitors.sh PATH/TO/booth}")
source "$(dirname "$0")/lib.sh"
require_tools Xvfb openbox xdotool wmctrl import convert xwininfo xprop curl
start_x

log="$work/booth.log"
start_booth() {
    "$booth" "$@" >"$log" 2>&1 &
    booth_pid=$!
    win=$(wait_window "^2003" 200) || { fail "the booth window did not open ($*)"; return 1; }
}
stop_booth() {
    [ -n "$booth_pid" ] || return 0
    wmctrl -i -c "$win" 2>/dev/null || kill "$booth_pid"
    wait_until 10 eval '! kill -0 "$booth_pid" 2>/dev/null' || kill "$booth_pid"
    wait "$booth_pid" 2>/dev/null
    booth_pid=""
}
logged() { grep -q -- "$1" "$log"; }

# The rows of the window holding a line of at least 300 black pixels: the clock's grid lines
# (its labels are red and blue; only the grid is black).
grid_rows() {
    import -window "$win" "$work/grid.png" 2>/dev/null || return 1
    local height
    height=$(identify -format "%h" "$work/grid.png") || return 1
    local width
    width=$(identify -format "%w" "$work/grid.png")
    convert "$work/grid.png" -colorspace Gray -threshold 5% -negate -scale "1x$height!" -depth 16 txt:- 2>/dev/null |
        awk -F'[,:() ]+' -v w="$width" 'NR > 1 && $4 / 65535 * w >= 300 { printf "%s ", $2 }'
}
# Waits until three grid rows are drawn; prints them.
wait_grid() {
    local rows="" end=$(($(now_ms) + 30000))
    while [ "$(now_ms)" -lt "$end" ]; do
        rows=$(grid_rows)
        [ "$(wc -w <<<"$rows")" -eq 3 ] && { echo "$rows"; return 0; }
        sleep 0.2
    done
    echo "$rows"
    return 1
}
# The grid a click puts on the settled window: centred on half the client height.
expected_rows() { echo "$(($2 / 2 - 200)) $(($2 / 2)) $(($2 / 2 + 200)) "; }
click_panel() {
    local width height
    read -r width height < <(client_size)
    xdotool mousemove --window "$win" $((width - 131 + $1)) $((height - 299 + $2)) click "${3:-1}"
}

# --- Shows start on the final window --------------------------------------------------------
# Without a window manager the window is first shown at its own size and given the screen's
# area half a second later; with openbox it is maximised a moment after it is mapped. Either
# way the clock started by --show draws its grid where the clicked one does.
# Under openbox, main's booth drew at the height from before the maximise in about half the
# runs: four runs make the race show.
for wm in none openbox; do
    runs="1"
    [ "$wm" = none ] && stop_window_manager
    if [ "$wm" = openbox ]; then
        start_window_manager
        wait_until 10 wm_named || fail "openbox did not start"
        runs="1 2 3 4"
    fi
    for run in $runs; do
        start_booth --show clock --person-seconds 2 || continue
        shown=$(wait_grid)
        wait_still
        read -r width height < <(client_size)
        want=$(expected_rows "$width" "$height")
        [ "$shown" = "$want" ] && pass "$wm, run $run: --show clock draws its grid at rows $shown(client height $height)" ||
            fail "$wm, run $run: --show clock drew its grid at rows '$shown', a click puts it at '$want'"
        if [ "$run" = 1 ]; then
            # Without a window manager the window is never settled when the show is due.
            [ "$wm" = none ] && { logged "the window settled at" && pass "$wm: the log says when the window settled" ||
                fail "$wm: the log does not say when the window settled"; }
            # The clicked show on the same booth, once --show's has ended.
            wait_until 30 logged "show ended: 測試" || fail "$wm: the clock show did not end"
            : >"$work/grid.png"
            click_panel 48 40
            clicked=$(wait_grid)
            [ "$clicked" = "$want" ] && pass "$wm: the clicked clock draws its grid at rows $clicked too" ||
                fail "$wm: the clicked clock drew its grid at rows '$clicked', expected '$want'"
            wait_until 30 eval '[ "$(grep -c "show ended: 測試" "$log")" -ge 2 ]'
            # A visitor's click on 選字形 on a booth running by itself: the box of the face's
            # name, then the font chooser, each answer themselves after --person-seconds.
            click_panel 48 203
            # The wait is the booth's own (--person-seconds 2); the time it logs is measured
            # from the chooser's showing, a little after its timer started.
            if wait_until 30 logged "the font chooser answers itself with Cancel after 2.0 s" &&
                wait_until 30 logged "the font chooser was answered with Cancel after"; then
                pass "$wm: the box and the font chooser a visitor opened answered themselves after 2 s"
            else
                fail "$wm: the font chooser a visitor opened did not answer itself"
                grep "box\|font chooser" "$log"
            fi
        fi
        stop_booth
    done
done

# --- --locked -------------------------------------------------------------------------------
start_booth --locked --control-listen 127.0.0.1:0 && {
    wait_until 10 logged "control page on" && wait_still
    port=$(grep -o "control page on http://127.0.0.1:[0-9]*" "$log" | grep -o "[0-9]*$")
    token=$(cat "$XDG_CONFIG_HOME/booth/control-token")
    read -r width height < <(client_size)
    # Where the panel would be: nothing drawn; a right click, a click on 測試 and a key change
    # nothing.
    panel_ink=$(ink $((width - 131)) $((height - 299)) 129 297)
    click_panel 48 40
    xdotool mousemove --window "$win" 200 200 click 3
    xdotool key --window "$win" space Return
    wait_until 5 logged "was ignored: the booth is locked"
    sleep 1  # a show a click would have started draws within a second; none may
    awk -v v="$panel_ink" 'BEGIN { exit !(v < 0.001) }' && ! has_ink $((width - 131)) $((height - 299)) 129 297 &&
        pass "locked: the panel never shows" || fail "locked: the panel shows (ink $panel_ink)"
    ! logged "show started" && pass "locked: a click on the panel's place starts no show" ||
        fail "locked: a click started a show"
    [ "$(grep -c "was ignored: the booth is locked" "$log")" -eq 1 ] && pass "locked: the ignored input is logged once" ||
        fail "locked: the ignored input was logged $(grep -c "was ignored" "$log") times"
    answer=$(curl -s -H "Authorization: Bearer $token" -d '{"command":"play","show":"clock"}' "http://127.0.0.1:$port/api/command")
    wait_until 20 logged "show started: 測試 (by a command)" && pass "locked: a command still starts a show" ||
        fail "locked: a command did not start a show ($answer)"
    stop_booth
}

# --- Unmapped, minimised, covered: brought back -----------------------------------------------
viewable() { xwininfo -id "$win" 2>/dev/null | grep -q "Map State: IsViewable"; }
start_booth --show banner --repeat --fullscreen && {
    wait_until 10 logged "show started"
    count() { grep -c -- "$1" "$log"; }
    for how in windowunmap windowminimize; do
        hidden_before=$(count "nobody sees the booth") seen_before=$(count "the window is seen again")
        xdotool "$how" "$win"
        if wait_until 10 eval '[ "$(count "nobody sees the booth")" -gt "$hidden_before" ]' &&
            wait_until 10 eval '[ "$(count "the window is seen again")" -gt "$seen_before" ]' && wait_until 10 viewable; then
            pass "$how: the booth's window is back"
        else
            fail "$how: the booth's window did not come back"
        fi
    done
    logged "the window is unmapped: nobody sees the booth; it maps and raises its window again" &&
        pass "the log says the window was unmapped and brought back" || fail "the log does not say the window was unmapped"
    logged "the window is minimised: nobody sees the booth" && pass "the log says the window was minimised" ||
        fail "the log does not say the window was minimised"
    [ "$(grep -c "the window is seen again" "$log")" -ge 2 ] && pass "the log says the window was seen again" ||
        fail "the log does not say the window was seen again"
    # Another full-screen window over it: covered, and it raises itself above.
    first_pid=$booth_pid first_win=$win first_log=$log
    log="$work/cover.log"
    "$booth" --fullscreen >"$log" 2>&1 &
    cover_pid=$!
    log=$first_log
    seen_before=$(grep -c "the window is seen again" "$log")
    if wait_until 15 logged "the window is covered by another window" &&
        wait_until 10 eval '[ "$(grep -c "the window is seen again" "$log")" -gt "$seen_before" ]'; then
        pass "a window covering the booth: the booth comes back to the front"
    else
        fail "a window covering the booth: the booth did not notice or come back"
    fi
    kill "$cover_pid" 2>/dev/null
    wait "$cover_pid" 2>/dev/null
    win=$first_win booth_pid=$first_pid
    stop_booth
}

# A booth a person runs (no --show) is not pulled back, but the log says nobody sees it.
start_booth && {
    wait_still
    xdotool windowminimize "$win"
    wait_until 10 logged "the window is minimised: nobody sees the booth" && pass "run by a person: a minimised window is noticed" ||
        fail "run by a person: a minimised window is not noticed"
    sleep 1.5  # it would have been brought back within a second; it must not
    ! viewable && ! logged "bringing the window back" && pass "run by a person: the window stays minimised" ||
        fail "run by a person: the window was brought back"
    stop_booth
}

finish
