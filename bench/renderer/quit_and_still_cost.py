#!/usr/bin/env python3
"""Measures how the real game under Xvfb quits and what its still screens cost.

Quitting: the game is started on the main menu and Escape is pressed (through XTest); the time
from the press to the window's unmapping, and to the process's end, over several runs, with
SDL's disk driver at its own default pace (as a real sound card takes its bytes), or with
--sound-server through a real sound server: a PulseAudio of the script's own with a null sink,
which takes the bytes at a sound card's pace (bench/renderer/quit_with_sound_server.sh
installs it first and measures the quit alone so).

Still screens: the CPU share of one core the game takes in play, in the pause screen, in the
idle menu's replay (the attract mode), with the window hidden (unmapped) on the menu, and
minimized on the menu under openbox: measured in turn in every round, so a busy machine weighs
on each alike. Play is a game at the basic difficulty with fire held, measured from its third
second; the attract mode replays a game played so, saved by this script first, measured from
the same second (the random generator is never seeded, so it is much the same game).

usage: quit_and_still_cost.py [--sound-server] <build dir> [seconds per measure] [rounds]
                              [quit runs]

A game with fire held lasts about 20 s here: measures of more than 10 s would see its end.

The build dir holds skarnel and assets/, and the X helpers of a build with tests and
benchmarks (tests/e2e/, bench/renderer/).
"""
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from game_harness import cpu_share, harness_for, save_a_recording, start_firing
from game_harness import start_with_recording, wait_for_idle_replay, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sound"))

# The first two seconds of a game: the field fills with rocks.
SKIPPED_FRAMES = 100
# MEGÁLLÍTVA, white over the dimmed scene.
PAUSE_WORD = "176x24+412+246"


def exit_time(pid, result):
    """Waits for the process to end and stores the monotonic time it did (as Python sees it,
    the clock xkeyunmap prints) in result["exit"]."""
    fd = os.pidfd_open(pid)
    try:
        select.select([fd], [], [], 60)
        result["exit"] = time.monotonic()
    finally:
        os.close(fd)


def quit_times(harness, helper, env=None):
    """(seconds to the window's unmapping, seconds to the process's end) after Escape."""
    with harness.GameRun(env=env) as run:
        run.start()
        run.wait_for(*harness.menu_shown(), what="the menu")
        ended = {}
        waiter = threading.Thread(target=exit_time, args=(run.process.pid, ended))
        waiter.start()
        out = subprocess.run([helper, run.window, "Escape", "30"], env=run.environment(),
                             capture_output=True, text=True, timeout=60)
        waiter.join(timeout=60)
        if out.returncode != 0:
            raise RuntimeError(f"xkeyunmap: {out.stderr}")
        pressed, unmapped = (float(word) for word in out.stdout.split())
        if run.wait() != 0 or harness.NO_LEAK_BANNER not in run.stderr:
            raise RuntimeError(f"the game did not end cleanly: {run.how_it_ended()}")
        return unmapped - pressed, ended["exit"] - pressed


def window_mapped(run):
    out = subprocess.run(["xwininfo", "-id", run.window], env=run.environment(),
                         capture_output=True, text=True, timeout=30).stdout
    return "IsViewable" in out


def still_round(harness, recording, seconds):
    """One game without a window manager: the attract mode, the window hidden on the menu,
    play, pause; then one under openbox, minimized on the menu."""
    shares = {}
    with harness.GameRun() as run:
        pid = start_with_recording(harness, run, recording)
        wait_for_idle_replay(harness, run)
        run.frames(SKIPPED_FRAMES)
        shares["attract"] = cpu_share(pid, seconds)
        run.key("x", until=harness.menu_shown())

        run.xdotool("windowunmap", run.window)
        wait_until(lambda: not window_mapped(run), "the window hidden")
        shares["hidden"] = cpu_share(pid, seconds)
        run.xdotool("windowmap", run.window)
        wait_until(lambda: window_mapped(run), "the window shown again")
        run.wait_for(*harness.menu_shown(), what="the menu again")

        start_firing(harness, run)
        run.frames(SKIPPED_FRAMES)
        shares["play"] = cpu_share(pid, seconds)
        run.key_up("space")
        run.key("p", until=[harness.white(PAUSE_WORD, 50)])
        shares["pause"] = cpu_share(pid, seconds)
        run.key("Escape")
        run.wait()
    # Only a window manager minimizes; it frames the window, so no region is looked at here.
    with harness.GameRun(window_manager=True) as run:
        run.start()
        run.xdotool("windowminimize", run.window)
        wait_until(lambda: not window_mapped(run), "the window minimized")
        shares["minimized"] = cpu_share(run.process.pid, seconds)
        run.request_close()
        run.wait()
    return shares


def quit_runs_through_sound_server(harness, helper, runs):
    """The quit times with the game playing into a PulseAudio null sink of the script's own."""
    from sound_server import SoundServer
    folder = tempfile.mkdtemp(prefix="skarnel-quit-sound-")
    try:
        server = SoundServer(folder)
        try:
            return [quit_times(harness, helper, server.game_env()) for _ in range(runs)]
        finally:
            server.stop()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    args = [a for a in sys.argv[1:] if a != "--sound-server"]
    sound_server = len(args) < len(sys.argv) - 1
    if not args:
        sys.exit(__doc__)
    build = os.path.abspath(args[0])
    seconds = float(args[1]) if len(args) > 1 else 10
    rounds = int(args[2]) if len(args) > 2 else 3
    quit_runs = int(args[3]) if len(args) > 3 else 10
    helper = os.path.join(build, "bench", "renderer", "xkeyunmap")
    harness = harness_for(build)

    if quit_runs > 0:
        if sound_server:
            quits = quit_runs_through_sound_server(harness, helper, quit_runs)
        else:
            quits = [quit_times(harness, helper) for _ in range(quit_runs)]
        driver = "a PulseAudio null sink" if sound_server else "SDL's disk driver"
        print(f"Escape on the menu, {quit_runs} runs, sound through {driver}, "
              "medians (fastest, slowest):")
        for label, times in (("to the window's unmapping", [q[0] for q in quits]),
                             ("to the process's end", [q[1] for q in quits])):
            print(f"  {label + ':':27} {statistics.median(times) * 1000:5.0f} ms "
                  f"({min(times) * 1000:.0f}, {max(times) * 1000:.0f})")
    if rounds > 0:
        recording = harness.scratch_folder()
        save_a_recording(harness, recording)
        results = [still_round(harness, recording, seconds) for _ in range(rounds)]
        print(f"{rounds} rounds of {seconds:g} s each, the game's CPU share of one core, "
              "medians (each round's):")
        for name in ("play", "pause", "attract", "hidden", "minimized"):
            shares = [r[name] for r in results]
            each = " ".join(f"{s:.1f}" for s in shares)
            print(f"  {name:10} {statistics.median(shares):5.1f} %   ({each})")


if __name__ == "__main__":
    main()
