#!/usr/bin/env bash
# The booth running by itself on an X server (Xvfb, started with -noreset and its screen saver
# set to 3 s) with a window manager (openbox): the screen is kept awake while a show runs and
# blanks again once the program has closed; a show's box answers itself; the exit codes a
# supervisor acts on. Usage: unattended.sh PATH/TO/booth PATH/TO/screensaver_state.
set -uo pipefail

booth=$(realpath "${1:?usage: unattended.sh PATH/TO/booth PATH/TO/screensaver_state}")
state=$(realpath "${2:?usage: unattended.sh PATH/TO/booth PATH/TO/screensaver_state}")
source "$(dirname "$0")/lib.sh"
require_tools Xvfb openbox xdotool wmctrl xset import convert xwininfo
start_x -noreset
xset s 3 0
xset s noblank

# Starts the booth with the arguments and waits for its window.
start_booth() {
    "$booth" "$@" >"$work/booth.log" 2>&1 &
    booth_pid=$!
    win=$(wait_window "^2003") || { fail "the booth window did not open"; return 1; }
}
saver_is() { [ "$("$state")" = "$1" ]; }
in_log() { grep -q "$1" "$work/booth.log"; }

# Waits for the booth to end; sets `code` to its exit code and `ms` to the milliseconds since
# `since`, or fails when it is still running after half a minute.
ended() {
    local since=$1
    wait_until 30 eval '! kill -0 "$booth_pid" 2>/dev/null'
    ms=$(($(now_ms) - since))
    kill -0 "$booth_pid" 2>/dev/null && return 1
    wait "$booth_pid"
    code=$?
    booth_pid=""
}

# The server blanks after 3 s without input: the test can see it.
t0=$(now_ms)
if wait_until 20 saver_is on; then pass "the screen saver comes on ($(($(now_ms) - t0)) ms without input)"; else fail "the screen saver did not come on"; fi
xset s reset

# A repeating banner show keeps it off for 8 s, more than twice the server's 3 s; a close
# request ends the booth with 0; it comes on again.
start_booth --show banner --repeat --fullscreen --hide-cursor && {
    wait_until 20 in_log "show started" || fail "the banner show did not start"
    # The server may have blanked while the program started (a busy machine): from a reset once
    # the show runs, off for 8 s, more than twice the server's 3 s.
    xset s reset
    wait_until 20 saver_is off || fail "the screen saver is not off during a repeating banner show"
    if holds_for 8 saver_is off; then pass "for 8 s of a repeating banner show the screen saver stays off"; else
        fail "during a repeating banner show the screen saver came on"; fi
    wait_until 10 has_ink 20 20 260 260 && pass "the show draws" || fail "the show drew nothing"
    t0=$(now_ms)
    wmctrl -i -c "$win"
    if ended "$t0"; then
        [ "$code" -eq 0 ] && pass "a close request ends the booth with 0 in $ms ms" ||
            fail "a close request ended the booth with $code in $ms ms"
    else
        fail "the booth still runs 2 s after a close request"
    fi
    grep -q "screen kept awake by the X screen saver extension" "$work/booth.log" &&
        pass "the log says how the screen is kept awake" || fail "the log does not say how the screen is kept awake"
    t0=$(now_ms)
    if wait_until 20 saver_is on; then pass "once the booth has closed the screen saver comes on again ($(($(now_ms) - t0)) ms)"; else
        fail "after the booth closed the screen saver is $("$state")"; fi
}
xset s reset

# 旋轉字 from the command line: its box answers itself and the letters fall, no key pressed.
crowd() { convert "$1" -crop 320x260+0+0 +repage -colorspace Gray -threshold 90% -format "%[fx:1-mean]" info:; }
# Two screenshots one after the other (both taken before either is looked at: on a busy machine
# ImageMagick takes seconds), the letters on the first and some pixels moved between them.
falling() {
    import -window "$win" "$work/fall1.png" 2>/dev/null
    import -window "$win" "$work/fall2.png" 2>/dev/null
    moved=$(compare -metric AE "$work/fall1.png" "$work/fall2.png" null: 2>&1)
    awk -v v="$(crowd "$work/fall1.png")" 'BEGIN { exit !(v > 0.01) }' && [ "${moved%% *}" -gt 0 ]
}
start_booth --show falling --message-seconds 1 && {
    boxed() { grep -q 'message box "Start falling texts!" answered with OK after 1.' "$work/booth.log"; }
    wait_until 20 boxed && pass "the log records the box and its answer" || fail "the log does not record the box's answer"
    # Tried until the show has ended (its letters fall for 8 s after the box).
    seen=no
    fell() { if falling; then seen=yes; return 0; fi; in_log "show ended"; }
    wait_until 60 fell
    [ "$seen" = yes ] && pass "the letters fall with no key pressed" || fail "no falling letters on the window ($moved pixels moved)"
    wmctrl -i -c "$win"
    ended "$(now_ms)"
}

# A show started by a click keeps the screen awake too: 電機電通 clicked on the panel (docked 2
# pixels from the client area's bottom-right corner, 129 x 297), Repeat checked as it starts.
xset s reset
start_booth && {
    wait_settled || fail "the booth window was not maximised"
    read -r width height < <(client_size)
    # The panel drawn: its buttons' captions are on the window.
    wait_until 20 has_ink $((width - 131)) $((height - 299)) 129 297 || fail "the panel was not drawn"
    xdotool mousemove --window "$win" $((width - 131 + 48)) $((height - 299 + 160)) click 1
    wait_until 20 in_log "show started: 電機電通 (by a click)" || fail "the click started no show"
    xset s reset
    wait_until 20 saver_is off || fail "the screen saver is not off during a clicked show"
    if holds_for 5 saver_is off; then pass "for 5 s of a clicked repeating banner show the screen saver stays off"; else
        fail "during a clicked repeating banner show the screen saver came on"; fi
    grep -q "show started: 電機電通 (by a click)" "$work/booth.log" && ! grep -q "show ended" "$work/booth.log" &&
        pass "the log says the show was clicked and runs on" || fail "the log does not record a clicked show running on"
    wmctrl -i -c "$win"
    ended "$(now_ms)"
}
xset s reset

# Another program destroys the window: the booth ends, not with 0.
start_booth --show banner --repeat && {
    wait_until 20 in_log "show started" || fail "the banner show did not start"
    t0=$(now_ms)
    xdotool windowclose "$win" 2>/dev/null
    if ended "$t0"; then
        [ "$code" -eq 4 ] && pass "a destroyed window ends the booth with code 4 in $ms ms" ||
            fail "a destroyed window ended the booth with $code in $ms ms"
    else
        fail "the booth still runs 2 s after its window was destroyed"
    fi
}

finish
