#!/usr/bin/env bash
# The systemd user unit as `cmake --install` puts it: in the user unit folder systemd lists for
# the prefix, its ExecStart in the prefix's bin/, with the settings a supervised booth needs,
# and accepted by systemd. Usage: user_unit.sh BUILD_DIR.
set -uo pipefail
build=$(realpath "${1:?usage: user_unit.sh BUILD_DIR}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
pass() { echo "PASS $*"; passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }

# A user's own prefix: ~/.local, whose unit folder is share/systemd/user.
home="$work/home"
mkdir -p "$home" "$work/here"
(cd "$work/here" && HOME="$home" cmake --install "$build" --prefix "$home/.local") >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; exit 1; }
[ -z "$(ls -A "$work/here")" ] && pass "the install writes nothing into the folder it runs in" ||
    fail "the install left $(ls -A "$work/here") in the folder it ran in"
unit="$home/.local/share/systemd/user/booth.service"
[ -f "$unit" ] && pass "under ~/.local the unit goes to share/systemd/user" || fail "no unit at $unit"
grep -qx "ExecStart=$home/.local/bin/booth --show banner --repeat --fullscreen --hide-cursor" "$unit" &&
    pass "ExecStart names the prefix's booth" || fail "ExecStart is: $(grep ExecStart "$unit")"
[ -x "$home/.local/bin/booth" ] && pass "the booth is where ExecStart says" || fail "no booth at $home/.local/bin"

# The system's prefix, staged as a package does: /usr, whose unit folder is lib/systemd/user.
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
unit="$work/stage/usr/lib/systemd/user/booth.service"
[ -f "$unit" ] && grep -qx "ExecStart=/usr/bin/booth --show banner --repeat --fullscreen --hide-cursor" "$unit" &&
    pass "under /usr the unit goes to lib/systemd/user and starts /usr/bin/booth" || fail "no unit for /usr at $unit"
[ ! -e "$work/stage/etc/xdg/autostart" ] && pass "nothing goes to the system's autostart folder" ||
    fail "an autostart entry was installed for every user"

for setting in Type=notify Restart=on-failure RestartPreventExitStatus=2 StartLimitIntervalSec=0 \
    WatchdogSec=30 RestartSec=2 WantedBy=graphical-session.target; do
    grep -qx "$setting" "$unit" && pass "$setting" || fail "the unit lacks $setting"
done

if command -v systemd-analyze >/dev/null; then
    mkdir -m 700 "$work/run"
    if XDG_RUNTIME_DIR="$work/run" HOME="$home" systemd-analyze verify --user --man=no \
        "$home/.local/share/systemd/user/booth.service" >"$work/verify.log" 2>&1; then
        pass "systemd-analyze verify accepts the unit"
    else
        fail "systemd-analyze verify: $(cat "$work/verify.log")"
    fi
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
