#!/usr/bin/env bash
# The control server under attack while the banner repeats in a real window (Xvfb with openbox):
# slow and idle connections from one address and from many, the ninth connection from one
# address, 200 event streams, a chunked body of 400 MiB, coded and oversized bodies, wrong tokens
# (tests/e2e/control_attacks.py). It prints a good client's worst wait under each attack and the
# booth's resident memory and threads with 200 streams open; it fails only on what no load
# explains (a request never answered, or answered only once the attackers had gone; a wrong
# answer; memory grown by a body the booth should never read), or when the booth does not end
# cleanly afterwards.
# Usage: control_attacks.sh PATH/TO/booth.
set -uo pipefail

booth=$(realpath "${1:?usage: control_attacks.sh PATH/TO/booth}")
here=$(dirname "$(realpath "$0")")
source "$here/lib.sh"
require_tools Xvfb openbox
start_x

log="$work/booth.log"
"$booth" --show banner --repeat --control-listen 127.0.0.1:0 2>"$log" &
booth_pid=$!
for _ in $(seq 200); do grep -q "show started" "$log" && break; sleep 0.05; done
port=$(grep -o "control page on http://127.0.0.1:[0-9]*" "$log" | grep -o "[0-9]*$")
token=$(cat "$XDG_CONFIG_HOME/booth/control-token")
if [ -z "$port" ]; then
    fail "the booth serves its control page"
    cat "$log"
    finish
    exit 1
fi

if /usr/bin/python3 "$here/control_attacks.py" "$port" "$token" "$booth_pid"; then
    pass "no attack kept a good client waiting or went through"
else
    fail "an attack kept a good client waiting or went through"
fi

kill -TERM "$booth_pid"
wait "$booth_pid"
status=$?
booth_pid=""
if [ "$status" = 0 ]; then pass "the booth ends cleanly afterwards"; else fail "the booth ended with $status"; fi
finish
