#!/usr/bin/env bash
# Makes the recorded games of tests/data/recordings/ anew, played by the game's own step from
# the scripted inputs of tools/make_fixtures.cpp: after a change of a rule that a recording
# depends on, once RULES_NUMBER in src/core/rules.hpp was raised. The recording of the first
# format stays as it is: no build writes that format any more, and its test expects it refused
# once the rules' number is past 1.
#
#   tools/remake_fixtures.sh [build folder, build/ by default]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DSKARNEL_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target make_fixtures
"$build/tools/make_fixtures" "$root/tests/data/recordings"
