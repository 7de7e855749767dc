#!/usr/bin/env bash
# The reproducibility check fails on a package whose build writes the time into a file
# (stamped/), and diffoscope's report names that file and not the one that is the same on
# every build. Where the check cannot build at all, its own one line is this test's failure.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The control, built as the one who runs this, as the test command builds the game's.
(cd "$work" && dpkg-source -b "$ROOT/tests/package/stamped" && dpkg-source -x stamped_1.0.dsc &&
     cd stamped-1.0 && dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; echo "FAIL: the stamped package did not build" >&2; exit 1; }
status=0
"$ROOT/scripts/check_reproducible.sh" "$work"/stamped_1.0.dsc "$work/result" \
    "$work"/stamped_1.0_all.deb >"$work/check.log" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
    cat "$work/check.log"
    echo "FAIL: the reproducibility check passed a build that writes the time into a file" >&2
    exit 1
fi
if [ "$status" -ne 1 ]; then
    cat "$work/check.log"
    exit "$status"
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
