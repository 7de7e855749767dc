"""Keys pressed and let go at once through XTest, as remote desktops, macro tools and a quick
finger send them, between two of the game's looks at the keyboard: each acts exactly once, and
the recording of a game played with taps keeps each in the held bits of one frame."""

import glob
import os
import subprocess
import unittest

from harness import MENU_START, GameRun, frames, menu_shown, play_shown
from test_full_game import choose_the_hardest_difficulty, wait_for_death_screen

REPLAY_STEPS = os.environ.get("SKARNEL_REPLAY_STEPS", "")
# The held controls' bits in a recording's step.
TURN_RIGHT = 0x10
FIRE = 0x20


def tap(run, key):
    """The key pressed and let go with no time between."""
    run.xdotool("key", "--delay", "0", key)


def recorded_steps(path):
    """(stepped, held bits) of every step of a recording."""
    out = subprocess.run([REPLAY_STEPS, path], capture_output=True, text=True, check=True,
                         timeout=60).stdout
    return [tuple(int(word) for word in line.split()) for line in out.splitlines()]


class TapsTest(unittest.TestCase):
    def test_an_escape_tap_quits_from_the_menu(self):
        with GameRun() as run:
            run.start()
            tap(run, "Escape")
            run.ended_cleanly(self)

    def test_an_escape_tap_quits_from_play(self):
        with GameRun() as run:
            run.start()
            run.click(*MENU_START, until=play_shown())
            tap(run, "Escape")
            run.ended_cleanly(self)

    def test_taps_in_play_are_recorded_once_each(self):
        with GameRun() as run:
            run.start()
            choose_the_hardest_difficulty(run)
            run.click(*MENU_START, until=play_shown())
            # Three taps of D and one of the right arrow, a few frames apart; two of Space,
            # further apart than the half second between two shots.
            for key in ("d", "d", "d", "Right"):
                tap(run, key)
                run.wait_for(frames(5))
            for _ in range(2):
                tap(run, "space")
                run.wait_for(frames(40))
            wait_for_death_screen(run)
            run.type_text("tap")
            run.key("Return", until=menu_shown())
            run.quit_cleanly(self)
            found = glob.glob(run.path("replays/*_2_tap_0.skr"))
            self.assertEqual(len(found), 1, os.listdir(run.workdir))
            steps = recorded_steps(found[0])
            # The taps come before Space is held for the rest of the game.
            held_from = next(i for i in range(len(steps) - 2)
                             if all(bits & FIRE for _, bits in steps[i:i + 3]))
            taps = steps[:held_from]
            self.assertEqual(sum(1 for _, bits in taps if bits & TURN_RIGHT), 4,
                             "frames that held a turn to the right")
            self.assertEqual(sum(1 for _, bits in taps if bits & FIRE), 2,
                             "frames that held fire")


if __name__ == "__main__":
    unittest.main()
