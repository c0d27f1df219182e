#!/usr/bin/env bash
# The control page in a real browser (headless Chromium through Selenium) against the booth in
# a real window (Xvfb with openbox), as a phone on the booth's network would use it.
# Usage: browser.sh PATH/TO/booth [SCREENSHOT.png]; the page's phone-sized screenshot is saved
# to SCREENSHOT.png when given, and every screenshot the test takes (phone and desktop, each
# language) into the folder $BOOTH_PAGE_SHOTS when it is set.
set -uo pipefail

booth=$(realpath "${1:?usage: browser.sh PATH/TO/booth [SCREENSHOT.png]}")
shot=${2:-}
here=$(dirname "$(realpath "$0")")
source "$here/lib.sh"
require_tools Xvfb openbox xdotool xwininfo import convert chromium chromedriver
# Debian's Selenium, whatever Python a shell may put first.
if ! /usr/bin/python3 -c "import selenium" 2>/dev/null; then
    [ "${CI:-}" = "true" ] && { echo "e2e: python3-selenium is not installed"; exit 1; }
    echo "e2e: python3-selenium is not installed; skipped"
    exit 77
fi

start_x
# The falling show's box answers itself after 15 s: commands sent meanwhile wait that long.
"$booth" --no-repeat --guest "來賓們" --message-seconds 15 --control-listen 127.0.0.1:0 2>"$work/booth.log" &
booth_pid=$!
win=$(wait_window "^2003") || { echo "FAIL the booth window"; cat "$work/booth.log"; exit 1; }
wait_until 10 grep -q "control page on" "$work/booth.log" || { echo "FAIL the control page did not start"; cat "$work/booth.log"; exit 1; }
port=$(grep -o "control page on http://127.0.0.1:[0-9]*" "$work/booth.log" | grep -o "[0-9]*$")
url=$("$booth" --control-url --control-listen "127.0.0.1:$port")
if grep -q "$(cat "$XDG_CONFIG_HOME/booth/control-token")" "$work/booth.log"; then
    fail "the log never holds the token"
else
    pass "the log gives the page's address without the token"
fi
# The page's clicks start shows on the window as it stays.
wait_settled || fail "the booth window was not maximised"

/usr/bin/python3 "$here/control_page.py" --url "$url" --window "$win" --log "$work/booth.log" --work "$work" \
    ${shot:+--screenshot "$shot"} ${BOOTH_PAGE_SHOTS:+--shots "$BOOTH_PAGE_SHOTS"}
result=$?
touch "$work/page.out"
cat "$work/page.out"
passed=$((passed + $(grep -c "^PASS" "$work/page.out")))
failed=$((failed + $(grep -c "^FAIL" "$work/page.out")))
[ "$result" -eq 0 ] || [ "$failed" -gt 0 ] || { echo "FAIL the page test ended with $result"; failed=$((failed + 1)); }

# A second booth on the same port ends before its window opens, with exit code 2 and one line.
"$booth" --control-listen "127.0.0.1:$port" >/dev/null 2>"$work/second.log"
code=$?
if [ "$code" = 2 ] && [ "$(grep -c "^booth: cannot listen on 127.0.0.1:$port" "$work/second.log")" = 1 ] &&
    ! grep -q "the booth was closed" "$work/second.log"; then
    pass "a port in use ends a second booth with exit code 2 and one line"
else
    fail "a port in use: exit code $code"; cat "$work/second.log"
fi
finish
