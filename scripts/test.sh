#!/usr/bin/env bash
# Installs what is missing and runs every check, each a suite (scripts/suites.sh): the builds
# of the web page (build-web/), of the game plain (build/) and of the unit tests with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/); the end-to-end runs of the
# real game under Xvfb and of the web page in headless chromium, beside the sanitized unit
# tests; then the Debian packages, built with their unit tests under Debian's build flags,
# their checks, and the check that another build of them gives the same bytes, with that
# check's own test. It ends with its verdict: every suite's passed and failed counts, its first
# failing case and its cost, and a status that is 1 when any failed. Every option is given each
# time, whatever the trees were configured with before; everything compiles through the
# compiler cache.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$ROOT/scripts/suites.sh"
source "$ROOT/scripts/web_build.sh"

install_missing "${GAME_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WEB_PACKAGES[@]}" \
    "${BROWSER_TEST_PACKAGES[@]}"
install_missing --no-install-recommends "${REPRODUCIBLE_PACKAGES[@]}"
install_npm
install_browser_driver
use_compiler_cache
mkdir -p "$LOGS"
# Most unit tests spend their time waiting for SDL (a sound device plays out its last buffers
# when it is closed), not computing: three at a time per core keep the cores busy.
UNIT_JOBS=$((JOBS * 3))
# The end-to-end cases mostly wait on the game (its start-up second, its frame pace, its exit),
# and a game under Xvfb takes less than half a core: four of them a core keep the cores busy.
# Each waits for what the game shows, so a slower game makes a case slower, not wrong.
E2E_JOBS=$((JOBS * 4))

# build/ runs the browser test on the web build's page too, among the end-to-end cases.
build_plain() {
    configure_and_build "$ROOT/build" -DSKARNEL_SANITIZE=OFF -DSKARNEL_TESTS=ON \
        -DSKARNEL_UNIT_TESTS=OFF -DSKARNEL_E2E=ON -DSKARNEL_BENCH=ON \
        -DSKARNEL_WEB_BUILD="$WEB_DIR"
}
build_sanitized() {
    configure_and_build "$ROOT/build-asan" -DSKARNEL_SANITIZE=ON -DSKARNEL_TESTS=ON \
        -DSKARNEL_UNIT_TESTS=ON -DSKARNEL_E2E=OFF -DSKARNEL_BENCH=OFF &&
        ln -sfn build-asan/compile_commands.json "$ROOT/compile_commands.json"
}
end_to_end() {
    ctest --test-dir "$ROOT/build" -j "$E2E_JOBS" --output-on-failure --no-tests=error
}
# They yield the processor to the end-to-end cases beside them (a lower priority), so the
# games keep their pace.
sanitized_unit_tests() {
    nice -n 10 ctest --test-dir "$ROOT/build-asan" -j "$UNIT_JOBS" --output-on-failure \
        --no-tests=error
}
# The packages' build runs the unit tests once more, not sanitized, with Debian's flags (and
# so with assertions, which the trees' RelWithDebInfo leaves out); it is the control of the
# reproducibility check, whose one more build is made otherwise in every way it can.
reproducible_packages() {
    local dir="$ROOT/build-package"
    "$ROOT/scripts/check_reproducible.sh" "$dir/skarnel_$(package_version).dsc" \
        "$dir/reprotest" "$dir"/*.deb
}
packages() {
    if packages_unchanged; then
        return
    fi
    run_suite package-build "packages: build, unit tests (Debian's flags)" build_package
    run_suite --after package-build package-checks "packages: contents, lintian" \
        "$ROOT/scripts/check_package.sh"
    run_suite --after package-build reproducible "packages: reproducible" reproducible_packages
    run_suite reproducible-self-test "packages: reproducible check's own test" \
        "$ROOT/tests/package/test_check_reproducible.sh"
    remember_packages_passed
}

# The packages are built and checked again only when what they are made of changed since all
# their suites passed: the files of the source package, its builder, the Debian packages
# installed. Their suites' logs and verdicts are kept in build-package/passed/ for that.
PACKAGE_SUITES=(package-build package-checks reproducible reproducible-self-test)
passed_packages="$ROOT/build-package/passed"
packages_key() {
    local dir status=0
    dir="$(mktemp -d "$LOGS/source.XXXXXX")"
    (cd "$dir" && dpkg-source -b "$ROOT" && dpkg-source -x ./skarnel_*.dsc source) \
        >/dev/null 2>&1 || status=1
    if [ "$status" -eq 0 ]; then
        {
            (cd "$dir/source" && find . -type f -print0 | sort -z | xargs -0 sha256sum &&
                 find . -printf '%m %p\n' | sort)
            id -un
            dpkg-query -W -f '${Package}:${Architecture} ${Version}\n'
        } | sha256sum | cut -d ' ' -f 1
    fi
    rm -rf "$dir"
    return "$status"
}
packages_unchanged() {
    package_key="$(packages_key)" || package_key=""
    [ -n "$package_key" ] && [ "$package_key" = "$(cat "$passed_packages/key" 2>/dev/null)" ] ||
        return 1
    local suite
    for suite in "${PACKAGE_SUITES[@]}"; do
        SUITES+=("$suite")
        cp "$passed_packages/$suite".{title,log,status} "$LOGS/"
        echo "0 0 0" >"$LOGS/$suite.time"
        echo "unchanged since they passed on $(cat "$passed_packages/when"): not built again" \
            >"$LOGS/$suite.note"
    done
    echo "==== packages: unchanged since they passed on $(cat "$passed_packages/when") ===="
}
remember_packages_passed() {
    local suite
    for suite in "${PACKAGE_SUITES[@]}"; do
        suite_passed "$suite" || return 0
    done
    [ -n "$package_key" ] || return 0
    mkdir -p "$passed_packages"
    for suite in "${PACKAGE_SUITES[@]}"; do
        cp "$LOGS/$suite".{title,log,status} "$passed_packages/"
    done
    date '+%Y-%m-%d %H:%M' >"$passed_packages/when"
    echo "$package_key" >"$passed_packages/key"
}

# The builds first, each using every core; then the end-to-end cases run beside the unit
# tests, which mostly wait; then the packages, alone (beside the end-to-end cases, the package
# build's unit tests at the normal priority made the browser test miss its deadlines).
run_suite web-build "build-web/ (the game for the browser)" build_web
run_suite build "build/ (game, end-to-end tools, benchmarks)" build_plain
run_suite build-asan "build-asan/ (unit tests, sanitizers)" build_sanitized
start_suite --after build e2e "end-to-end cases (build/)" end_to_end
trap 'stop_suites; exit 130' INT TERM
run_suite --after build-asan unit "unit tests, sanitizers (build-asan/)" sanitized_unit_tests
wait_suites
packages
verdict
