#!/usr/bin/env bash
# The control page in a real browser (headless Chromium through Selenium) against the booth in
# a real window (Xvfb with openbox), as a phone on the booth's network would use it.
# Usage: browser.sh PATH/TO/booth [SCREENSHOT.png]; the page's phone-sized screenshot is saved
# to SCREENSHOT.png when given.
set -uo pipefail

booth=$(realpath "${1:?usage: browser.sh PATH/TO/booth [SCREENSHOT.png]}")
shot=${2:-}
here=$(dirname "$(realpath "$0")")
source "$here/lib.sh"
require_tools Xvfb openbox xdotool import convert chromium chromedriver
# Debian's Selenium, whatever Python a shell may put first.
if ! /usr/bin/python3 -c "import selenium" 2>/dev/null; then
    [ "${CI:-}" = "true" ] && { echo "e2e: python3-selenium is not installed"; exit 1; }
    echo "e2e: python3-selenium is not installed; skipped"
    exit 77
fi

start_x
export XDG_CONFIG_HOME="$work/config"
"$booth" --no-repeat --guest "來賓們" --control-listen 127.0.0.1:0 2>"$work/booth.log" &
booth_pid=$!
win=$(wait_window "^2003" 200) || { echo "FAIL the booth window"; cat "$work/booth.log"; exit 1; }
for _ in $(seq 100); do grep -q "control page on" "$work/booth.log" && break; sleep 0.05; done
port=$(grep -o "control page on http://127.0.0.1:[0-9]*" "$work/booth.log" | grep -o "[0-9]*$")
url=$("$booth" --control-url --control-listen "127.0.0.1:$port")
if grep -q "$(cat "$XDG_CONFIG_HOME/booth/control-token")" "$work/booth.log"; then
    fail "the log never holds the token"
else
    pass "the log gives the page's address without the token"
fi
sleep 1

/usr/bin/python3 "$here/control_page.py" --url "$url" --window "$win" --log "$work/booth.log" --work "$work" \
    ${shot:+--screenshot "$shot"}
result=$?
passed=$((passed + $(cat "$work/page.out" 2>/dev/null | grep -c "^PASS")))
failed=$((failed + $(cat "$work/page.out" 2>/dev/null | grep -c "^FAIL")))
cat "$work/page.out" 2>/dev/null
[ "$result" -eq 0 ] || [ "$failed" -gt 0 ] || { echo "FAIL the page test ended with $result"; failed=$((failed + 1)); }
finish
