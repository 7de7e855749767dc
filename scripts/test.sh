#!/usr/bin/env bash
# Installs what is missing, builds everything twice (with AddressSanitizer and
# UndefinedBehaviorSanitizer, and plain) and runs every test. The sanitizer pass runs the unit
# tests; the plain pass runs all of them, the end-to-end runs of the real game under Xvfb
# included, and ends with CTest's summary. Every option is given each time, whatever the trees
# were configured with before.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${GAME_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

status=0
configure_and_build "$ROOT/build-asan" -DSKARNEL_SANITIZE=ON -DSKARNEL_TESTS=ON \
    -DSKARNEL_BENCH=OFF
ctest --test-dir "$ROOT/build-asan" -j "$JOBS" -LE e2e --output-on-failure || status=1

configure_and_build "$ROOT/build" -DSKARNEL_SANITIZE=OFF -DSKARNEL_TESTS=ON -DSKARNEL_BENCH=ON
ln -sfn build/compile_commands.json "$ROOT/compile_commands.json"
ctest --test-dir "$ROOT/build" -j "$JOBS" --output-on-failure || status=1
exit "$status"
