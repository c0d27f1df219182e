#!/usr/bin/env bash
# The booth filling a screen, sharp, on an X server (Xvfb) with a window manager (openbox):
# with the desktop scaling by 2 (QT_SCALE_FACTOR=2) a cell's borders are 2 pixels wide at
# twice their logical place and its glyphs are drawn at the screen's resolution, not a small
# picture made larger; with two monitors on one screen (xrandr --setmonitor), --screen opens
# on the one named, and when it is removed the booth moves to the other and its show goes on.
# Usage: zoom.sh PATH/TO/booth.
set -uo pipefail

booth=$(realpath "${1:?usage: zoom.sh PATH/TO/booth}")
source "$(dirname "$0")/lib.sh"
require_tools Xvfb openbox xdotool wmctrl xwininfo xrandr import convert compare
start_x -noreset -screen 0 2560x1600x24

start_booth() {
    "$@" >"$work/booth.log" 2>&1 &
    booth_pid=$!
    win=$(wait_window "^2003") || { fail "the booth window did not open"; tail -5 "$work/booth.log"; return 1; }
}
stop_booth() {
    kill "$booth_pid" 2>/dev/null
    wait "$booth_pid" 2>/dev/null
    booth_pid=""
}
# Whether every pixel of a column (or row) of a picture, over a stretch, is pure black.
black_column() { convert "$1" -crop "1x$4+$2+$3" +repage -format "%[fx:maxima.r+maxima.g+maxima.b == 0]" info:; }
black_row() { convert "$1" -crop "$4x1+$2+$3" +repage -format "%[fx:maxima.r+maxima.g+maxima.b == 0]" info:; }

# The desktop scales by 2: the first cell, 300 x 300 logical pixels, is 600 x 600 on the screen.
# Its first cell, once drawn, has borders 2 pixels wide at twice their place (away from the
# corner, where each capture prints its character in a white box).
borders_doubled() {
    import -window "$win" "$work/scaled.png" 2>/dev/null
    local x y
    for x in 0 1 598 599; do [ "$(black_column "$work/scaled.png" $x 100 460)" = 1 ] || return 1; done
    for y in 0 1; do [ "$(black_row "$work/scaled.png" 100 $y 460)" = 1 ] || return 1; done
    for x in 2 597; do [ "$(black_column "$work/scaled.png" $x 100 460)" = 0 ] || return 1; done
    [ "$(black_row "$work/scaled.png" 100 2 460)" = 0 ]
}
start_booth env QT_SCALE_FACTOR=2 "$booth" --show banner --repeat && {
    wait_until 10 borders_doubled && pass "at a scale of 2 the cell's borders are 2 pixels wide at twice their place" ||
        fail "at a scale of 2 the cell's borders are not 2 pixels wide at 0 and 598"
    # Inside the cell: a picture drawn at 300 x 300 and made larger is what shrinking it and
    # enlarging it again gives back; a picture drawn fine is not.
    convert "$work/scaled.png" -crop 592x592+4+4 +repage "$work/cell.png"
    convert "$work/cell.png" -sample 50% "$work/small.png"
    convert "$work/small.png" -sample 200% "$work/nearest.png"
    convert "$work/small.png" -filter Triangle -resize 200% "$work/smooth.png"
    near=$(compare -metric AE -fuzz 20% "$work/cell.png" "$work/nearest.png" null: 2>&1)
    smooth=$(compare -metric AE -fuzz 20% "$work/cell.png" "$work/smooth.png" null: 2>&1)
    [ "${near%% *}" -gt 3000 ] && [ "${smooth%% *}" -gt 3000 ] &&
        pass "the glyphs are drawn fine ($near and $smooth pixels differ from the nearest and smooth enlargements)" ||
        fail "the glyphs look enlarged ($near and $smooth pixels differ from the nearest and smooth enlargements)"
    stop_booth
}

# Two monitors on the one screen.
xrandr --setmonitor LEFT 1280/338x1600/423+0+0 none >/dev/null
xrandr --setmonitor RIGHT 1280/338x1600/423+1280+0 none >/dev/null
"$booth" --screen MIDDLE >"$work/unknown.log" 2>&1
code=$?
[ "$code" -eq 2 ] && [ "$(wc -l <"$work/unknown.log")" -eq 1 ] && grep -q 'no screen "MIDDLE"; the screens are 0 LEFT, 1 RIGHT' "$work/unknown.log" &&
    pass "an unknown screen gets exit code 2 and one line" || fail "an unknown screen: code $code, $(cat "$work/unknown.log")"

placed() { read -r x width < <(xwininfo -id "$win" | awk '/Absolute upper-left X/{x=$4} /Width:/{w=$2} END{print x, w}'); }
on_right() { placed && [ "$x" -eq 1280 ] && [ "$width" -eq 1280 ]; }
left_of_right() { placed && [ "$x" -lt 1280 ]; }
changed() {
    import -window "$win" "$work/two.png" 2>/dev/null
    moved=$(compare -metric AE "$work/one.png" "$work/two.png" null: 2>&1)
    awk -v n="${moved%% *}" 'BEGIN { exit !(n > 0) }'
}
start_booth "$booth" --screen RIGHT --fullscreen --show banner --repeat && {
    wait_until 10 on_right && pass "--screen RIGHT opens full screen on it" || fail "--screen RIGHT opened at x $x, $width wide"
    xrandr --delmonitor RIGHT >/dev/null
    wait_until 10 left_of_right && pass "with RIGHT gone the booth moved to x $x" ||
        fail "with RIGHT gone the booth stayed at x $x"
    import -window "$win" "$work/one.png" 2>/dev/null
    wait_until 5 changed && kill -0 "$booth_pid" 2>/dev/null &&
        pass "its show goes on there" || fail "its show did not go on ($moved pixels changed)"
    grep -q "the booth's screen RIGHT went away" "$work/booth.log" && pass "the log says the screen went away" ||
        fail "the log does not say the screen went away"
    stop_booth
}

finish
