#!/usr/bin/env bash
# Installs what is missing, builds everything twice (with AddressSanitizer and
# UndefinedBehaviorSanitizer, and plain) and runs every test. The sanitizer pass runs the unit
# tests; then the Debian package is built and checked; the plain pass runs the unit tests too,
# then the end-to-end runs of the real game under Xvfb, and ends with CTest's summary. Every
# option is given each time, whatever the trees were configured with before.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${GAME_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
# Most unit tests spend their time waiting for SDL (a sound device plays out its last buffers
# when it is closed), not computing: three at a time per core keep the cores busy.
UNIT_JOBS=$((JOBS * 3))
# The end-to-end cases mostly wait on the game (its start-up second, its frame pace, its exit),
# and a game under Xvfb takes less than half a core: four of them a core keep the cores busy.
# Each waits for what the game shows, so a slower game makes a case slower, not wrong.
E2E_JOBS=$((JOBS * 4))

status=0
configure_and_build "$ROOT/build-asan" -DSKARNEL_SANITIZE=ON -DSKARNEL_TESTS=ON \
    -DSKARNEL_BENCH=OFF
ctest --test-dir "$ROOT/build-asan" -j "$UNIT_JOBS" -LE e2e --output-on-failure || status=1

# The Debian package: built, its contents and metadata checked (before the last pass, so the
# run still ends with CTest's summary).
{ build_package && "$ROOT/scripts/check_package.sh"; } || status=1

configure_and_build "$ROOT/build" -DSKARNEL_SANITIZE=OFF -DSKARNEL_TESTS=ON -DSKARNEL_BENCH=ON
ln -sfn build/compile_commands.json "$ROOT/compile_commands.json"
ctest --test-dir "$ROOT/build" -j "$UNIT_JOBS" -LE e2e --output-on-failure || status=1
ctest --test-dir "$ROOT/build" -j "$E2E_JOBS" -L e2e --output-on-failure || status=1
exit "$status"
