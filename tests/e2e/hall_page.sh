#!/usr/bin/env bash
# The hall's page (booth-hall --serve) in headless Chromium against real booths (on Qt's
# offscreen platform) and Debian's mosquitto broker with an access list:
#   - a card per booth with its state, show, hours and thumbnail, at phone and desktop sizes, in
#     English and in Traditional Chinese (chosen from the browser's languages, switchable, kept);
#   - a command to all booths from the page: who carried it out and who refused it, by its id;
#   - filters by state; the broker killed: the page says the hall is cut off, and live again
#     when it is back; a booth killed while it should be open: offline, and an alert on the page
#     and from booth-hall alerts;
#   - a wrong token: the page says so and sends nothing; then the server attacked as faulty and
#     slow clients would (tests/e2e/control_attacks.py).
# Screenshots go to SHOTS (when given). Usage: hall_page.sh PATH/TO/booth PATH/TO/booth-hall [SHOTS].
set -uo pipefail

booth=$(realpath "${1:?usage: hall_page.sh PATH/TO/booth PATH/TO/booth-hall [SHOTS]}")
hall=$(realpath "${2:?usage: hall_page.sh PATH/TO/booth PATH/TO/booth-hall [SHOTS]}")
shots=${3:-}
here=$(dirname "$(realpath "$0")")
source "$here/lib.sh"
require_tools chromium chromedriver mosquitto_passwd curl
[ -x /usr/sbin/mosquitto ] || { [ "${CI:-}" = "true" ] && exit 1; echo "e2e: mosquitto is not installed; skipped"; exit 77; }
py=/usr/bin/python3
if ! $py -c "import selenium" 2>/dev/null; then
    [ "${CI:-}" = "true" ] && { echo "e2e: python3-selenium is not installed"; exit 1; }
    echo "e2e: python3-selenium is not installed; skipped"
    exit 77
fi
export TZ=UTC
# The booths draw off screen: no X server is needed.
export QT_QPA_PLATFORM=offscreen

declare -A pids
broker_pid=""
serve_pid=""
alerts_pid=""
trap 'for p in "${pids[@]}" $broker_pid $serve_pid $alerts_pid; do kill -9 "$p" 2>/dev/null; done; cleanup' EXIT

free_port() { $py -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(free_port)
page_port=$(free_port)
broker="mqtt://127.0.0.1:$port"
for user in b1 b2 hall; do
    echo "secret-$user" >"$work/pw-$user"
    chmod 600 "$work/pw-$user"
    if [ -f "$work/passwords" ]; then
        mosquitto_passwd -b "$work/passwords" "$user" "secret-$user"
    else
        mosquitto_passwd -c -b "$work/passwords" "$user" "secret-$user"
    fi
done
cat >"$work/acl" <<ACL
user hall
topic read booth/+/status
topic read booth/+/event
topic read booth/+/thumbnail
topic write booth/+/command
topic write booth/all/thumbnail/ask

pattern read booth/%u/command
pattern read booth/all/command
pattern read booth/all/thumbnail/ask
pattern read booth/%u/status
pattern write booth/%u/status
pattern write booth/%u/event
pattern write booth/%u/thumbnail
pattern write booth/%u/play
pattern read booth/%u/play-ack
pattern read booth/collector/state
ACL
cat >"$work/mosquitto.conf" <<CONF
listener $port 127.0.0.1
allow_anonymous false
password_file $work/passwords
acl_file $work/acl
persistence false
user $(id -un)
log_dest file $work/broker.log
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
start_booth() {
    local id=$1
    shift
    mkdir -p "$work/$id/config" "$work/$id/state"
    XDG_CONFIG_HOME="$work/$id/config" XDG_STATE_HOME="$work/$id/state" \
        "$booth" --booth-id "$id" --mqtt "$broker" --mqtt-user "$id" --mqtt-password-file "$work/pw-$id" "$@" \
        2>"$work/$id.log" &
    pids[$id]=$!
}
hall_args=(--mqtt "$broker" --mqtt-user hall --mqtt-password-file "$work/pw-hall")

start_broker
# b1 repeats the banner, always open; b2 is closed now (its hours are 12 hours away).
start_booth b1 --show banner --repeat
closed_hour=$(( ($(date -u +%-H) + 12) % 24 ))
start_booth b2 --hours "$(printf 'mon-sun %02d:00-%02d:30' "$closed_hour" "$closed_hour")"
"$hall" "${hall_args[@]}" --serve "127.0.0.1:$page_port" 2>"$work/serve.log" &
serve_pid=$!
"$hall" "${hall_args[@]}" alerts >"$work/alerts.out" 2>"$work/alerts.log" &
alerts_pid=$!
for _ in $(seq 100); do grep -q "hall page on" "$work/serve.log" && break; sleep 0.05; done
url=$("$hall" --serve "127.0.0.1:$page_port" --serve-url)
if [ -n "$url" ] && ! grep -q "$(cat "$XDG_STATE_HOME/booth/hall-token")" "$work/serve.log" &&
    [ "$(stat -c %a "$XDG_STATE_HOME/booth/hall-token")" = 600 ]; then
    pass "booth-hall --serve-url gives the page's address with its token (kept 0600), never its log"
else
    fail "the page's address: \"$url\""; cat "$work/serve.log"
fi

$py "$here/hall_page.py" --url "$url" --work "$work" --broker-pid-file "$work/broker.pid" ${shots:+--shots "$shots"} \
    --booth-pid "${pids[b1]}" >"$work/page.out" 2>"$work/page.err" &
page_pid=$!
# The page test asks for the broker to be stopped and started again through files.
while kill -0 "$page_pid" 2>/dev/null; do
    if [ -f "$work/stop-broker" ]; then
        rm -f "$work/stop-broker"
        kill -9 "$broker_pid"
        wait "$broker_pid" 2>/dev/null
        touch "$work/broker-stopped"
    fi
    if [ -f "$work/start-broker" ]; then
        rm -f "$work/start-broker"
        start_broker
        touch "$work/broker-started"
    fi
    sleep 0.1
done
wait "$page_pid"
result=$?
cat "$work/page.out"
passed=$((passed + $(grep -c "^PASS" "$work/page.out")))
failed=$((failed + $(grep -c "^FAIL" "$work/page.out")))
[ "$result" -eq 0 ] || [ "$failed" -gt 0 ] || { echo "FAIL the page test ended with $result"; cat "$work/page.err"; failed=$((failed + 1)); }

# booth-hall alerts told of b1 offline while it should be open, as a JSON line.
raised() {  # raised BOOTH ALERT: a line of booth-hall alerts raising it ("-": no booth)
    $py -c 'import json, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
sys.exit(not any(l["state"] == "raised" and l.get("booth", "-") == sys.argv[2] and l["alert"] == sys.argv[3] for l in lines))' \
        "$work/alerts.out" "$1" "$2"
}
if raised b1 offline && raised - cut_off && raised b2 refused; then
    pass "booth-hall alerts: $(grep -c . "$work/alerts.out") lines, b1 offline while it should be open and the cut among them"
else
    fail "booth-hall alerts said:"; cat "$work/alerts.out" "$work/alerts.log"
fi

# The server attacked as faulty and slow clients would, the broker up again.
token=$(cat "$XDG_STATE_HOME/booth/hall-token")
if ATTACK_STATUS_PATH=/api/hall ATTACK_MARK='"version"' $py "$here/control_attacks.py" "$page_port" "$token" "$serve_pid"; then
    pass "no attack kept a good client of the hall page waiting or went through"
else
    fail "an attack kept a good client of the hall page waiting or went through"
fi

# A command whose fields have other types than the page sends is refused, naming the field.
wrong_types=""
for body in '{"target": 5, "command": {"command": "stop"}}' '{"target": {}, "command": {"command": "stop"}}' \
    '{"target": "all", "command": "stop"}' '{"target": "all", "command": {"command": 1}}' \
    '{"target": "all", "command": {"command": "stop"}, "at": 3}'; do
    answer=$(curl -s -w " %{http_code}" -H "Authorization: Bearer $token" -H "Content-Type: application/json" \
        --data "$body" "http://127.0.0.1:$page_port/api/command")
    [[ "$answer" == *'"ok":false'*" 400" ]] || wrong_types+="$body -> $answer; "
done
[ -z "$wrong_types" ] && pass "commands with fields of the wrong types are refused with 400" ||
    fail "commands with fields of the wrong types: $wrong_types"

# A group is named as booths' --group names it (any UTF-8 a topic level may hold), not as a
# booth ID; a name that would add a topic level is refused.
group_answers=""
for case in '東廳 202' 'east/west 400'; do
    read -r group want <<<"$case"
    answer=$(curl -s -w " %{http_code}" -H "Authorization: Bearer $token" -H "Content-Type: application/json" \
        --data "{\"target\": \"group:$group\", \"command\": {\"command\": \"status\"}}" "http://127.0.0.1:$page_port/api/command")
    [[ "$answer" == *" $want" ]] || group_answers+="group:$group -> $answer (wanted $want); "
done
[ -z "$group_answers" ] && pass "a command to a group named in Chinese is sent; a name with a '/' is refused" ||
    fail "commands to groups: $group_answers"

kill -TERM "$serve_pid"
for _ in $(seq 50); do kill -0 "$serve_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$serve_pid" 2>/dev/null; then
    fail "booth-hall --serve still runs 5 s after SIGTERM"
else
    wait "$serve_pid"
    code=$?
    [ "$code" = 0 ] && pass "booth-hall --serve ends cleanly on SIGTERM" || fail "booth-hall --serve ended with $code"
fi
serve_pid=""
finish
