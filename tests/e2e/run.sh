#!/usr/bin/env bash
# The booth as a user meets it: the real executable on an X server (Xvfb) with a window
# manager (openbox), real clicks and keys (xdotool), real close requests (wmctrl -c, what the
# title bar's close button sends), checked from screenshots (ImageMagick) and exit codes.
# Usage: run.sh PATH/TO/booth. Exits 77 (skipped) when the X tools are not installed.
set -uo pipefail

booth=$(realpath "${1:?usage: run.sh PATH/TO/booth}")
source "$(dirname "$0")/lib.sh"
require_tools Xvfb openbox xdotool wmctrl import convert xwininfo
start_x

# Starts the booth and waits until its window is shown maximised, its size settled and its
# panel drawn.
start_booth() {
    "$booth" >"$work/booth.log" 2>&1 &
    booth_pid=$!
    win=$(wait_window "^2003") || { fail "the booth window did not open"; return 1; }
    wait_settled || { fail "the booth window was not maximised"; return 1; }
    read -r width height < <(client_size)
    wait_until 10 has_ink $((width - 131)) $((height - 299)) 129 297 || { fail "the panel was not drawn"; return 1; }
}

# Clicks a point of the control panel, given relative to the panel's top-left corner; the
# panel is docked 2 pixels from the client area's bottom-right corner and is 129 x 297.
click_panel() {
    xdotool mousemove --window "$win" $((width - 131 + $1)) $((height - 299 + $2)) click 1
}
click_test() { click_panel 48 40; }
click_spin() { click_panel 48 80; }
click_president() { click_panel 48 121; }
click_departments() { click_panel 48 160; }
click_font() { click_panel 48 203; }
click_new() { click_panel 101 244; }
click_repeat() { click_panel 16 280; }


# Asks the window manager to close the window and checks that the program ends with code 0
# within a second.
close_within_a_second() {
    local what=$1 t0 t1 code
    t0=$(now_ms)
    wmctrl -i -c "$win"
    for _ in $(seq 500); do kill -0 "$booth_pid" 2>/dev/null || break; sleep 0.01; done
    t1=$(now_ms)
    if kill -0 "$booth_pid" 2>/dev/null; then
        fail "$what: still running $((t1 - t0)) ms after the close request"
        kill "$booth_pid"
        wait "$booth_pid" 2>/dev/null
    else
        wait "$booth_pid"
        code=$?
        if [ "$code" -eq 0 ] && [ $((t1 - t0)) -le 1000 ]; then
            pass "$what: ended with code 0, $((t1 - t0)) ms after the close request"
        else
            fail "$what: ended with code $code, $((t1 - t0)) ms after the close request"
        fi
    fi
    booth_pid=""
}

# 測試: the dial appears; a close request during its 1.5 s pause ends the program.
start_booth && {
    click_test
    cx=$((height / 2))
    wait_until 5 has_ink $((cx - 120)) $((cx - 120)) 240 240 && pass "測試 draws its dial" || fail "測試 drew no dial"
    close_within_a_second "close during 測試"
}

# 旋轉字, before its message box: the spinning 雪 and the upright 花 are on the window.
start_booth && {
    click_spin
    wait_until 5 has_ink 180 0 100 45 && pass "旋轉字 draws its glyphs" || fail "旋轉字 drew no glyphs"
    close_within_a_second "close during 旋轉字 before its message box"
}

# 旋轉字 while "Start falling texts!" is open.
start_booth && {
    click_spin
    if wait_window "^booth$" >/dev/null; then
        pass "旋轉字 opens its message box"
        close_within_a_second "close while 旋轉字's message box is open"
    else
        fail "旋轉字 opened no message box"
    fi
}

# The banner shows, repeating: each spins its first cell, and a close request ends it.
banner_show() {
    local name=$1 click=$2
    start_booth && {
        $click
        wait_until 5 has_ink 20 20 260 260 && pass "$name spins its first cell" || fail "$name drew no cell"
        close_within_a_second "close during a repeating $name"
    }
}
banner_show 電機電通 click_departments
banner_show 總統好 click_president
banner_show New click_new

# 選字形: the box naming the font, answered with Enter, then the font dialog.
open_font_dialog() {
    click_font
    wait_window "^booth$" >/dev/null || { fail "選字形 showed no name box"; return 1; }
    xdotool key Return
    wait_window "^Font$" >/dev/null || { fail "選字形 opened no font dialog"; return 1; }
}
# Presses the keys and tells whether the font dialog is gone (within 5 s).
dialog_open() { xdotool search --onlyvisible --name "^Font$" >/dev/null 2>&1; }
dialog_gone_after() {
    xdotool key "$@"
    wait_until 5 eval '! dialog_open'
}

# One Escape cancels the whole dialog. Then a 150-point font chosen by keyboard (Alt+S, the
# size, Enter) and a banner show in it.
start_booth && {
    if open_font_dialog; then
        if dialog_gone_after Escape; then
            pass "one Escape cancels the font dialog"
        else
            fail "one Escape left the font dialog open"
            xdotool key Escape
        fi
    fi
    if open_font_dialog; then
        xdotool key alt+s ctrl+a
        xdotool type 150
        if dialog_gone_after Return; then
            pass "Enter accepts the font dialog"
        else
            fail "Enter did not accept the font dialog"
            xdotool key Escape
        fi
    fi
    click_departments
    wait_until 5 has_ink 20 20 260 260 || fail "電機電通 in a 150-point font drew no cell"
    close_within_a_second "close during 電機電通 in a 150-point font"
}

# A click during a pause waits until the show returns: "Repeat" clicked during 測試's dial
# pause is still checked until the show has ended, then cleared.
checked() { has_ink $((width - 131 + 9)) $((height - 299 + 275)) 11 11; }
start_booth && {
    checked || fail "Repeat does not start checked"
    click_test
    cx=$((height / 2))
    wait_until 5 has_ink $((cx - 120)) $((cx - 120)) 240 240 || fail "測試 drew no dial"
    # The dial's pause is 1.5 s: the click lands in it, and is held for the rest of it.
    click_repeat
    holds_for 0.5 checked && pass "a click during a pause waits" || fail "a click during a pause went through at once"
    wait_until 20 eval '! checked' && pass "the held click is handled once the show returns" || fail "the held click was lost"
    close_within_a_second "close after 測試"
}

finish
