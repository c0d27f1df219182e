#!/usr/bin/env bash
# The hall's page over a hall of simulated booths (tests/e2e/hall_load.py, BOOTHS of them, 500
# unless set) around Debian's mosquitto: prints the page's first paint, how fast a status change
# shows, and the broker's traffic with thumbnails off (no page open) and on (a page open).
# Usage: hall_load.sh PATH/TO/booth-hall [SCREENSHOT.png].
set -uo pipefail

hall=$(realpath "${1:?usage: hall_load.sh PATH/TO/booth-hall [SCREENSHOT.png]}")
shot=${2:-}
here=$(dirname "$(realpath "$0")")
source "$here/lib.sh"
require_tools chromium chromedriver convert
[ -x /usr/sbin/mosquitto ] || { [ "${CI:-}" = "true" ] && exit 1; echo "e2e: mosquitto is not installed; skipped"; exit 77; }
py=/usr/bin/python3
for module in selenium paho.mqtt; do
    if ! $py -c "import $module" 2>/dev/null; then
        [ "${CI:-}" = "true" ] && { echo "e2e: python3 $module is not installed"; exit 1; }
        echo "e2e: python3 $module is not installed; skipped"
        exit 77
    fi
done
broker_pid=""
serve_pid=""
trap 'kill -9 $broker_pid $serve_pid 2>/dev/null; cleanup' EXIT

free_port() { $py -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(free_port)
page_port=$(free_port)
cat >"$work/mosquitto.conf" <<CONF
listener $port 127.0.0.1
allow_anonymous true
persistence false
sys_interval 1
max_queued_messages 10000
user $(id -un)
log_dest file $work/broker.log
CONF
/usr/sbin/mosquitto -c "$work/mosquitto.conf" >"$work/broker.out" 2>&1 &
broker_pid=$!
for _ in $(seq 100); do
    $py -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null && break
    sleep 0.05
done
"$hall" --mqtt "mqtt://127.0.0.1:$port" --serve "127.0.0.1:$page_port" 2>"$work/serve.log" &
serve_pid=$!
for _ in $(seq 100); do grep -q "hall page on" "$work/serve.log" && break; sleep 0.05; done
url=$("$hall" --serve "127.0.0.1:$page_port" --serve-url)
# A thumbnail as a booth sends one: 320 pixels wide, JPEG.
convert -seed 7 -size 320x200 plasma:red-blue -quality 70 "$work/thumbnail.jpg"

if $py "$here/hall_load.py" --mqtt-port "$port" --url "$url" --picture "$work/thumbnail.jpg" \
    --booths "${BOOTHS:-500}" --seconds "${TRAFFIC_SECONDS:-20}" ${shot:+--shot "$shot"}; then
    pass "the hall's page over ${BOOTHS:-500} simulated booths"
else
    fail "the hall's page over ${BOOTHS:-500} simulated booths"; tail -5 "$work/serve.log"
fi
rss=$(awk '/VmRSS/ { print $2 }' "/proc/$serve_pid/status")
threads=$(awk '/Threads/ { print $2 }' "/proc/$serve_pid/status")
echo "booth-hall --serve with ${BOOTHS:-500} booths: resident memory $rss kB, $threads threads"
finish
