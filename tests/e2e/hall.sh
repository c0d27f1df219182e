#!/usr/bin/env bash
# A hall of three booths under one X server (Xvfb with openbox), joined to Debian's mosquitto
# broker on a loopback port with a configuration of its own: a password file and an access list
# in which each booth's user name is its ID (it may read only its own and the "all" command
# topics and write only its own status and event topics) and booth-hall has a user of its own.
#   - shows in step: "play president" to every booth 2 s ahead while one runs a repeating banner
#     starts on all three at the instant, none before it and none a second after the instant or,
#     where the command reached the booth after its instant (booth-hall and the broker late on a
#     busy machine), after it reached it (how far after is printed: a busy machine makes a timer
#     late, never early), and each status shows it within 5 s; booth-hall --json names the three
#     with their shows; "play banner" in step with Repeat on: after 10 cycles each booth starts
#     its cycle on the hall's grid of cycle instants (the instant plus whole in-step cycles of
#     3885 ms), none before its grid instant and none more than a quarter-cycle after it
#     (printed);
#   - refusals: a command whose instant passed 5 s ago, one sent 20 s ago, one sent 20 s ahead,
#     an id twice, a malformed command and an unknown show each give one log line and nothing
#     else; a wrong password is one clear line, the booth shows on and tries again;
#   - attacks: commands 800 KB large and nested 400 000 or 4 000 deep, to one booth and to all,
#     are refused and every booth stays up; so is such a command left retained on the topic of
#     all booths, at each reconnection, and booth-hall --json stays up beside a retained status
#     as deep;
#   - the broker's refusals: a booth whose messages the access list denies says so once in its
#     log and shows on; booth-hall exits non-zero when its command is refused, names a booth
#     that never answers or is not there, and prints the answer of one that is;
#   - two booths with one ID: both say so in the log and the status (booth-hall shows it), both
#     stay in the hall without republishing at each other, and the one left says when the other
#     is gone;
#   - the broker killed: the booths keep presenting frames, and are online again within 35 s of
#     its restart; a booth killed with SIGKILL: its retained status becomes its will;
#   - a broker that accepts no connection: a booth given SIGTERM while it connects ends within
#     5 s;
#   - load: 200 commands a second to every booth while a banner repeats, in LOAD_ROUNDS (4 unless
#     set) rounds of a 4 s window with them and a 4 s window without, in alternating order, so
#     that both sides see the same machine: the late frames' share with the commands exceeds
#     that of the window beside it without them by, on average over the rounds, at most 2 % of
#     the frames presented plus three standard errors of that average (the rounds' scatter,
#     which a busy machine widens), and at least half as many frames are presented (printed).
# Usage: hall.sh PATH/TO/booth PATH/TO/booth-hall.
set -uo pipefail

booth=$(realpath "${1:?usage: hall.sh PATH/TO/booth PATH/TO/booth-hall}")
hall=$(realpath "${2:?usage: hall.sh PATH/TO/booth PATH/TO/booth-hall}")
here=$(dirname "$(realpath "$0")")
source "$here/lib.sh"
require_tools Xvfb openbox mosquitto_pub mosquitto_sub mosquitto_passwd
[ -x /usr/sbin/mosquitto ] || { [ "${CI:-}" = "true" ] && exit 1; echo "e2e: mosquitto is not installed; skipped"; exit 77; }
load_rounds=${LOAD_ROUNDS:-4}
# The log's times are the booths' local times: UTC, as the commands' instants are written.
export TZ=UTC
py=/usr/bin/python3
start_x

declare -A pids
broker_pid=""
sub_pid=""
events_pid=""
deaf_pid=""
table_pid=""
trap 'for p in "${pids[@]}" $broker_pid $sub_pid $events_pid $deaf_pid $table_pid; do kill -9 "$p" 2>/dev/null; done; cleanup' EXIT

port=$($py -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
broker="mqtt://127.0.0.1:$port"
for user in b1 b2 b3 b4 b6 b7 hall; do
    echo "secret-$user" >"$work/pw-$user"
    chmod 600 "$work/pw-$user"
    if [ -f "$work/passwords" ]; then
        mosquitto_passwd -b "$work/passwords" "$user" "secret-$user"
    else
        mosquitto_passwd -c -b "$work/passwords" "$user" "secret-$user"
    fi
done
echo "wrong" >"$work/pw-wrong"
cat >"$work/acl" <<ACL
# booth-hall: reads every booth's status and events, sends commands to any booth or all.
user hall
topic read booth/+/status
topic read booth/+/event
topic write booth/+/command

# Each booth, whose user name is its ID: its own and the hall's command topics, its own status
# (where another booth with its ID shows itself) and events.
pattern read booth/%u/command
pattern read booth/all/command
pattern read booth/%u/status
pattern write booth/%u/status
pattern write booth/%u/event
pattern write booth/%u/play
ACL
cat >"$work/mosquitto.conf" <<CONF
listener $port 127.0.0.1
allow_anonymous false
password_file $work/passwords
acl_file $work/acl
persistence false
user $(id -un)
log_dest file $work/broker.log
connection_messages true
CONF

start_broker() {
    /usr/sbin/mosquitto -c "$work/mosquitto.conf" >>"$work/broker.out" 2>&1 &
    broker_pid=$!
    for _ in $(seq 100); do
        $py -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "the broker did not start"; cat "$work/broker.out"; exit 1
}
# Every status as it arrives: "UNIX_TIME TOPIC PAYLOAD"; and the events' sizes, for the figures.
watch_statuses() {
    mosquitto_sub -h 127.0.0.1 -p "$port" -u hall -P secret-hall -t 'booth/+/status' -F '%U %t %p' >>"$work/statuses" 2>/dev/null &
    sub_pid=$!
    mosquitto_sub -h 127.0.0.1 -p "$port" -u hall -P secret-hall -t 'booth/+/event' -F '%U %t %l %p' >>"$work/events" 2>/dev/null &
    events_pid=$!
}
start_booth() {
    local id=$1 password=${2:-$work/pw-$1}
    shift 2 2>/dev/null || shift
    mkdir -p "$work/$id/config" "$work/$id/state"
    XDG_CONFIG_HOME="$work/$id/config" XDG_STATE_HOME="$work/$id/state" \
        "$booth" --booth-id "$id" --mqtt "$broker" --mqtt-user "$id" --mqtt-password-file "$password" "$@" \
        2>"$work/$id.log" &
    pids[$id]=$!
}
hall_cmd() { "$hall" --mqtt "$broker" --mqtt-user hall --mqtt-password-file "$work/pw-hall" "$@"; }
send() {  # send TOPIC JSON
    mosquitto_pub -h 127.0.0.1 -p "$port" -u hall -P secret-hall -q 1 -t "$1" -m "$2"
}
iso() { date -u -d "@$1" +%Y-%m-%dT%H:%M:%S.%3NZ; }  # seconds since 1970, with a fraction
later() { awk -v t="$1" -v d="$2" 'BEGIN { printf "%.3f", t + d }'; }  # later TIME SECONDS
# The booths online now, from their retained statuses.
online() { hall_cmd --json 2>/dev/null | $py -c 'import json,sys; print(" ".join(sorted(s["booth"] for s in json.load(sys.stdin) if s.get("online"))))'; }
wait_online() {  # wait_online "b1 b2 b3" SECONDS
    local until=$(( $(date +%s) + $2 ))
    while [ "$(date +%s)" -le "$until" ]; do
        [ "$(online)" = "$1" ] && return 0
        sleep 0.5
    done
    return 1
}
# Lines of a booth's log that tell of commands and shows (not the cycles of a running banner).
told() { grep -E "booth\.(hall|control)|show started|show ended" "$work/$1.log" | grep -vc "starts in step"; }
# A booth's event answering the command ID, once it came: has_event BOOTH ID.
has_event() { grep -q "booth/$1/event .*\"id\":\"$2\"" "$work/events"; }
# How many lines of a booth's log hold a text: count_in BOOTH TEXT.
count_in() { grep -cF -- "$2" "$work/$1.log"; }
at_least() { [ "$(count_in "$1" "$2")" -ge "$3" ]; }  # at_least BOOTH TEXT N
running() { kill -0 "${pids[$1]}" 2>/dev/null; }

start_broker
watch_statuses
start_booth b1 "" --show banner
start_booth b2
start_booth b3
if wait_online "b1 b2 b3" 90; then pass "three booths joined the hall"; else fail "three booths joined the hall: $(online)"; fi

# --- In step: the president on all three, one of them in the middle of a repeating banner.
out=$(hall_cmd play president --all --at +2s)
at=$(echo "$out" | grep -o '"at":"[^"]*"' | cut -d'"' -f4)
president_everywhere() {
    for b in b1 b2 b3; do grep -q "show started: 總統好" "$work/$b.log" || return 1; done
    [ "$(grep -c '"name":"president"' "$work/statuses")" -ge 3 ]
}
wait_until 60 president_everywhere
$py - "$at" "$work" <<'PY' && pass "president in step: started at the instant on every booth, none before it, none 1 s after it (or after the command came); statuses within 5 s" || fail "president in step"
import datetime, json, sys
at = datetime.datetime.fromisoformat(sys.argv[1].replace("Z", "+00:00")).timestamp()
work = sys.argv[2]
ok = True
starts = {}
for booth in ("b1", "b2", "b3"):
    came = None
    for line in open(f"{work}/{booth}.log", encoding="utf-8"):
        when = lambda: datetime.datetime.fromisoformat(line.split()[0]).timestamp()
        if "command on booth/all/command (id " in line and "): play president at " in line:
            came = when()
        if "show started: 總統好" in line:
            started = when()
            if started >= at - 1:
                starts[booth] = started
                break
    status_at = None
    for line in open(f"{work}/statuses", encoding="utf-8"):
        t, topic, payload = line.split(" ", 2)
        if topic == f"booth/{booth}/status" and float(t) >= at - 0.5:
            show = json.loads(payload).get("show") or {}
            if show.get("name") == "president":
                status_at = float(t)
                break
    print(f"{booth}: the command came {1000 * ((came or 0) - at):+.1f} ms from the instant, the show started "
          f"{1000 * (starts.get(booth, 0) - at):+.1f} ms from it; status after {1000 * ((status_at or 0) - at):.0f} ms")
    # The log's times are whole milliseconds. A command that came late starts at once.
    ok = (ok and booth in starts and came is not None and -0.002 <= starts[booth] - at <= max(0, came - at) + 1.0
          and status_at is not None and status_at - max(at, came) <= 5.0)
ok = ok and len(starts) == 3
if ok:
    print(f"the three started within {1000 * (max(starts.values()) - min(starts.values())):.1f} ms of each other")
sys.exit(0 if ok else 1)
PY
hall_cmd --json >"$work/hall.json"
if $py -c '
import json, sys
statuses = {s["booth"]: s for s in json.load(open(sys.argv[1]))}
sys.exit(0 if all(statuses.get(b, {}).get("online") and (statuses[b].get("show") or {}).get("name") == "president" for b in ("b1", "b2", "b3")) else 1)' "$work/hall.json"; then
    pass "booth-hall --json names the three booths with their shows"
else
    fail "booth-hall --json: $(cat "$work/hall.json")"
fi

# What the hall cost the broker so far (joining, and a show started in step): for the README.
awk '{ n++; bytes += length($0) - length($1) - length($2) - 2 } END { printf "figures: %d statuses, %.0f bytes each on average\n", n, bytes / n }' "$work/statuses"
awk '{ n++; bytes += $3 } END { printf "figures: %d events, %.0f bytes each on average\n", n, bytes / n }' "$work/events"

# --- Banners in step, Repeat on: after 10 cycles within a frame of each other. The checks
# that follow run meanwhile.
out=$(hall_cmd play banner --all --at +2s)
at=$(echo "$out" | grep -o '"at":"[^"]*"' | cut -d'"' -f4)
banner_everywhere() {
    for b in b1 b2 b3; do grep -q '"show":"banner"' <(grep "booth/$b/event" "$work/events" | tail -3) || return 1; done
}
wait_until 60 banner_everywhere || fail "the banners started"

# --- Refusals: one log line each, nothing else. After each, a status query the booth answers
# with an event: once that came, whatever the refused command made the booth say was said.
marks=0
mark() {  # sends a status query to b1 and waits for its answer
    marks=$((marks + 1))
    send booth/b1/command "{\"command\":\"status\",\"id\":\"mark-$marks\",\"sent\":\"$(iso "$(date +%s.%N)")\"}"
    wait_until 10 has_event b1 "mark-$marks"
}
before=$(told b1)
mark || fail "b1 answers a status query"
mark_lines=$(($(told b1) - before))
refused_once() {  # refused_once WHAT JSON
    local before after
    before=$(told b1)
    send booth/b1/command "$2"
    if ! mark; then fail "$1: the booth did not answer the query after it"; return; fi
    after=$(told b1)
    if [ $((after - before - mark_lines)) = 1 ]; then pass "$1: one log line"; else fail "$1: $((after - before - mark_lines)) log lines"; fi
}
now=$(date +%s.%N)
refused_once "an instant 5 s past" "{\"command\":\"play\",\"show\":\"clock\",\"id\":\"r1\",\"sent\":\"$(iso "$now")\",\"at\":\"$(iso "$(later "$now" -5)")\"}"
refused_once "sent 20 s ago" "{\"command\":\"play\",\"show\":\"clock\",\"id\":\"r2\",\"sent\":\"$(iso "$(later "$now" -20)")\"}"
refused_once "sent 20 s ahead" "{\"command\":\"play\",\"show\":\"clock\",\"id\":\"r6\",\"sent\":\"$(iso "$(later "$now" 20)")\"}"
grep -q "r6.*the clocks differ" "$work/b1.log" && pass "a command from a clock ahead: the clocks differ" || fail "a command from a clock ahead says the clocks differ"
# The first r3 is carried out at the banner's next message-loop turn: waited for.
carried=$(count_in b1 "carrying out repeat on")
send booth/b1/command "{\"command\":\"repeat\",\"on\":true,\"id\":\"r3\",\"sent\":\"$(iso "$(date +%s.%N)")\"}"
wait_until 10 at_least b1 "carrying out repeat on" $((carried + 1))
refused_once "the same id again" "{\"command\":\"repeat\",\"on\":true,\"id\":\"r3\",\"sent\":\"$(iso "$(date +%s.%N)")\"}"
refused_once "a malformed command" "{\"command\":\"play\",\"show\""
refused_once "an unknown show" "{\"command\":\"play\",\"show\":\"fireworks\",\"id\":\"r5\",\"sent\":\"$(iso "$(date +%s.%N)")\"}"
grep -h "refused\|came again" "$work/b1.log" | tail -6

# --- Attacks: messages too large and too deep for any command, to one booth and to all.
$py - "$work" <<'PY'
import sys
envelope = '"id":"x","sent":"2026-12-18T10:00:00Z"'
for name, depth in (("deep", 400000), ("deep-within", 4000)):
    open(f"{sys.argv[1]}/{name}.json", "w").write('{"command":"play",' + envelope + ',"show":' + "[" * depth + "]" * depth + "}")
open(f"{sys.argv[1]}/huge.json", "w").write('{"command":"guest",' + envelope + ',"title":"' + "x" * 800000 + '"}')
open(f"{sys.argv[1]}/deep-status.json", "w").write('{"online":true,"show":' + "[" * 400000 + "]" * 400000 + "}")
PY
attacked=0
for attack in deep deep-within huge; do
    for topic in booth/b1/command booth/all/command; do
        mosquitto_pub -h 127.0.0.1 -p "$port" -u hall -P secret-hall -q 1 -t "$topic" -f "$work/$attack.json"
        attacked=$((attacked + 1))
    done
done
refused_big() { at_least "$1" "refused: the message is over 8192 bytes" "$2" && at_least "$1" "refused: the message nests deeper than 8" "$3"; }
if wait_until 10 refused_big b1 4 2 && wait_until 10 refused_big b2 2 1 && running b1 && running b2 && running b3; then
    pass "deep and huge commands ($attacked) refused, every booth up"
else
    fail "deep and huge commands: b1 refused $(count_in b1 "refused: the message"), b2 $(count_in b2 "refused: the message")"
fi

# A retained poison on the topic of all booths, and a deep retained status for booth-hall.
b3_refused=$(count_in b3 "refused: the message is over 8192 bytes")
mosquitto_pub -h 127.0.0.1 -p "$port" -u hall -P secret-hall -q 1 -r -t booth/all/command -f "$work/deep.json"
mosquitto_pub -h 127.0.0.1 -p "$port" -u b7 -P secret-b7 -q 1 -r -t booth/b7/status -f "$work/deep-status.json"
wait_until 10 at_least b3 "refused: the message is over 8192 bytes" $((b3_refused + 1)) || fail "the retained poison refused by b3"
hall_cmd --json >"$work/hall-poisoned.json"
code=$?
if [ "$code" = 0 ] && $py -c '
import json, sys
statuses = {s["booth"]: s for s in json.load(open(sys.argv[1]))}
sys.exit(0 if statuses["b7"].get("unreadable") == "the status is over 65536 bytes" and statuses["b1"].get("online") else 1)' "$work/hall-poisoned.json"; then
    pass "booth-hall --json beside a deep retained status: b7 unreadable, the others listed"
else
    fail "booth-hall --json beside a deep retained status (exit $code): $(head -c 300 "$work/hall-poisoned.json")"
fi

# --- The broker's refusals. b5 joins as user b4, whose access list covers none of b5's topics:
# each message it publishes is refused, said once, and it shows on.
start_booth b5 "$work/pw-b4" --mqtt-user b4 --show falling --loop
if wait_until 120 at_least b5 "show started" 3 && at_least b5 "the broker refused the message on booth/b5/status: not authorized" 1 &&
    [ "$(count_in b5 "the broker refused the message on booth/b5/status")" = 1 ] &&
    [ "$(count_in b5 "the broker refused the message on booth/b5/event")" = 1 ] && running b5; then
    pass "a booth whose messages are denied says so once for each topic and shows on"
else
    fail "a denied booth: $(grep -c "refused the message" "$work/b5.log") refusals logged"
    grep "refused" "$work/b5.log" | head -4
fi
# Its subscriptions are granted but never served (an access-list file does that): a command to
# it is never answered, and booth-hall says so.
out=$(hall_cmd stop --booth b5 2>&1); code=$?
echo "$out" | tail -1
if [ "$code" = 1 ] && echo "$out" | grep -q "^b5: no answer within 3 s"; then pass "booth-hall names a booth that never answers"; else fail "booth-hall and a booth that never answers: $code $out"; fi
kill "${pids[b5]}"; wait "${pids[b5]}" 2>/dev/null; unset 'pids[b5]'
out=$(hall_cmd status --booth b2 2>&1); code=$?
echo "$out" | tail -1
if [ "$code" = 0 ] && echo "$out" | grep -q "^b2: accepted status"; then pass "booth-hall prints a booth's answer"; else fail "booth-hall and b2's answer: $code $out"; fi
out=$(hall_cmd play clock --booth b2 --at 2020-01-01T00:00:00Z 2>&1); code=$?
if [ "$code" = 1 ] && echo "$out" | grep -q "^b2: refused: its time 2020-01-01T00:00:00.000Z passed"; then pass "booth-hall prints a booth's refusal"; else fail "booth-hall and b2's refusal: $code $out"; fi
out=$(hall_cmd stop --booth b9 2>&1); code=$?
if [ "$code" = 1 ] && echo "$out" | grep -q "^b9: not in the hall"; then pass "booth-hall names a booth that is not there"; else fail "booth-hall and a booth not there: $code $out"; fi
out=$(hall_cmd stop --all --mqtt-prefix elsewhere 2>&1); code=$?
if [ "$code" = 1 ] && echo "$out" | grep -q "refused the message on elsewhere/all/command: not authorized"; then
    pass "booth-hall exits 1 when the broker refuses its command: $out"
else
    fail "booth-hall and a refused command: $code $out"
fi

# --- A wrong password: one clear line, the booth shows on and tries again.
start_booth b4 "$work/pw-wrong" --show falling --loop
# The broker names no client it refuses; b4 is the only one refused here.
refused_twice() { [ "$(grep -c "disconnected, not authorised" "$work/broker.log")" -ge 2 ]; }
wait_until 60 refused_twice
wait_until 60 grep -q "show started" "$work/b4.log"
refusals=$(grep -c "disconnected, not authorised" "$work/broker.log")
lines=$(grep -c "refused the connection" "$work/b4.log")
if [ "$lines" = 1 ] && grep -q "check the user name and password" "$work/b4.log" && [ "$refusals" -ge 2 ] &&
    running b4 && grep -q "show started" "$work/b4.log"; then
    pass "a wrong password: one clear line, showing on, tried again ($refusals attempts)"
else
    fail "a wrong password: $lines lines, $refusals attempts at the broker"
    grep -i "hall\|refused" "$work/b4.log" | head -3
    grep -i "b4" "$work/broker.log" | tail -3
fi
kill "${pids[b4]}"; wait "${pids[b4]}" 2>/dev/null; unset 'pids[b4]'

# --- Two booths with one ID: each says so, both stay, and the one left hears the other go.
start_twin() {  # start_twin NAME: a booth b6 with folders and a log of its own
    mkdir -p "$work/$1/config" "$work/$1/state"
    XDG_CONFIG_HOME="$work/$1/config" XDG_STATE_HOME="$work/$1/state" \
        "$booth" --booth-id b6 --mqtt "$broker" --mqtt-user b6 --mqtt-password-file "$work/pw-b6" 2>"$work/$1.log" &
    pids[$1]=$!
}
start_twin b6-first
wait_until 60 at_least b6-first "joined the hall" 1
start_twin b6-second
both_told() { at_least b6-first "another booth has the ID \"b6\"" 1 && at_least b6-second "another booth has the ID \"b6\"" 1; }
same_id_shown() {
    hall_cmd --json 2>/dev/null | $py -c 'import json,sys; s={x["booth"]: x for x in json.load(sys.stdin)}; sys.exit(0 if s.get("b6", {}).get("online") and s["b6"].get("same_id") else 1)'
}
if wait_until 60 both_told && wait_until 60 same_id_shown && running b6-first && running b6-second &&
    [ "$(count_in b6-first "another booth has the ID")" = 1 ] && [ "$(count_in b6-second "another booth has the ID")" = 1 ] &&
    [ "$(count_in b6-first "joined the hall")" = 1 ] && [ "$(count_in b6-second "joined the hall")" = 1 ]; then
    pass "two booths with one ID: each said so once, both stay joined, booth-hall shows it"
else
    fail "two booths with one ID"
    grep -h "booth.hall" "$work/b6-first.log" "$work/b6-second.log" | head -8
fi
# booth-hall itself in the background (not hall_cmd, whose $! would be a subshell that a kill
# ends without its child).
"$hall" --mqtt "$broker" --mqtt-user hall --mqtt-password-file "$work/pw-hall" 2>/dev/null >"$work/table" &
table_pid=$!
wait_until 10 grep -q "2 booths have this ID" "$work/table" && pass "booth-hall's table: $(grep -m1 "^b6 " "$work/table")" || fail "booth-hall's table shows the two booths of b6"
kill "$table_pid"; wait "$table_pid" 2>/dev/null
kill "${pids[b6-second]}"; wait "${pids[b6-second]}" 2>/dev/null; unset 'pids[b6-second]'
one_left() {
    hall_cmd --json 2>/dev/null | $py -c 'import json,sys; s={x["booth"]: x for x in json.load(sys.stdin)}; sys.exit(0 if s.get("b6", {}).get("online") and not s["b6"].get("same_id") else 1)'
}
if wait_until 60 at_least b6-first "the other booth with the ID \"b6\"" 1 && wait_until 60 one_left; then
    pass "the other gone: the one left says so, and its status is online and alone again"
else
    fail "the other b6 gone: $(grep -h "booth.hall" "$work/b6-first.log" | tail -2)"
fi
b6_statuses=$(grep -c "booth/b6/status" "$work/statuses")
if [ "$b6_statuses" -lt 30 ]; then pass "two booths of one ID published $b6_statuses statuses, not a loop"; else fail "two booths of one ID published $b6_statuses statuses"; fi
kill "${pids[b6-first]}"; wait "${pids[b6-first]}" 2>/dev/null; unset 'pids[b6-first]'

# The banners in step, ten cycles on.
for _ in $(seq 1200); do
    n=0
    for b in b1 b2 b3; do grep -q "cycle 11 starts in step" "$work/$b.log" && n=$((n + 1)); done
    [ "$n" = 3 ] && break
    sleep 0.1
done
$py - "$at" "$work" <<'PY' && pass "banners in step after 10 cycles: each on the hall's grid of cycle instants" || fail "banners in step after 10 cycles"
import datetime, sys
at = datetime.datetime.fromisoformat(sys.argv[1].replace("Z", "+00:00")).timestamp()
cycle = 3.885  # the banner's 222 frames at 60 Hz and 5 % more: the in-step cycle
times = {}
ok = True
for booth in ("b1", "b2", "b3"):
    for line in open(f"{sys.argv[2]}/{booth}.log", encoding="utf-8"):
        if "cycle 11 starts in step" in line:
            times[booth] = datetime.datetime.fromisoformat(line.split()[0]).timestamp()
    if booth not in times:
        print(f"{booth}: no cycle 11")
        ok = False
        continue
    # Which grid instant it started at (a cycle that ended late waits for the next one), and how
    # long after it; the log's times are whole milliseconds.
    slot = round((times[booth] - at) / cycle)
    after = times[booth] - at - slot * cycle
    print(f"{booth}: cycle 11 at {1000 * (times[booth] - at):.1f} ms after the instant: grid instant {slot}, {1000 * after:+.1f} ms")
    ok = ok and -0.002 <= after <= cycle / 4
if ok:
    print(f"the three started cycle 11 within {1000 * (max(times.values()) - min(times.values())):.1f} ms of each other")
sys.exit(0 if ok else 1)
PY

# --- The broker killed, and started again.
frames() {  # frames BOOTH...: the frames each presented now, from the statuses they publish on "status"
    local since
    since=$(date +%s.%N)
    send booth/all/command "{\"command\":\"status\",\"id\":\"s$RANDOM$RANDOM\",\"sent\":\"$(iso "$since")\"}"
    $py - "$work/statuses" "$since" "$@" <<'PY'
import json, sys, time
path, since, booths = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
deadline = time.monotonic() + 10
while True:
    latest = {}
    for line in open(path, encoding="utf-8"):
        t, topic, payload = line.split(" ", 2)
        booth = topic.split("/")[1]
        if booth not in booths or float(t) < since:
            continue
        status = json.loads(payload)
        if status.get("online"):
            latest[booth] = (float(t), status["frames"]["presented"], status["frames"]["late"])
    if len(latest) == len(booths) or time.monotonic() > deadline:
        break
    time.sleep(0.1)
for booth, (t, presented, late) in sorted(latest.items()):
    print(booth, t, presented, late)
PY
}
frames b1 b2 b3 >"$work/frames-before"
kill -9 "$broker_pid"; wait "$broker_pid" 2>/dev/null
kill "$sub_pid" "$events_pid" 2>/dev/null; wait "$sub_pid" "$events_pid" 2>/dev/null
sleep 2
restart=$(date +%s.%N)
poisoned=()
for b in b1 b2 b3; do poisoned+=("$(count_in "$b" "refused: the message is over 8192 bytes")"); done
start_broker
# The poison is left retained again (the broker keeps nothing across a restart here): each
# booth finds it when it subscribes again.
mosquitto_pub -h 127.0.0.1 -p "$port" -u hall -P secret-hall -q 1 -r -t booth/all/command -f "$work/deep.json"
watch_statuses
if wait_online "b1 b2 b3" 35; then
    pass "every booth online again $(later "$(date +%s.%N)" "-$restart") s after the broker's restart"
else
    fail "every booth online again within 35 s: $(online)"
fi
grep -h "lost the hall\|joined the hall" "$work/b1.log" | tail -3
refused_again() {
    local i=0 b
    for b in b1 b2 b3; do
        [ "$(count_in "$b" "refused: the message is over 8192 bytes")" -gt "${poisoned[$i]}" ] || return 1
        i=$((i + 1))
    done
}
if wait_until 10 refused_again && running b1 && running b2 && running b3; then
    pass "the retained poison refused again by every booth at its reconnection"
else
    fail "the retained poison after the reconnection"
fi
frames b1 b2 b3 >"$work/frames-after"
if join "$work/frames-before" "$work/frames-after" | awk '
    { elapsed = $5 - $2; grown = $6 - $3; printf "%s: %d frames in %.1f s\n", $1, grown, elapsed
      if (grown < 2 * elapsed) bad = 1; n++ }
    END { exit bad || n != 3 }'; then
    pass "the booths kept presenting frames while the broker was away (at least 2 a second; a busy machine slows them, a booth waiting on the broker stops)"
else
    fail "the booths kept presenting frames while the broker was away"
fi

# --- A booth killed: its retained status becomes its will.
kill -9 "${pids[b3]}"; wait "${pids[b3]}" 2>/dev/null; unset 'pids[b3]'
retained_will() {
    will=$(mosquitto_sub -h 127.0.0.1 -p "$port" -u hall -P secret-hall -t booth/b3/status -C 1 -W 3 2>/dev/null)
    echo "$will" | grep -q '"online":false'
}
if wait_until 10 retained_will; then pass "a killed booth's status is its will: $will"; else fail "a killed booth's status: $will"; fi

# --- A broker that accepts no connection (its queue of connections full, so that each SYN is
# dropped): a booth given SIGTERM while it connects ends at once.
$py - >"$work/deaf-port" <<'PY' &
import socket, sys, time
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(0)
port = listener.getsockname()[1]
fillers = []
for _ in range(2):
    filler = socket.socket()
    filler.setblocking(False)
    try:
        filler.connect(("127.0.0.1", port))
    except BlockingIOError:
        pass
    fillers.append(filler)
print(port, flush=True)
time.sleep(600)
PY
deaf_pid=$!
wait_until 5 test -s "$work/deaf-port"
deaf_port=$(cat "$work/deaf-port")
waiting_at_deaf() {  # the connections to the deaf port that wait for an answer to their SYN
    $py -c '
import sys
port = int(sys.argv[1])
n = sum(1 for line in list(open("/proc/net/tcp"))[1:] if int(line.split()[2].split(":")[1], 16) == port and line.split()[3] == "02")
print(n)' "$deaf_port"
}
fillers_waiting=$(waiting_at_deaf)
mkdir -p "$work/b7/config" "$work/b7/state"
XDG_CONFIG_HOME="$work/b7/config" XDG_STATE_HOME="$work/b7/state" \
    "$booth" --booth-id b7 --mqtt "mqtt://127.0.0.1:$deaf_port" 2>"$work/b7.log" &
pids[b7]=$!
connecting() { [ "$(waiting_at_deaf)" -gt "$fillers_waiting" ]; }
if wait_until 60 connecting; then
    term=$(date +%s.%N)
    kill -TERM "${pids[b7]}"
    ended() { ! kill -0 "${pids[b7]}" 2>/dev/null; }
    if wait_until 5 ended; then
        pass "a booth connecting to a broker that accepts nothing ended $(later "$(date +%s.%N)" "-$term") s after SIGTERM"
    else
        fail "a booth connecting to a broker that accepts nothing still runs 5 s after SIGTERM"
    fi
else
    fail "the booth never tried the deaf broker"
fi
wait "${pids[b7]}" 2>/dev/null; unset 'pids[b7]'
kill "$deaf_pid" 2>/dev/null

# --- Load: 200 commands a second to every booth while b1's banner repeats.
kill "${pids[b2]}"; wait "${pids[b2]}" 2>/dev/null; unset 'pids[b2]'
# Alternating windows with and without the commands; b1's frames at each window's edges, from
# the status it publishes when asked.
$py - "$port" "$work/statuses" "$load_rounds" 4 <<'PY' >"$work/load-figures"
import datetime, json, math, random, subprocess, sys, time
port, statuses, rounds, window = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
rate = 200
broker = ["-h", "127.0.0.1", "-p", port, "-u", "hall", "-P", "secret-hall", "-q", "1"]
titles = ["卜部長", "闕市長", "陳教授"]
def iso(t):
    return datetime.datetime.fromtimestamp(t, datetime.timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")
def frames():
    """b1's (presented, late) now: asked for, and read from its status once it came."""
    since = time.time()
    query = {"command": "status", "id": f"s{random.getrandbits(48)}", "sent": iso(since)}
    subprocess.run(["mosquitto_pub", *broker, "-t", "booth/b1/command", "-m", json.dumps(query)], check=True)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        latest = None
        for line in open(statuses, encoding="utf-8"):
            t, topic, payload = line.split(" ", 2)
            if topic == "booth/b1/status" and float(t) >= since:
                status = json.loads(payload)
                if status.get("online"):
                    latest = (status["frames"]["presented"], status["frames"]["late"])
        if latest:
            return latest
        time.sleep(0.1)
    sys.exit("b1 published no status")
publisher = subprocess.Popen(["mosquitto_pub", *broker, "-t", "booth/all/command", "-l"], stdin=subprocess.PIPE, text=True)
sent = 0
totals = {True: [0, 0], False: [0, 0]}  # with the commands or not: [presented, late]
differences = []
for n in range(rounds):
    share = {}
    for loaded in ((True, False) if n % 2 == 0 else (False, True)):
        before = frames()
        start = time.monotonic()
        if loaded:
            for k in range(int(window * rate)):
                delay = start + k / rate - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                command = {"command": "guest", "title": titles[sent % 3]} if sent % 2 else {"command": "repeat", "on": True}
                command.update(id=f"load-{sent}", sent=iso(time.time()))
                publisher.stdin.write(json.dumps(command, ensure_ascii=False) + "\n")
                publisher.stdin.flush()
                sent += 1
        else:
            time.sleep(window)
        after = frames()
        totals[loaded][0] += after[0] - before[0]
        totals[loaded][1] += after[1] - before[1]
        share[loaded] = (after[1] - before[1]) / max(1, after[0] - before[0])
    differences.append(share[True] - share[False])
    print(f"round {n + 1}: late {100 * share[True]:.1f} % with the commands, {100 * share[False]:.1f} % without", file=sys.stderr)
publisher.stdin.close()
publisher.wait()
mean = sum(differences) / len(differences)
spread = math.sqrt(sum((d - mean) ** 2 for d in differences) / max(1, len(differences) - 1))
print(totals[True][0], totals[True][1], totals[False][0], totals[False][1], f"{mean:.4f}", f"{0.02 + 3 * spread / math.sqrt(len(differences)):.4f}")
PY
read -r p l bp bl difference margin <"$work/load-figures"
echo "with 200 commands a second: ${p:-?} frames, ${l:-?} late; without: ${bp:-?} frames, ${bl:-?} late"
echo "carried out: $(grep -c "carrying out" "$work/b1.log"); refused busy: $(grep -c "commands wait" "$work/b1.log")"
echo "a round's difference in late frames: $(awk -v d="${difference:-0}" 'BEGIN { printf "%+.2f", 100 * d }') points on average, margin $(awk -v m="${margin:-0}" 'BEGIN { printf "%.2f", 100 * m }')"
if awk -v bp="${bp:-0}" -v p="${p:-0}" -v d="${difference:-1}" -v m="${margin:-0}" \
    'BEGIN { exit !(p > 0 && bp > 0 && d <= m && p >= 0.5 * bp) }'; then
    pass "late frames with the commands within the margin of those without; at least half as many frames presented"
else
    fail "late frames with the commands within the margin of those without; at least half as many frames presented"
fi
if kill -0 "${pids[b1]}" 2>/dev/null; then pass "the booth runs on after the load"; else fail "the booth runs on after the load"; fi

kill "${pids[b1]}"; wait "${pids[b1]}" 2>/dev/null; unset 'pids[b1]'
[ -n "${KEEP_BROKER_LOG:-}" ] && cp "$work/broker.log" "$KEEP_BROKER_LOG"
finish
