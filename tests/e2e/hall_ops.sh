#!/usr/bin/env bash
# The hall's groups, its settings and its record of plays, with real booths under one X server
# (Xvfb with openbox) around Debian's mosquitto, configured as docs/hall.md says: persistence, a
# queue for the collector, and the access list that lets only the hall's user write the group
# command and settings topics.
#   - groups: a command to a group reaches its booth and not the others; a booth's user cannot
#     write a group's command or settings topic;
#   - settings pushed: taken by the booth named and answered (what was refused is named, and
#     stands in its status); --print-settings names the hall; a restart keeps them (the booth
#     opens with the hall's show list); withdrawn with the booth up (it says it follows its own
#     files again), and withdrawn while it was down (it finds that once connected);
#   - records of plays: a booth whose records nobody took sends them again when it starts anew;
#     with the collector down the booths' records wait at the broker and all reach it when it is
#     back, each once; booth-hall report reads them per booth.
# Usage: hall_ops.sh PATH/TO/booth PATH/TO/booth-hall.
set -uo pipefail

booth=$(realpath "${1:?usage: hall_ops.sh PATH/TO/booth PATH/TO/booth-hall}")
hall=$(realpath "${2:?usage: hall_ops.sh PATH/TO/booth PATH/TO/booth-hall}")
here=$(dirname "$(realpath "$0")")
source "$here/lib.sh"
require_tools Xvfb openbox mosquitto_pub mosquitto_sub mosquitto_passwd
[ -x /usr/sbin/mosquitto ] || { [ "${CI:-}" = "true" ] && exit 1; echo "e2e: mosquitto is not installed; skipped"; exit 77; }
export TZ=UTC
py=/usr/bin/python3
start_x

declare -A pids
broker_pid=""
collector_pid=""
trap 'for p in "${pids[@]}" $broker_pid $collector_pid; do kill -9 "$p" 2>/dev/null; done; cleanup' EXIT

port=$($py -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
broker="mqtt://127.0.0.1:$port"
for user in b1 b2 hall collector; do
    echo "secret-$user" >"$work/pw-$user"
    chmod 600 "$work/pw-$user"
    if [ -f "$work/passwords" ]; then
        mosquitto_passwd -b "$work/passwords" "$user" "secret-$user"
    else
        mosquitto_passwd -c -b "$work/passwords" "$user" "secret-$user"
    fi
done
# The access list the hall's guide gives (docs/hall.md).
sed -n '/^# booth-hall: reads every/,/^```$/p' "$here/../../docs/hall.md" | grep -v '^```' >"$work/acl"
grep -q "group/+/settings" "$work/acl" || { echo "the access list of docs/hall.md was not found"; exit 1; }
mkdir -p "$work/broker-store"
cat >"$work/mosquitto.conf" <<CONF
listener $port 127.0.0.1
allow_anonymous false
password_file $work/passwords
acl_file $work/acl
persistence true
persistence_location $work/broker-store/
max_queued_messages 10000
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
start_booth() {  # start_booth ID ARGS...
    local id=$1
    shift
    mkdir -p "$work/$id/config" "$work/$id/state"
    XDG_CONFIG_HOME="$work/$id/config" XDG_STATE_HOME="$work/$id/state" \
        "$booth" --booth-id "$id" --mqtt "$broker" --mqtt-user "$id" --mqtt-password-file "$work/pw-$id" "$@" \
        2>>"$work/$id.log" &
    pids[$id]=$!
}
stop_booth() {
    kill -TERM "${pids[$1]}" 2>/dev/null
    wait "${pids[$1]}" 2>/dev/null
    unset "pids[$1]"
}
as_user() {  # as_user USER booth-hall ARGS...
    local user=$1
    shift
    "$hall" --mqtt "$broker" --mqtt-user "$user" --mqtt-password-file "$work/pw-$user" "$@"
}
start_collector() {  # booth-hall itself in the background, so that its pid is the one stopped
    "$hall" --mqtt "$broker" --mqtt-user collector --mqtt-password-file "$work/pw-collector" collect "$work/hall-plays" \
        2>>"$work/collector.log" &
    collector_pid=$!
}
stop_collector() {
    kill -TERM "$collector_pid" 2>/dev/null
    wait "$collector_pid" 2>/dev/null
    kill -0 "$collector_pid" 2>/dev/null && fail "the collector did not end"
    collector_pid=""
}
count_in() { grep -cF -- "$2" "$work/$1.log"; }
at_least() { [ "$(count_in "$1" "$2")" -ge "$3" ]; }
status_of() {  # the booth's retained status, as JSON
    as_user hall --json 2>/dev/null | $py -c 'import json,sys; print(json.dumps(next((s for s in json.load(sys.stdin) if s["booth"] == sys.argv[1]), {})))' "$1"
}
online() { [ "$(status_of "$1" | $py -c 'import json,sys; print(json.load(sys.stdin).get("online"))')" = True ]; }
# The final lines of a booth's own record (not the running one, the last when it runs):
# "BOOTH KEY" each, as the collector keys them.
final_keys() {  # final_keys BOOTH [running]
    $py - "$work/$1/state/booth" "$1" "${2:-}" <<'PY'
import json, os, sys
folder, booth, running = sys.argv[1:]
keys = []
for name in sorted(os.listdir(folder) if os.path.isdir(folder) else []):
    if not (name.startswith("plays-") and name.endswith(".jsonl")):
        continue
    offset = 0
    for line in open(os.path.join(folder, name), "rb"):
        record = json.loads(line)
        if record["booth"] == booth:
            keys.append((record["completed"], f"{booth} {name[6:16]}/{offset}"))
        offset += len(line)
if running and keys and not keys[-1][0]:
    keys.pop()  # the play running now
for _, key in keys:
    print(key)
PY
}
collected_keys() { cat "$work"/hall-plays/plays-*.jsonl 2>/dev/null | $py -c '
import json, sys
for line in sys.stdin:
    record = json.loads(line)
    print(record["booth"], record["key"])'; }
all_collected() {  # all_collected BOOTH [running]: each final line of the booth is in the hall's file
    local missing
    missing=$(comm -23 <(final_keys "$@" | sort) <(collected_keys | sort) | wc -l)
    [ "$missing" = 0 ] && [ "$(final_keys "$@" | wc -l)" -gt 0 ]
}
completed_plays() { final_keys "$1" running | wc -l; }
more_plays() { [ "$(completed_plays "$1")" -ge "$2" ]; }  # more_plays BOOTH N

start_broker
# Quick plays, one after the other: a banner cycle and the clock, again and again.
plays="--show banner:1,clock --loop --message-seconds 0"

# --- Records nobody takes yet (no collector ever came): b2 keeps them, and sends them again
# when it starts anew once the collector is there.
start_booth b2 --group west $plays
wait_until 60 more_plays b2 2 || fail "b2 played"
stop_booth b2
final_keys b2 >"$work/b2-kept"
kept=$(wc -l <"$work/b2-kept")
start_collector
wait_until 60 grep -q "the collector is at the broker" "$work/collector.log" || { fail "the collector joined"; tail -5 "$work/collector.log"; }
start_booth b2 --group west $plays
kept_collected() { [ "$kept" -gt 0 ] && [ "$(comm -23 <(sort "$work/b2-kept") <(collected_keys | sort) | wc -l)" = 0 ]; }
if wait_until 30 kept_collected; then
    pass "a booth started anew sends the $kept records the collector never acknowledged"
else
    fail "b2's records after its restart: $(comm -23 <(sort "$work/b2-kept") <(collected_keys | sort) | wc -l) of $kept missing"
fi
acked() { [ "$(cat "$work"/b2/state/booth/plays-*.acked 2>/dev/null | wc -l)" -ge "$kept" ]; }
wait_until 60 acked && pass "the collector's acknowledgements are marked in the booth's side file" || fail "b2's side file of acknowledgements"

# --- Groups.
start_booth b1 --group east,floor-1
wait_until 30 online b1 || fail "b1 joined"
wait_until 60 online b2 || fail "b2 joined"
if status_of b1 | $py -c 'import json,sys; sys.exit(0 if json.load(sys.stdin).get("groups") == ["east", "floor-1"] else 1)'; then
    pass "the status names the booth's groups"
else
    fail "b1's status and its groups: $(status_of b1 | head -c 300)"
fi
b2_guests=$(count_in b2 "guest title")
out=$(as_user hall guest 卜部長 --group east 2>&1); code=$?
echo "$out"
guest_on_b1() { at_least b1 "卜部長" 1; }
if [ "$code" = 0 ] && wait_until 10 guest_on_b1 && ! grep -q "卜部長" "$work/b2.log"; then
    pass "a command to the group east reaches b1 and not b2"
else
    fail "a command to a group: exit $code; b1 $(count_in b1 "卜部長"), b2 $(count_in b2 "卜部長") ($b2_guests)"
fi
for target in "stop --group east" "withdraw --group east" "withdraw --all"; do
    out=$(as_user b2 $target 2>&1); code=$?
    if [ "$code" = 1 ] && echo "$out" | grep -q "not authorized"; then
        pass "a booth's user may not write there: booth-hall $target"
    else
        fail "a booth's user and booth-hall $target: $code $out"
    fi
done

# --- Settings pushed to b1: a show list with a guest, its guests, and one value it refuses.
printf '卜部長\n王教授\n' >"$work/guests.txt"
printf 'show = guest,clock\nloop = true\nguests = guests.txt\nfont = 細明體,-30,blue\n' >"$work/hall.conf"
out=$(as_user hall settings "$work/hall.conf" --booth b1 2>&1); code=$?
echo "$out"
if [ "$code" = 0 ] && echo "$out" | grep -q "^b1: settings taken: .*show" && wait_until 60 at_least b1 "show started: New" 1 &&
    at_least b1 "王教授" 0; then
    pass "settings pushed to b1: answered, its show list runs"
else
    fail "settings pushed to b1: $code $out"
fi
print_settings() {
    XDG_CONFIG_HOME="$work/b1/config" XDG_STATE_HOME="$work/b1/state" \
        "$booth" --booth-id b1 --mqtt "$broker" --group east,floor-1 --print-settings
}
if print_settings | grep -A1 "# from the hall (booth/b1/settings)" | grep -q "^show = guest,clock"; then
    pass "--print-settings names the hall"
else
    fail "--print-settings and the hall: $(print_settings | head -5)"
fi
# A value the booth refuses, published as another hall tool might: named in its status.
mosquitto_pub -h 127.0.0.1 -p "$port" -u hall -P secret-hall -q 1 -r -t booth/group/east/settings \
    -m '{"id":"raw-1","settings":{"zoom":"3","hours":"mon-sun 00:00-23:59"}}'
refused_shown() { status_of b1 | $py -c '
import json, sys
s = json.load(sys.stdin).get("hall_settings", {})
sys.exit(0 if s.get("from") == ["booth/group/east/settings", "booth/b1/settings"] and any("zoom" in r for r in s.get("refused", [])) else 1)'; }
if wait_until 60 refused_shown; then pass "a refused setting stands in the status, with the layers in effect"; else fail "b1's status and the refused setting: $(status_of b1 | head -c 400)"; fi

# A restart keeps them: the hall's list runs from the start. Once b1 joined and heard the broker
# again (the settings it kept are still there), they stand.
stop_booth b1
joined=$(count_in b1 "joined the hall")
start_booth b1 --group east,floor-1
restarted_with_list() { [ "$(grep -c "show started: New" "$work/b1.log")" -ge 2 ]; }
if wait_until 30 restarted_with_list; then pass "a restart keeps the hall's settings: its show list runs again"; else fail "b1 after a restart: $(grep -c "show started" "$work/b1.log") shows"; fi
wait_until 30 at_least b1 "joined the hall" $((joined + 1)) || fail "b1 joined again"
wait_until 60 at_least b1 "the hall still holds the settings kept from before" 1 || fail "b1 heard its settings again"

# Withdrawn while b1 runs: it says it follows its own files again once the last goes.
as_user hall withdraw --group east >/dev/null 2>&1
as_user hall withdraw --booth b1 >/dev/null 2>&1
if wait_until 60 at_least b1 "the booth follows its own settings files again" 1 &&
    at_least b1 "withdrew its settings on booth/group/east/settings; the hall's other settings stay" 1; then
    pass "withdrawn: b1 follows its own files again"
else
    fail "withdrawal: $(grep "withdrew" "$work/b1.log")"
fi
# Pushed, then withdrawn while b1 is down: once connected it finds the layer gone.
as_user hall settings "$work/hall.conf" --group floor-1 >/dev/null 2>&1
wait_until 60 at_least b1 "the hall's settings on booth/group/floor-1/settings are taken" 1 || fail "settings to floor-1"
stop_booth b1
as_user hall withdraw --group floor-1 >/dev/null 2>&1
start_booth b1 --group east,floor-1
if wait_until 30 at_least b1 "withdrew its settings on booth/group/floor-1/settings; the booth follows its own settings files again" 1 &&
    ! print_settings | grep -q "from the hall"; then
    pass "withdrawn while b1 was down: found once it connected"
else
    fail "withdrawal while down: $(grep "withdrew" "$work/b1.log" | tail -2)"
fi
stop_booth b1

# --- The collector down: the records b2 sends meanwhile wait at the broker, in the collector's
# kept session, and reach it when it is back even with b2 away by then; b2's play cut by its own
# stop goes when b2 comes back. None is lost, none kept twice.
stop_collector
before=$(completed_plays b2)
wait_until 60 more_plays b2 $((before + 2)) || fail "b2 played on"
stop_booth b2
final_keys b2 >"$work/b2-at-stop"
start_collector
queued_collected() { [ "$(comm -23 <(head -n -1 "$work/b2-at-stop" | sort) <(collected_keys | sort) | wc -l)" = 0 ]; }
if wait_until 30 queued_collected; then
    pass "the collector down, then back: what b2 sent meanwhile waited at the broker ($(($(wc -l <"$work/b2-at-stop") - before - 1)) records, b2 itself away)"
else
    fail "the broker's queue for the collector: $(comm -23 <(head -n -1 "$work/b2-at-stop" | sort) <(collected_keys | sort) | wc -l) records missing"
fi
start_booth b2 --group west $plays
if wait_until 30 all_collected b2 running; then
    pass "and b2 back: every record of b2 kept ($(completed_plays b2))"
else
    fail "b2 back: $(comm -23 <(final_keys b2 running | sort) <(collected_keys | sort) | wc -l) records missing"
fi
dupes=$(collected_keys | sort | uniq -d | wc -l)
[ "$dupes" = 0 ] && pass "each record kept once" || fail "$dupes records kept twice"
grep -q "as booth-hall-collector (p5, c0" "$work/broker.log" && pass "the collector keeps its session (clean start off)" || fail "the collector's session: $(grep booth-hall-collector "$work/broker.log" | head -2)"

# --- The report, per booth.
stop_booth b2
as_user hall report "$work/hall-plays" --json >"$work/report.json" 2>&1
if $py - "$work/report.json" "$(final_keys b1 | wc -l)" "$(final_keys b2 | wc -l)" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
booths = {b["booth"]: b for b in report["booths"]}
ok = True
for booth, lines in (("b1", int(sys.argv[2])), ("b2", int(sys.argv[3]))):
    plays = sum(row["times"] for row in booths.get(booth, {}).get("shows", []))
    print(f"{booth}: {plays} plays in the report, {lines} lines of its own record")
    ok = ok and plays > 0
sys.exit(0 if ok else 1)
PY
then pass "booth-hall report gives each booth's plays"; else fail "booth-hall report: $(head -c 300 "$work/report.json")"; fi
stop_collector
[ -n "${KEEP_LOGS:-}" ] && cp -r "$work" "$KEEP_LOGS"
finish
