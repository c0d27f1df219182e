#!/usr/bin/env bash
# The booth and the session's screen saver service, on a private session bus of its own
# (dbus-run-session) with a stand-in for the service: Inhibit with the application's name and
# a reason when a show starts, UnInhibit with its cookie when the show ends or the program
# does; with no service, one log line and the show runs.
# Usage: screensaver_dbus.sh PATH/TO/booth PATH/TO/fake_screensaver.
set -uo pipefail

booth=$(realpath "${1:?usage: screensaver_dbus.sh PATH/TO/booth PATH/TO/fake_screensaver}")
fake=$(realpath "${2:?usage: screensaver_dbus.sh PATH/TO/booth PATH/TO/fake_screensaver}")
source "$(dirname "$(realpath "$0")")/bus_lib.sh"
on_private_bus "" "$0" "$@"

fake_pid=""
booth_pid=""

# Asks the booth to stop as a service manager would, and tells its exit code.
stop_booth() {
    kill -TERM "$booth_pid"
    wait "$booth_pid"
    local code=$?
    booth_pid=""
    return $code
}

"$fake" >"$work/calls" 2>"$work/fake.log" &
fake_pid=$!
pids+=("$fake_pid")
wait_for "$work/calls" ready 10 || { echo "the stand-in service did not start"; cat "$work/fake.log"; exit 1; }

# A show that ends: Inhibit at its start, UnInhibit with the same cookie at its end.
"$booth" --show banner:1 2>"$work/one.log" &
booth_pid=$!
pids+=("$booth_pid")
if wait_for "$work/one.log" "the playlist is over" 20; then
    sleep 0.2
    [ "$(sed -n 2p "$work/calls")" = "Inhibit booth|the exhibition booth is showing -> 1" ] &&
        pass "Inhibit is called with the application's name and a reason when a show starts" ||
        fail "the first call was: $(sed -n 2p "$work/calls")"
    [ "$(sed -n 3p "$work/calls")" = "UnInhibit 1" ] && pass "UnInhibit gives the cookie back when the show ends" ||
        fail "after the show ended: $(sed -n 3p "$work/calls")"
else
    fail "the show did not end"
fi
stop_booth && pass "the booth stops with 0" || fail "the booth stopped with $?"

# The program ends while a show runs: UnInhibit on its way out.
"$booth" --show banner --repeat 2>"$work/two.log" &
booth_pid=$!
pids+=("$booth_pid")
if wait_for "$work/two.log" "screen kept awake by the session's screen saver service (cookie 2)" 20; then
    pass "a repeating show holds the screen awake"
else
    fail "a repeating show did not hold the screen awake"
fi
stop_booth
[ "$(tail -1 "$work/calls")" = "UnInhibit 2" ] && pass "UnInhibit gives the cookie back when the program ends" ||
    fail "after the program ended: $(tail -1 "$work/calls")"

# A service that refuses to take the cookie back: the log says so, and never that the screen
# may sleep again.
kill "$fake_pid"
wait "$fake_pid" 2>/dev/null
"$fake" --refuse-uninhibit >"$work/refusing" 2>"$work/fake.log" &
fake_pid=$!
pids+=("$fake_pid")
wait_for "$work/refusing" ready 10 || { echo "the refusing stand-in did not start"; cat "$work/fake.log"; exit 1; }
"$booth" --show banner:1 2>"$work/refused.log" &
booth_pid=$!
pids+=("$booth_pid")
wait_for "$work/refused.log" "the playlist is over" 20
stop_booth
grep -q "the session's screen saver service did not take the inhibition back: no such cookie" "$work/refused.log" &&
    ! grep -q "the screen may sleep again" "$work/refused.log" &&
    pass "a refused UnInhibit is logged as refused, not as the screen let sleep" ||
    fail "a refused UnInhibit: $(grep -i "screen" "$work/refused.log" | tail -3)"

# No service on the bus: one log line, and the shows run.
kill "$fake_pid"
wait "$fake_pid" 2>/dev/null
fake_pid=""
"$booth" --show banner:1,president:1 2>"$work/three.log" &
booth_pid=$!
pids+=("$booth_pid")
wait_for "$work/three.log" "the playlist is over" 20
stop_booth
lines=$(grep -c "cannot keep the screen awake" "$work/three.log")
shows=$(grep -c "show ended" "$work/three.log")
[ "$lines" -eq 1 ] && [ "$shows" -eq 2 ] && pass "with no service, one log line and both shows run" ||
    fail "with no service: $lines lines about it, $shows shows ended"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
