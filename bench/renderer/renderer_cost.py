#!/usr/bin/env python3
"""Measures what the game costs in play under Xvfb with each renderer set-up, side by side in
one run: the software renderer the game takes in place of Mesa's llvmpipe, and the accelerated
renderer on llvmpipe (as SDL_RENDER_DRIVER=opengl keeps it). Each round plays the basic
difficulty for a while in each set-up in turn, so a busy machine weighs on both alike; prints
the medians of the game's CPU share of one core, the X server's, and the game's memory.

usage: renderer_cost.py <build dir> [seconds per round] [rounds]
"""
import os
import statistics
import sys
import time

from game_harness import cpu_seconds, harness_for

SETUPS = [("software, framebuffer acceleration off", {}),
          ("accelerated on llvmpipe", {"SDL_RENDER_DRIVER": "opengl"})]


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def measure(harness, env, seconds):
    with harness.GameRun(env=env) as run:
        run.start()
        run.click(*harness.MENU_START)
        # The first seconds of play: the field fills with rocks.
        time.sleep(2)
        game, server = run.process.pid, run.xvfb.process.pid
        game_start, server_start, wall_start = cpu_seconds(game), cpu_seconds(server), time.time()
        memory = []
        while time.time() - wall_start < seconds:
            time.sleep(0.5)
            memory.append(resident_mb(game))
        wall = time.time() - wall_start
        result = ((cpu_seconds(game) - game_start) / wall * 100,
                  (cpu_seconds(server) - server_start) / wall * 100, statistics.median(memory))
        run.key("Escape")
        run.wait()
        return result


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    harness = harness_for(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3

    results = {name: [] for name, _ in SETUPS}
    for _ in range(rounds):
        for name, env in SETUPS:
            results[name].append(measure(harness, env, seconds))
    print(f"{rounds} rounds of {seconds:g} s of play each, medians:")
    print(f"{'set-up':40} {'game CPU':>9} {'Xvfb CPU':>9} {'game RSS':>9}")
    for name, rows in results.items():
        game, server, memory = (statistics.median(column) for column in zip(*rows))
        print(f"{name:40} {game:8.1f}% {server:8.1f}% {memory:6.0f} MB")


if __name__ == "__main__":
    main()
