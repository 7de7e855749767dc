#!/usr/bin/env python3
"""Runs the checker's pair benchmark and its AddressSanitizer build once each and prints the
time of one release-and-allocate pair with the ratios: checker / plain, ASan / plain, and
checker / ASan.

usage: pair_ratios.py <build dir> [extra benchmark arguments]
"""
import json
import os
import subprocess
import sys


def run(path, extra):
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    out = subprocess.run([path, "--benchmark_format=json", *extra], env=env, check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    times = {}
    for bench in json.loads(out)["benchmarks"]:
        name, live = bench["name"].split("/")[:2]
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[bench["time_unit"]]
        times[(name, int(live))] = bench["real_time"] * scale
    return times


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    extra = sys.argv[2:]
    folder = os.path.join(build, "bench", "checker")
    plain_build = run(os.path.join(folder, "bench_checker_pairs"), extra)
    asan_build = run(os.path.join(folder, "bench_checker_pairs_asan"),
                     extra + ["--benchmark_filter=plain_pair"])
    print(f"{'live':>6} {'plain ns':>9} {'checker ns':>11} {'ASan ns':>8} "
          f"{'checker/plain':>14} {'ASan/plain':>11} {'checker/ASan':>13}")
    for live in sorted({live for (_, live) in plain_build}):
        plain = plain_build[("plain_pair", live)]
        checker = plain_build[("tracked_pair", live)]
        asan = asan_build[("plain_pair", live)]
        print(f"{live:>6} {plain:>9.1f} {checker:>11.1f} {asan:>8.1f} "
              f"{checker / plain:>14.2f} {asan / plain:>11.2f} {checker / asan:>13.2f}")


if __name__ == "__main__":
    main()
