#!/usr/bin/env python3
"""What each of the game's screens costs beside the least a window costs, under Xvfb with SDL's
software renderer (the one the game draws with there).

The bare loop (bench/renderer/bare_loop) clears and presents a 1000 x 600 window 50 times a
second; with "copy" it copies a whole-window picture instead, as a game drawing an opaque
background must. The game is measured in play (fire held, from its third second), on the main
menu, on the top list, on the death screen, paused, and in the idle menu's replay. Play should
cost at most twice the bare loop, and every still screen at most play.

By default the measure is the CPU share of one core: all the process's threads, and its main
thread alone (without the sound devices' threads, one a sound player). With --callgrind, the
programs run under valgrind's callgrind and the measure is the instructions carried out per
presented frame, all threads: repeatable on a busy machine, but blind to what the kernel and
the X server do for the program, and to the cost of memory (a copy of the window is a few
instructions).

Every round measures each in turn, so a busy machine weighs on all alike; with several build
dirs, each build's screens in every round. Prints the medians and their ratios.

With --keep-dumps DIR (and --callgrind), each measured dump is kept in DIR as
callgrind.<build's folder name>-<screen>.<round>, for callgrind_annotate.

usage: screen_cost.py <build dir> [<build dir>...] [--seconds S] [--rounds N] [--callgrind]
                      [--keep-dumps DIR]

A build dir holds skarnel and assets/; the first one's X helpers (tests/e2e/), bare loop
(bench/renderer/) and recording (played and saved once) serve them all. Run it pinned to a few
cores (taskset), as nothing else should share them.
"""
import argparse
import os
import signal
import statistics
import subprocess

from game_harness import Callgrind, cpu_shares, harness_for, save_a_recording, start_firing
from game_harness import start_with_recording, use_build, wait_for_idle_replay

# The first two seconds of a screen: its first frames and what follows the input taking there.
SETTLE_FRAMES = 100
# MEGÁLLÍTVA, white over the dimmed scene.
PAUSE_WORD = "176x24+412+246"
SCREENS = ("play", "menu", "top list", "death screen", "pause", "attract")
BARE_LOOPS = (("bare loop", ()), ("copying", ("copy",)))


class Shares:
    """The CPU share of one core, all threads and the main thread, in per cent."""
    columns = ("all threads", "main thread")
    unit = "%"

    def __init__(self, folder, keep=None):
        pass

    def program(self, path):
        return path

    def measure(self, pid, seconds, name=None):
        return cpu_shares(pid, seconds)


class Instructions:
    """Thousands of instructions a presented frame, under callgrind."""
    columns = ("instructions a frame",)
    unit = "k"

    def __init__(self, folder, keep=None):
        self.callgrind = Callgrind(folder, keep)

    def program(self, path):
        return self.callgrind.wrapped(path)

    def measure(self, pid, seconds, name=None):
        return (self.callgrind.count(pid, seconds, name) / 1000,)


def dump_name(build, screen):
    return f"{os.path.basename(build)}-{screen.replace(' ', '-')}"


def bare_loop_cost(harness, measure, program, seconds, args, name):
    """The bare loop's cost, its window up and presenting."""
    xvfb = harness.Xvfb()
    env = dict(os.environ, DISPLAY=xvfb.display)
    loop = subprocess.Popen([program, *args], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        subprocess.run(["xdotool", "search", "--sync", "--name", "^bare loop$"], env=env,
                       check=True, capture_output=True, timeout=120)
        # Its first frames past, as with the game's screens.
        measure.measure(loop.pid, 1)
        return measure.measure(loop.pid, seconds, name.replace(" ", "-"))
    finally:
        loop.send_signal(signal.SIGTERM)  # SDL takes it for a quit
        loop.wait(timeout=60)
        xvfb.stop()


def idle_menu_round(harness, measure, recording, seconds, build):
    """The menu, then the idle menu's replay of the saved game, then the top list."""
    costs = {}
    with harness.GameRun() as run:
        pid = start_with_recording(harness, run, recording)
        run.frames(SETTLE_FRAMES)
        # Well within the half minute without input after which the replay starts.
        costs["menu"] = measure.measure(pid, seconds, dump_name(build, "menu"))
        wait_for_idle_replay(harness, run)
        run.frames(SETTLE_FRAMES)
        costs["attract"] = measure.measure(pid, seconds, dump_name(build, "attract"))
        run.key("x", until=harness.menu_shown())
        run.click(*harness.MENU_TOP10, until=harness.top_list_shown())
        run.frames(SETTLE_FRAMES)
        costs["top list"] = measure.measure(pid, seconds, dump_name(build, "top list"))
        run.key("Escape")
        run.wait(timeout=120)
    return costs


def play_round(harness, measure, seconds, build):
    """A game with fire held: play, paused, then on to its end and the death screen."""
    costs = {}
    with harness.GameRun() as run:
        run.start()
        pid = run.process.pid
        start_firing(harness, run)
        run.frames(SETTLE_FRAMES)
        costs["play"] = measure.measure(pid, seconds, dump_name(build, "play"))
        run.key_up("space")
        run.key("p", until=[harness.white(PAUSE_WORD, 50)])
        run.frames(SETTLE_FRAMES)
        costs["pause"] = measure.measure(pid, seconds, dump_name(build, "pause"))
        run.key("p", until=[harness.differs(PAUSE_WORD, "start", 500)])
        run.key_down("space")
        try:
            run.wait_for(*harness.death_screen_shown(), timeout=300, what="the last life lost")
        finally:
            run.key_up("space")
        run.frames(SETTLE_FRAMES)
        costs["death screen"] = measure.measure(pid, seconds,
                                                dump_name(build, "death screen"))
        run.key("Escape")
        run.wait(timeout=120)
    return costs


def column(rows, i):
    return [row[i] for row in rows]


def shown(values, unit):
    return " ".join(f"{v:.2f}" for v in values) if unit == "%" else \
        " ".join(f"{v:.0f}" for v in values)


def print_results(measure, bare, results):
    unit = measure.unit
    print(f"medians ({', '.join(measure.columns)}; each round's):")
    bare_median = [statistics.median(column(bare["bare loop"], i))
                   for i in range(len(measure.columns))]
    for name, rows in bare.items():
        line = f"  {name:13}"
        for i in range(len(measure.columns)):
            line += f" {statistics.median(column(rows, i)):8.2f} {unit} ({shown(column(rows, i), unit)})"
        print(line)
    for build, screens in results.items():
        print(build)
        play = [statistics.median(column(screens["play"], i))
                for i in range(len(measure.columns))]
        for screen in SCREENS:
            line = f"  {screen:13}"
            for i in range(len(measure.columns)):
                values = column(screens[screen], i)
                median = statistics.median(values)
                against = (f"{median / bare_median[0]:4.2f} x bare" if screen == "play"
                           else f"{median / play[i]:4.2f} x play")
                line += f" {median:8.2f} {unit} {against} ({shown(values, unit)})"
            print(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("builds", nargs="+")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--callgrind", action="store_true")
    parser.add_argument("--keep-dumps", metavar="DIR")
    args = parser.parse_args()
    builds = [os.path.abspath(build) for build in args.builds]
    harness = harness_for(builds[0])
    folder = harness.scratch_folder()
    keep = os.path.abspath(args.keep_dumps) if args.keep_dumps else None
    measure = (Instructions if args.callgrind else Shares)(folder, keep)
    bare_program = measure.program(os.path.join(builds[0], "bench", "renderer", "bare_loop"))

    recording = harness.scratch_folder()
    use_build(harness, builds[0])
    save_a_recording(harness, recording)
    bare = {name: [] for name, _ in BARE_LOOPS}
    results = {build: {screen: [] for screen in SCREENS} for build in builds}
    for _ in range(args.rounds):
        for name, loop_args in BARE_LOOPS:
            bare[name].append(bare_loop_cost(harness, measure, bare_program, args.seconds,
                                             loop_args, name))
        for build in builds:
            use_build(harness, build)
            harness.BIN = measure.program(harness.BIN)
            for costs in (idle_menu_round(harness, measure, recording, args.seconds, build),
                          play_round(harness, measure, args.seconds, build)):
                for screen, cost in costs.items():
                    results[build][screen].append(cost)

    print(f"{args.rounds} rounds of {args.seconds:g} s each")
    print_results(measure, bare, results)


if __name__ == "__main__":
    main()
