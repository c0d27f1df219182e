# What the session-bus tests share: a private session bus of their own (dbus-run-session),
# offscreen windows, a work folder, clean-up and reporting. Sourced by each test script, which
# calls on_private_bus first.

# Runs the calling script again on a private session bus, unless it already runs on one; the
# tools it needs (dbus-run-session and those named) are checked first: skipped where one is
# missing, except under CI, where a missing tool fails it.
# Usage: on_private_bus "TOOL ..." "$0" "$@"
on_private_bus() {
    local tools=$1 tool
    shift
    [ -n "${BOOTH_PRIVATE_BUS:-}" ] && return 0
    for tool in dbus-run-session $tools; do
        if ! command -v "$tool" >/dev/null; then
            [ "${CI:-}" = "true" ] && { echo "e2e: $tool is not installed"; exit 1; }
            echo "e2e: $tool is not installed; skipped"
            exit 77
        fi
    done
    exec env BOOTH_PRIVATE_BUS=1 dbus-run-session -- "$@"
}

export QT_QPA_PLATFORM=offscreen
# Made on the private bus only: the first run of the script goes on there at once.
[ -n "${BOOTH_PRIVATE_BUS:-}" ] && work=$(mktemp -d)
# The booth's settings and record of plays in the test's own folder, never the user's.
[ -n "${work:-}" ] && export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
passed=0
failed=0
# The processes a test starts (add each with pids+=($!)): ended with the test.
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    [ -n "${work:-}" ] && rm -rf "$work"
}
trap cleanup EXIT
pass() { echo "PASS $*"; passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }

# Waits up to `seconds` for a file to hold a text.
wait_for() {
    local file=$1 text=$2 seconds=$3
    for _ in $(seq $((seconds * 20))); do grep -qF -- "$text" "$file" 2>/dev/null && return 0; sleep 0.05; done
    return 1
}
