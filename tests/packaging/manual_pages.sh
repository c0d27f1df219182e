#!/usr/bin/env bash
# The manual pages booth(1), booth-record(1) and booth-hall(1): every option each program's --help names is
# on its page, the page names the version, and man renders it without a warning.
# Usage: manual_pages.sh BUILD_DIR.
set -uo pipefail
build=$(realpath "${1:?usage: manual_pages.sh BUILD_DIR}")
passed=0
failed=0
pass() { echo "PASS $*"; passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
for program in booth booth-record booth-hall; do
    page="$build/packaging/$program.1.gz"
    [ -f "$page" ] || { fail "no manual page $page"; continue; }
    text=$(zcat "$page" | sed 's/\\-/-/g')
    options=$("$build/$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
    [ -n "$options" ] || fail "$program --help names no option"
    for option in $options; do
        grep -qF -- "$option" <<<"$text" && pass "$program(1) has $option" || fail "$program(1) lacks $option"
    done
    version=$("$build/$program" --version)
    grep -qF "\"$version\"" <<<"$text" && pass "$program(1) names $version" || fail "$program(1) does not name $version"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] && pass "$program(1) renders without a warning" || fail "$program(1): $warnings"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
