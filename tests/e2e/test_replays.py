"""Replays: a saved game watched again from the top list, and the idle menu's replay."""

import os
import time
import unittest

from harness import (MENU_QUIT, MENU_TOP10, NO_LEAK_BANNER, GameRun, background,
                     background_png, differing_pixels, differs, same, still, top_list_shown)
from test_full_game import save_an_impossible_game

# The first row of the top list, and a point on it to click.
LIST_FIRST_LINE = "400x16+96+70"
FIRST_ROW = (120, 74)
# The small replay label in the top right corner.
REPLAY_LABEL = "240x16+748+12"
# The menu's start label, which the idle menu's replay covers with its own scene.
START_LABEL = "120x16+330+207"
# Where the rocks fly: most of the screen, clear of the labels.
PLAY_FIELD = "900x400+50+120"


def wait_until(run, name, check, timeout):
    """Screenshots until `check(shot)` holds; the last shot. Fails at the deadline."""
    deadline = time.time() + timeout
    while True:
        if not run.running():
            raise AssertionError(f"the game ended while waiting for {name}")
        shot = run.screenshot(f"{name}.png", keep=False)
        if check(shot):
            return run.screenshot(f"{name}.png")
        if time.time() > deadline:
            raise AssertionError(f"{name} never showed")
        time.sleep(0.2)


def wait_for_file(run, name, timeout=30):
    """Waits until the game has made the file `name` in its folder; fails at the deadline."""
    deadline = time.time() + timeout
    while not os.path.isfile(run.path(name)):
        if time.time() > deadline:
            raise AssertionError(f"{name} was never written: {os.listdir(run.workdir)}")
        time.sleep(0.1)


def play_and_save(run, name):
    """An impossible game to its end, saved under `name`; back on the menu."""
    save_an_impossible_game(run, name)
    # A save into no list first makes the file empty, then renames the new list over it.
    deadline = time.time() + 30
    while not run.read_top_list() and time.time() < deadline:
        time.sleep(0.1)
    saved = run.read_top_list()
    if not saved:
        raise AssertionError("no top list written")
    return saved


class ReplayTest(unittest.TestCase):
    def test_a_saved_game_is_watched_from_the_top_list_and_escape_goes_back(self):
        with GameRun() as run:
            run.start()
            saved = play_and_save(run, "rp")
            score = saved.split(",")[0]
            # The recording is kept right after the list is saved.
            wait_for_file(run, f"replays/{score}_2_rp_0.skr")

            run.click(*MENU_TOP10, until=top_list_shown())
            top_list = run.screenshot("replay_top_list.png")
            self.assertGreater(differing_pixels(top_list, background_png(), LIST_FIRST_LINE), 300)
            # The replay shows its label in the corner, over its own field, and plays on.
            replaying = differs(REPLAY_LABEL, background(), 100)
            run.click(*FIRST_ROW, until=[replaying])
            run.wait_for(replaying, differs(PLAY_FIELD, "start", 200), what="the replay playing")
            run.screenshot("replay_shown.png")
            # Paused, it cannot end by itself before Escape comes; P stands it still.
            run.key("p", until=[replaying, still(PLAY_FIELD, 10)])
            run.key("Escape", until=[same(REPLAY_LABEL, background(), 20)] + top_list_shown())
            run.screenshot("replay_back_to_list.png")
            self.assertTrue(run.running(), "Escape in a replay quit the game")
            self.assertEqual(run.read_top_list(), saved)

            run.key("Escape")
            self.assertEqual(run.wait(), 0)
            self.assertIn(NO_LEAK_BANNER, run.stderr)

    def test_the_idle_menu_plays_the_best_game_until_a_key_is_pressed(self):
        with GameRun() as run:
            run.start()
            play_and_save(run, "at")
            menu = wait_until(run, "attract_menu",
                              lambda shot: differing_pixels(shot, background_png(),
                                                            START_LABEL) > 100, 20)
            # Thirty seconds without input: waited out, not shortened.
            wait_until(run, "attract_shown",
                       lambda shot: differing_pixels(shot, menu, START_LABEL) > 100, 60)
            run.key("x")
            wait_until(run, "attract_ended",
                       lambda shot: differing_pixels(shot, menu, START_LABEL) < 30, 20)
            # Still the menu, not a game: its quit button ends the program.
            run.click(*MENU_QUIT)
            self.assertEqual(run.wait(), 0)
            self.assertIn(NO_LEAK_BANNER, run.stderr)


if __name__ == "__main__":
    unittest.main()
