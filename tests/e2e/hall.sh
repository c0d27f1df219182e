#!/usr/bin/env bash
# A hall of three booths under one X server (Xvfb with openbox), joined to Debian's mosquitto
# broker on a loopback port with a configuration of its own: a password file and an access list
# in which each booth's user name is its ID (it may read only its own and the "all" command
# topics and write only its own status and event topics) and booth-hall has a user of its own.
#   - shows in step: "play president" to every booth 2 s ahead while one runs a repeating banner
#     starts on all three within 20 ms of each other and of the instant, and each status shows it
#     within 1 s; booth-hall --json names the three with their shows; "play banner" in step with
#     Repeat on stays within a frame across the booths after 10 cycles;
#   - refusals: a command whose instant passed 5 s ago, one sent 20 s ago, an id twice, a
#     malformed command and an unknown show each give one log line and nothing else; a wrong
#     password is one clear line, the booth shows on and tries again; a booth cannot publish
#     another's status;
#   - the broker killed: the booths keep presenting frames, and are online again within 35 s of
#     its restart; a booth killed with SIGKILL: its retained status becomes its will;
#   - load: 200 commands a second to every booth for LOAD_SECONDS (30 unless set) while a banner
#     repeats: the late frames' share exceeds that of 20 s without them by at most 0.5 %.
# Usage: hall.sh PATH/TO/booth PATH/TO/booth-hall.
set -uo pipefail

booth=$(realpath "${1:?usage: hall.sh PATH/TO/booth PATH/TO/booth-hall}")
hall=$(realpath "${2:?usage: hall.sh PATH/TO/booth PATH/TO/booth-hall}")
here=$(dirname "$(realpath "$0")")
source "$here/lib.sh"
require_tools Xvfb openbox mosquitto_pub mosquitto_sub mosquitto_passwd
[ -x /usr/sbin/mosquitto ] || { [ "${CI:-}" = "true" ] && exit 1; echo "e2e: mosquitto is not installed; skipped"; exit 77; }
load_seconds=${LOAD_SECONDS:-30}
# The log's times are the booths' local times: UTC, as the commands' instants are written.
export TZ=UTC
py=/usr/bin/python3
start_x

declare -A pids
broker_pid=""
sub_pid=""
events_pid=""
trap 'for p in "${pids[@]}" $broker_pid $sub_pid $events_pid; do kill -9 "$p" 2>/dev/null; done; cleanup' EXIT

port=$($py -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
broker="mqtt://127.0.0.1:$port"
for user in b1 b2 b3 b4 hall; do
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
# and events.
pattern read booth/%u/command
pattern read booth/all/command
pattern write booth/%u/status
pattern write booth/%u/event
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
    mosquitto_sub -h 127.0.0.1 -p "$port" -u hall -P secret-hall -t 'booth/+/event' -F '%U %t %l' >>"$work/events" 2>/dev/null &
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

start_broker
watch_statuses
start_booth b1 "" --show banner
start_booth b2
start_booth b3
if wait_online "b1 b2 b3" 20; then pass "three booths joined the hall"; else fail "three booths joined the hall: $(online)"; fi

# --- In step: the president on all three, one of them in the middle of a repeating banner.
out=$(hall_cmd play president --all --at +2s)
at=$(echo "$out" | grep -o '"at":"[^"]*"' | cut -d'"' -f4)
sleep 3.5
$py - "$at" "$work" <<'PY' && pass "president in step: started within 20 ms of each other and of the instant; statuses within 1 s" || fail "president in step"
import datetime, json, sys
at = datetime.datetime.fromisoformat(sys.argv[1].replace("Z", "+00:00")).timestamp()
work = sys.argv[2]
ok = True
starts = {}
for booth in ("b1", "b2", "b3"):
    for line in open(f"{work}/{booth}.log", encoding="utf-8"):
        if "show started: 總統好" in line:
            t = datetime.datetime.fromisoformat(line.split()[0]).replace(tzinfo=datetime.timezone.utc).timestamp()
            if t >= at - 1:
                starts[booth] = t
                break
    status_at = None
    for line in open(f"{work}/statuses", encoding="utf-8"):
        t, topic, payload = line.split(" ", 2)
        if topic == f"booth/{booth}/status" and float(t) >= at - 0.5:
            show = json.loads(payload).get("show") or {}
            if show.get("name") == "president":
                status_at = float(t)
                break
    print(f"{booth}: started {1000 * (starts.get(booth, 0) - at):+.1f} ms from the instant; "
          f"status after {1000 * ((status_at or 0) - at):.0f} ms")
    ok = ok and booth in starts and abs(starts[booth] - at) <= 0.020 and status_at is not None and status_at - at <= 1.0
ok = ok and len(starts) == 3 and max(starts.values()) - min(starts.values()) <= 0.020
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
sleep 3

# --- Refusals: one log line each, nothing else.
refused_once() {  # refused_once WHAT JSON
    local before after
    before=$(told b1)
    send booth/b1/command "$2"
    sleep 0.7
    after=$(told b1)
    if [ $((after - before)) = 1 ]; then pass "$1: one log line"; else fail "$1: $((after - before)) log lines"; fi
}
now=$(date +%s.%N)
refused_once "an instant 5 s past" "{\"command\":\"play\",\"show\":\"clock\",\"id\":\"r1\",\"sent\":\"$(iso "$now")\",\"at\":\"$(iso "$(later "$now" -5)")\"}"
refused_once "sent 20 s ago" "{\"command\":\"play\",\"show\":\"clock\",\"id\":\"r2\",\"sent\":\"$(iso "$(later "$now" -20)")\"}"
# The first r3 is carried out at the banner's next message-loop turn: waited for.
carried=$(grep -c "carrying out repeat on" "$work/b1.log")
send booth/b1/command "{\"command\":\"repeat\",\"on\":true,\"id\":\"r3\",\"sent\":\"$(iso "$(date +%s.%N)")\"}"
for _ in $(seq 50); do [ "$(grep -c "carrying out repeat on" "$work/b1.log")" -gt "$carried" ] && break; sleep 0.1; done
refused_once "the same id again" "{\"command\":\"repeat\",\"on\":true,\"id\":\"r3\",\"sent\":\"$(iso "$(date +%s.%N)")\"}"
refused_once "a malformed command" "{\"command\":\"play\",\"show\""
refused_once "an unknown show" "{\"command\":\"play\",\"show\":\"fireworks\",\"id\":\"r5\",\"sent\":\"$(iso "$(date +%s.%N)")\"}"
grep -h "refused\|came again" "$work/b1.log" | tail -5

# --- The access list: a booth cannot speak for another.
mosquitto_pub -h 127.0.0.1 -p "$port" -u b1 -P secret-b1 -q 1 -t booth/b2/status -m '{"forged": true}' 2>/dev/null
sleep 1
if grep -q forged "$work/statuses"; then fail "a booth published another's status"; else pass "a booth cannot publish another's status"; fi

# --- A wrong password: one clear line, the booth shows on and tries again.
start_booth b4 "$work/pw-wrong" --show falling --loop
sleep 7
# The broker names no client it refuses; b4 is the only one refused here.
refusals=$(grep -c "disconnected, not authorised" "$work/broker.log")
lines=$(grep -c "refused the connection" "$work/b4.log")
if [ "$lines" = 1 ] && grep -q "check the user name and password" "$work/b4.log" && [ "$refusals" -ge 2 ] &&
    kill -0 "${pids[b4]}" 2>/dev/null && grep -q "show started" "$work/b4.log"; then
    pass "a wrong password: one clear line, showing on, tried again ($refusals attempts)"
else
    fail "a wrong password: $lines lines, $refusals attempts at the broker"
    grep -i "hall\|refused" "$work/b4.log" | head -3
    grep -i "b4" "$work/broker.log" | tail -3
fi
kill "${pids[b4]}"; wait "${pids[b4]}" 2>/dev/null; unset 'pids[b4]'

# The banners in step, ten cycles on.
for _ in $(seq 1200); do
    n=0
    for b in b1 b2 b3; do grep -q "cycle 11 starts in step" "$work/$b.log" && n=$((n + 1)); done
    [ "$n" = 3 ] && break
    sleep 0.1
done
$py - "$at" "$work" <<'PY' && pass "banners in step after 10 cycles: within a frame" || fail "banners in step after 10 cycles"
import datetime, sys
at = datetime.datetime.fromisoformat(sys.argv[1].replace("Z", "+00:00")).timestamp()
times = {}
for booth in ("b1", "b2", "b3"):
    for line in open(f"{sys.argv[2]}/{booth}.log", encoding="utf-8"):
        if "cycle 11 starts in step" in line:
            times[booth] = datetime.datetime.fromisoformat(line.split()[0]).replace(tzinfo=datetime.timezone.utc).timestamp()
    print(f"{booth}: cycle 11 at {1000 * (times.get(booth, 0) - at):.1f} ms after the instant")
sys.exit(0 if len(times) == 3 and max(times.values()) - min(times.values()) <= 1 / 60 else 1)
PY

# --- The broker killed, and started again.
frames() {  # the frames presented by each booth now, from statuses they publish on "status"
    send booth/all/command "{\"command\":\"status\",\"id\":\"s$RANDOM$RANDOM\",\"sent\":\"$(iso "$(date +%s.%N)")\"}"
    sleep 0.6
    $py - "$work/statuses" <<'PY'
import json, sys
latest = {}
for line in open(sys.argv[1], encoding="utf-8"):
    t, topic, payload = line.split(" ", 2)
    status = json.loads(payload)
    if status.get("online"):
        latest[topic.split("/")[1]] = (float(t), status["frames"]["presented"], status["frames"]["late"])
for booth, (t, presented, late) in sorted(latest.items()):
    print(booth, t, presented, late)
PY
}
frames >"$work/frames-before"
kill -9 "$broker_pid"; wait "$broker_pid" 2>/dev/null
kill "$sub_pid" "$events_pid" 2>/dev/null; wait "$sub_pid" "$events_pid" 2>/dev/null
sleep 2
restart=$(date +%s.%N)
start_broker
watch_statuses
if wait_online "b1 b2 b3" 35; then
    pass "every booth online again $(later "$(date +%s.%N)" "-$restart") s after the broker's restart"
else
    fail "every booth online again within 35 s: $(online)"
fi
grep -h "lost the hall\|joined the hall" "$work/b1.log" | tail -3
frames >"$work/frames-after"
if join "$work/frames-before" "$work/frames-after" | awk '
    { elapsed = $5 - $2; grown = $6 - $3; printf "%s: %d frames in %.1f s\n", $1, grown, elapsed
      if (grown < 0.5 * 60 * elapsed) bad = 1; n++ }
    END { exit bad || n != 3 }'; then
    pass "the booths kept presenting frames while the broker was away"
else
    fail "the booths kept presenting frames while the broker was away"
fi

# --- A booth killed: its retained status becomes its will.
kill -9 "${pids[b3]}"; wait "${pids[b3]}" 2>/dev/null; unset 'pids[b3]'
sleep 1
will=$(mosquitto_sub -h 127.0.0.1 -p "$port" -u hall -P secret-hall -t booth/b3/status -C 1 -W 3 2>/dev/null)
if echo "$will" | grep -q '"online":false'; then pass "a killed booth's status is its will: $will"; else fail "a killed booth's status: $will"; fi

# --- Load: 200 commands a second to every booth while b1's banner repeats.
kill "${pids[b2]}"; wait "${pids[b2]}" 2>/dev/null; unset 'pids[b2]'
frames | grep '^b1 ' >"$work/base-start"
sleep 20
frames | grep '^b1 ' >"$work/base-end"
$py - "$load_seconds" <<'PY' | mosquitto_pub -h 127.0.0.1 -p "$port" -u hall -P secret-hall -q 1 -t booth/all/command -l
import datetime, json, sys, time
seconds, rate = float(sys.argv[1]), 200
titles = ["卜部長", "闕市長", "陳教授"]
start = time.monotonic()
for n in range(int(seconds * rate)):
    delay = start + n / rate - time.monotonic()
    if delay > 0:
        time.sleep(delay)
    sent = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")
    command = {"command": "guest", "title": titles[n % 3]} if n % 2 else {"command": "repeat", "on": True}
    command.update(id=f"load-{n}", sent=sent)
    print(json.dumps(command, ensure_ascii=False), flush=True)
PY
frames | grep '^b1 ' >"$work/load-end"
read -r _ _ p0 l0 <"$work/base-start"
read -r _ _ p1 l1 <"$work/base-end"
read -r _ _ p2 l2 <"$work/load-end"
echo "without commands: $((p1 - p0)) frames, $((l1 - l0)) late; with 200 commands a second: $((p2 - p1)) frames, $((l2 - l1)) late"
echo "carried out: $(grep -c "carrying out" "$work/b1.log"); refused busy: $(grep -c "commands wait" "$work/b1.log")"
if awk -v bp=$((p1 - p0)) -v bl=$((l1 - l0)) -v p=$((p2 - p1)) -v l=$((l2 - l1)) \
    'BEGIN { exit !(p > 0 && bp > 0 && l / p - bl / bp <= 0.005) }'; then
    pass "late frames under load within 0.5 % of the frames presented"
else
    fail "late frames under load within 0.5 % of the frames presented"
fi
if kill -0 "${pids[b1]}" 2>/dev/null; then pass "the booth runs on after the load"; else fail "the booth runs on after the load"; fi

kill "${pids[b1]}"; wait "${pids[b1]}" 2>/dev/null; unset 'pids[b1]'
[ -n "${KEEP_BROKER_LOG:-}" ] && cp "$work/broker.log" "$KEEP_BROKER_LOG"
finish
