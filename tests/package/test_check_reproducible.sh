#!/usr/bin/env bash
# The reproducibility check fails on a package whose build writes the time into a file
# (stamped/), and diffoscope's report names that file and not the one that is the same on
# every build.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && dpkg-source -b "$ROOT/tests/package/stamped") >/dev/null
if "$ROOT/scripts/check_reproducible.sh" "$work"/stamped_1.0.dsc "$work/result" \
    >"$work/check.log" 2>&1; then
    cat "$work/check.log"
    echo "FAIL: the reproducibility check passed a build that writes the time into a file" >&2
    exit 1
fi
report="$work/result/experiment-1.diffoscope.out"
grep -q 'usr/share/stamped/built-at' "$report" ||
    { cat "$work/check.log" "$report"; echo "FAIL: the report does not name built-at" >&2; exit 1; }
if grep -q 'usr/share/stamped/steady' "$report"; then
    cat "$report"
    echo "FAIL: the report names a file that is the same in both builds" >&2
    exit 1
fi
echo "PASS: the reproducibility check fails on a build that writes the time into a file, and"
echo "      names that file:"
grep -A4 'usr/share/stamped/built-at' "$report" | head -n 8
