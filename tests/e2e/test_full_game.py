"""Whole games: play until the last life is lost, type a name, save it, see it listed."""

import re
import unittest

from harness import (BACK_BUTTON, DEATH_BUTTON, DIFFICULTY_LABEL, MENU_DIFFICULTY, MENU_QUIT,
                     MENU_START, MENU_TOP10, GameRun, background_png, death_screen_shown,
                     differing_pixels, differs, menu_shown, play_shown, top_list_shown)

NAME_IMAGE = "362x30+32+100"
LIST_FIRST_LINE = "400x16+96+70"
# The longest a game at the hardest difficulty takes to lose its last life here.
GAME_TIMEOUT = 240


def choose_the_hardest_difficulty(run):
    """Cycles the menu's difficulty to LEHETETLEN, which loses the last life soonest."""
    for _ in range(2):
        run.click(*MENU_DIFFICULTY, until=[differs(DIFFICULTY_LABEL, "start", 20)])


def wait_for_death_screen(run, background=None):
    """Holds fire until the death screen shows; returns a screenshot of it. (`background`, a
    picture older callers pass, is not needed: the wait compares with the background itself.)"""
    run.key_down("space")
    try:
        run.wait_for(*death_screen_shown(), timeout=GAME_TIMEOUT, what="the last life lost")
    finally:
        run.key_up("space")
    return run.screenshot("waiting.png", keep=False)


def save_an_impossible_game(run, name):
    """A game at the hardest difficulty played to its end from the menu, and the name typed and
    entered on the death screen."""
    choose_the_hardest_difficulty(run)
    run.click(*MENU_START, until=play_shown())
    wait_for_death_screen(run)
    run.type_text(name)
    run.key("Return", until=menu_shown())


def totals(stderr):
    found = re.search(r"\* Osszes foglalas: (\d+) blokk, (\d+) bajt\.", stderr)
    return (int(found.group(1)), int(found.group(2))) if found else None


class FullGameTest(unittest.TestCase):
    def test_impossible_game_saved_under_a_typed_name(self):
        with GameRun() as run:
            run.start()
            background = background_png()
            choose_the_hardest_difficulty(run)
            run.screenshot("menu_impossible.png")
            run.click(*MENU_START, until=play_shown())
            run.screenshot("play_impossible.png")
            death = wait_for_death_screen(run)
            self.assertGreater(differing_pixels(death, background, NAME_IMAGE), 500,
                               "a first score on an empty list must qualify")
            run.type_text("ace7")
            run.screenshot("death_screen.png")
            # Saving goes back to the menu.
            run.key("Return", until=menu_shown())
            saved = run.read_top_list()
            self.assertIsNotNone(saved, "no top list written")
            self.assertRegex(saved, r"^[1-9][0-9]*,2,ace7\n$")

            run.click(*MENU_TOP10, until=top_list_shown())
            listed = run.screenshot("top_list_after_game.png")
            self.assertGreater(differing_pixels(listed, background, LIST_FIRST_LINE), 300)
            run.click(*BACK_BUTTON, until=menu_shown())
            run.click(*MENU_QUIT)
            run.ended_cleanly(self)
            self.assertIn("2 A nehézség megváltozott.", run.stdout)
            self.assertIn("Top lista elmentve", run.stdout)
            blocks, size = totals(run.stderr)
            self.assertGreater(blocks, 0)
            self.assertGreater(size, 0)

    def test_a_score_that_does_not_qualify_leaves_the_file_untouched(self):
        full = "".join(f"{2000000000 - i},1,ace{i}\n" for i in range(10))
        with GameRun(top_list=full) as run:
            run.start()
            background = background_png()
            choose_the_hardest_difficulty(run)
            run.click(*MENU_START, until=play_shown())
            death = wait_for_death_screen(run)
            self.assertLess(differing_pixels(death, background, NAME_IMAGE), 50,
                            "no name entry for a score that does not qualify")
            run.type_text("zz", echo=False)
            run.click(*DEATH_BUTTON, until=menu_shown())
            run.quit_cleanly(self)
            self.assertNotIn("Top lista elmentve", run.stdout)
            self.assertEqual(run.read_top_list(), full)


if __name__ == "__main__":
    unittest.main()
