#!/usr/bin/env bash
# Installs what is missing, builds everything twice (with AddressSanitizer and
# UndefinedBehaviorSanitizer, and plain) and for the web, and runs every test: the unit tests of
# both builds, the Debian packages' build (their unit tests run in it too), their checks and the
# check that they are reproducible, and the end-to-end runs of the real game under Xvfb and of
# the web build in headless chromium, whose CTest summary ends the output. Every option is given each time, whatever the trees were
# configured with before.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$ROOT/scripts/web_build.sh"

install_missing "${GAME_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WEB_PACKAGES[@]}" \
    "${BROWSER_TEST_PACKAGES[@]}"
install_missing --no-install-recommends "${REPRODUCIBLE_PACKAGES[@]}"
install_npm
install_browser_driver
# Most unit tests spend their time waiting for SDL (a sound device plays out its last buffers
# when it is closed), not computing: three at a time per core keep the cores busy.
UNIT_JOBS=$((JOBS * 3))
# The end-to-end cases mostly wait on the game (its start-up second, its frame pace, its exit),
# and a game under Xvfb takes less than half a core: four of them a core keep the cores busy.
# Each waits for what the game shows, so a slower game makes a case slower, not wrong.
E2E_JOBS=$((JOBS * 4))

configure_and_build "$ROOT/build-asan" -DSKARNEL_SANITIZE=ON -DSKARNEL_TESTS=ON \
    -DSKARNEL_BENCH=OFF
# The web build, whose page the browser test (a case of the end-to-end run) plays.
build_web
configure_and_build "$ROOT/build" -DSKARNEL_SANITIZE=OFF -DSKARNEL_TESTS=ON -DSKARNEL_BENCH=ON \
    -DSKARNEL_WEB_BUILD="$WEB_DIR"
ln -sfn build/compile_commands.json "$ROOT/compile_commands.json"

# The end-to-end cases run all the while the rest does, and the rest yields them the processor
# (a lower priority from here on), so their games keep their pace. Their output comes last,
# with their summary.
e2e_log="$ROOT/build/e2e-run.log"
ctest --test-dir "$ROOT/build" -j "$E2E_JOBS" -L e2e --output-on-failure >"$e2e_log" 2>&1 &
e2e_run=$!
trap 'kill "$e2e_run" 2>/dev/null' INT TERM
renice -n 10 -p $$ >/dev/null

status=0
ctest --test-dir "$ROOT/build-asan" -j "$UNIT_JOBS" -LE e2e --output-on-failure || status=1
# The Debian packages: built, their contents and metadata checked, built again twice to see
# that they come out the same, byte for byte; and the reproducibility check itself fails on a
# build that writes the time into a file.
packages() {
    local dir="$ROOT/build-package" version arch
    version="$(package_version)"
    arch="$(dpkg-architecture -qDEB_HOST_ARCH)"
    build_package && "$ROOT/scripts/check_package.sh" &&
        "$ROOT/scripts/check_reproducible.sh" "$dir/skarnel_$version.dsc" "$dir/reprotest" \
            "$dir/skarnel_${version}_$arch.deb" "$dir/skarnel-dbgsym_${version}_$arch.deb" \
            "$dir/skarnel-data_${version}_all.deb" &&
        "$ROOT/tests/package/test_check_reproducible.sh"
}
packages || status=1
ctest --test-dir "$ROOT/build" -j "$UNIT_JOBS" -LE e2e --output-on-failure || status=1

wait "$e2e_run" || status=1
cat "$e2e_log"
exit "$status"
