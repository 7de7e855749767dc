# The test command's suites and its verdict; sourced by test.sh after common.sh.
# A suite is a command run with its output in build-logs/<suite>.log, and on the terminal too
# unless it runs in the background; its wall time and CPU-seconds (its own and those of all it
# started) are measured. The verdict at the end lists every suite with its passed and failed
# counts, its first failing case and its cost, and says whether all passed.

LOGS="$ROOT/build-logs"
SUITES=()

# A suite's files in build-logs/: .title, .log, .status (its exit status), .time ("wall user
# system" in seconds) and .note (a remark on the verdict's line).
# new_suite <earlier suite or ""> <suite> <title>: false, the suite failed without being run,
# when the earlier suite did not pass.
new_suite() {
    local earlier="$1" suite="$2"
    SUITES+=("$suite")
    rm -f "$LOGS/$suite".*
    printf '%s\n' "$3" >"$LOGS/$suite.title"
    if [ -n "$earlier" ] && ! suite_passed "$earlier"; then
        echo "not run: $(cat "$LOGS/$earlier.title") failed" >"$LOGS/$suite.log"
        echo 1 >"$LOGS/$suite.status"
        return 1
    fi
}

# timed <suite> <command...>: runs the command, its standard error joined to its output.
timed() {
    local suite="$1" status=0
    shift
    local TIMEFORMAT="%R %U %S"
    { time "$@" 2>&1; } 2>"$LOGS/$suite.time" || status=$?
    return "$status"
}

# run_suite [--after <earlier suite>] <suite> <title> <command...>: in the foreground, its
# output on the terminal too; not run, and failed, when the earlier suite failed.
run_suite() {
    suite foreground "$@"
}
# start_suite [--after <earlier suite>] <suite> <title> <command...>: the same in the
# background, its output in its log alone; wait_suites waits for it and shows that.
start_suite() {
    suite background "$@"
}
BACKGROUND=()
suite() {
    local where="$1" earlier="" status=0
    shift
    if [ "$1" = --after ]; then
        earlier="$2"
        shift 2
    fi
    new_suite "$earlier" "$1" "$2" || return 0
    local name="$1"
    shift 2
    if [ "$where" = background ]; then
        (
            timed "$name" "$@" >"$LOGS/$name.log" || status=$?
            echo "$status" >"$LOGS/$name.status"
        ) &
        BACKGROUND+=("$name" "$!")
        return
    fi
    echo "==== $(cat "$LOGS/$name.title") ===="
    timed "$name" "$@" | tee "$LOGS/$name.log" || status="${PIPESTATUS[0]}"
    echo "$status" >"$LOGS/$name.status"
}
wait_suites() {
    while [ "${#BACKGROUND[@]}" -gt 0 ]; do
        wait "${BACKGROUND[1]}" || true
        echo "==== $(cat "$LOGS/${BACKGROUND[0]}.title") ===="
        cat "$LOGS/${BACKGROUND[0]}.log"
        BACKGROUND=("${BACKGROUND[@]:2}")
    done
}
stop_suites() {
    local at
    for ((at = 1; at < ${#BACKGROUND[@]}; at += 2)); do
        kill "${BACKGROUND[at]}" 2>/dev/null || true
    done
}

suite_passed() {
    [ "$(cat "$LOGS/$1.status" 2>/dev/null)" = 0 ]
}

# suite_counts <suite>: "passed failed first failing case". A log with CTest's summary counts
# its tests (the last summary, and the first test it lists as failed); one without counts the
# suite as one check. A suite that failed with all its tests passed failed once more, for the
# reason it gives last.
suite_counts() {
    local log="$LOGS/$1.log" status summary passed=0 failed=0 first=""
    status="$(cat "$LOGS/$1.status")"
    summary="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" |
               tail -n 1 || true)"
    if [ -n "$summary" ]; then
        failed="$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$summary")"
        passed=$(($(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary") - failed))
        first="$(sed -n '/^The following tests FAILED:/{n;p;q}' "$log" |
                 sed -E 's/^[[:space:]]*[0-9]+ - //')"
    elif [ "$status" -eq 0 ]; then
        passed=1
    fi
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
        failed=1
        first="$(failure_reason "$log")"
    fi
    echo "$passed $failed $first"
}

# The reason a log gives for its failure: its last line, but where that is a build tool passing
# on a failure below it (make's "Error 2", dpkg-buildpackage's "subprocess returned exit status",
# CMake's "errors occurred"), the first error reported.
failure_reason() {
    local last first
    last="$(grep -v '^[[:space:]]*$' "$1" | tail -n 1 || true)"
    if grep -q -E 'Error [0-9]+$|returned exit status [0-9]+$|errors occurred!$' <<<"$last"; then
        first="$(grep -m 1 -E '(^|[^[:alnum:]=-])(error|Error|ERROR)( [0-9]+|:| at )' "$1" || true)"
        last="${first:-$last}"
    fi
    echo "$last"
}

sum() {
    awk 'BEGIN { for (i = 1; i < ARGC; i++) s += ARGV[i]; print s }' "$@"
}

# verdict: the table of every suite, then "Verdict: N passed, M failed"; the status is 1 when
# any suite failed.
verdict() {
    local suite passed failed first wall user system note
    local all_passed=0 all_failed=0 any_failed=0 all_cpu=0
    echo
    echo "==== Verdict ($LOGS/<suite>.log has each one's output) ===="
    printf '%-46s %7s %7s %8s %7s  %s\n' suite passed failed "CPU s" "wall s" "first failing case"
    for suite in "${SUITES[@]}"; do
        read -r passed failed first <<<"$(suite_counts "$suite")"
        read -r wall user system 2>/dev/null <"$LOGS/$suite.time" || { wall=0 user=0 system=0; }
        note="$(cat "$LOGS/$suite.note" 2>/dev/null || true)"
        printf '%-46s %7d %7d %8.1f %7.1f  %s\n' "$(cat "$LOGS/$suite.title")" "$passed" \
            "$failed" "$(sum "$user" "$system")" "$wall" "${first:-$note}"
        all_passed=$((all_passed + passed))
        all_failed=$((all_failed + failed))
        all_cpu="$(sum "$all_cpu" "$user" "$system")"
        suite_passed "$suite" || any_failed=1
    done
    printf '%-46s %7d %7d %8.1f %7d\n' "all (wall: the whole command)" "$all_passed" \
        "$all_failed" "$all_cpu" "$SECONDS"
    echo "Verdict: $all_passed passed, $all_failed failed"
    return "$any_failed"
}
