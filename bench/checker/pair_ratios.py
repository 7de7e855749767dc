#!/usr/bin/env python3
"""Runs the checker's pair benchmark and its AddressSanitizer build side by side, one number of
live blocks after the other and with plain's and the checker's rounds interleaved (so a busy
machine weighs on all three columns alike), and prints the median time of one
release-and-allocate pair of plain, the checker and ASan with their ratios, then how the
checker stands against its goals.

usage: pair_ratios.py <build dir> [rounds]
"""
import json
import os
import subprocess
import sys

LIVE_COUNTS = [100, 1000, 10000, 100000]


def medians(path, pattern, rounds):
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    out = subprocess.run([path, "--benchmark_format=json", f"--benchmark_filter={pattern}",
                          f"--benchmark_repetitions={rounds}",
                          "--benchmark_enable_random_interleaving=true",
                          "--benchmark_report_aggregates_only=true"],
                         env=env, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True).stdout
    times = {}
    for bench in json.loads(out)["benchmarks"]:
        if bench.get("aggregate_name") != "median":
            continue
        name = bench["run_name"].split("/")[0]
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[bench["time_unit"]]
        times[name] = bench["real_time"] * scale
    return times


def verdict(met):
    return "met" if met else "MISSED"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    folder = os.path.join(build, "bench", "checker")
    rows = {}
    print(f"{'live':>7} {'plain ns':>9} {'checker ns':>11} {'ASan ns':>8} "
          f"{'checker/plain':>14} {'ASan/plain':>11} {'checker/ASan':>13}", flush=True)
    for live in LIVE_COUNTS:
        this_build = medians(os.path.join(folder, "bench_checker_pairs"),
                             f"^(plain|tracked)_pair/{live}$", rounds)
        asan_build = medians(os.path.join(folder, "bench_checker_pairs_asan"),
                             f"^plain_pair/{live}$", rounds)
        plain, checker = this_build["plain_pair"], this_build["tracked_pair"]
        asan = asan_build["plain_pair"]
        rows[live] = (plain, checker, asan)
        print(f"{live:>7} {plain:>9.1f} {checker:>11.1f} {asan:>8.1f} "
              f"{checker / plain:>14.2f} {asan / plain:>11.2f} {checker / asan:>13.2f}",
              flush=True)

    plain, checker, _ = rows[100]
    print(f"checker <= 6x plain at 100 live: {checker / plain:.2f}x, "
          f"{verdict(checker <= 6 * plain)}")
    for live in (10000, 100000):
        _, checker, asan = rows[live]
        print(f"checker <= ASan / 2 at {live} live: {checker / asan:.2f} of ASan, "
              f"{verdict(checker <= asan / 2)}")
    growth = rows[100000][1] / rows[100][1]
    print(f"checker growth from 100 to 100 000 live < 3x: {growth:.2f}x, {verdict(growth < 3)}")


if __name__ == "__main__":
    main()
