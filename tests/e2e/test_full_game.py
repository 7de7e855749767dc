"""Whole games: play until the last life is lost, type a name, save it, see it listed."""

import re
import time
import unittest

from harness import (BACK_BUTTON, DEATH_BUTTON, MENU_DIFFICULTY, MENU_QUIT, MENU_START,
                     MENU_TOP10, NO_LEAK_BANNER, GameRun, background_png, differing_pixels)

HUD = "300x16+4+4"
DEATH_BUTTON_LABEL = "288x16+32+200"
NAME_IMAGE = "362x30+32+100"
LIST_FIRST_LINE = "400x16+96+70"


def wait_for_death_screen(run, background, timeout=240):
    """Holds fire until the death screen shows: its button is drawn and the HUD is not."""
    deadline = time.time() + timeout
    run.key_down("space")
    try:
        while time.time() < deadline:
            time.sleep(2)
            if not run.running():
                raise AssertionError("the game ended during play")
            shot = run.screenshot("waiting.png", keep=False)
            if (differing_pixels(shot, background, DEATH_BUTTON_LABEL) > 100
                    and differing_pixels(shot, background, HUD) < 20):
                return shot
    finally:
        run.key_up("space")
    raise AssertionError("the last life was never lost")


def totals(stderr):
    found = re.search(r"\* Osszes foglalas: (\d+) blokk, (\d+) bajt\.", stderr)
    return (int(found.group(1)), int(found.group(2))) if found else None


class FullGameTest(unittest.TestCase):
    def test_impossible_game_saved_under_a_typed_name(self):
        with GameRun() as run:
            run.start()
            background = background_png()
            run.click(*MENU_DIFFICULTY)
            run.click(*MENU_DIFFICULTY)
            run.screenshot("menu_impossible.png")
            run.click(*MENU_START)
            run.frames(100)
            run.screenshot("play_impossible.png")
            death = wait_for_death_screen(run, background)
            self.assertGreater(differing_pixels(death, background, NAME_IMAGE), 500,
                               "a first score on an empty list must qualify")
            run.type_text("ace7")
            run.screenshot("death_screen.png")
            run.key("Return")
            run.frames(10)
            saved = run.read_top_list()
            self.assertIsNotNone(saved, "no top list written")
            self.assertRegex(saved, r"^[1-9][0-9]*,2,ace7\n$")

            run.click(*MENU_TOP10)
            listed = run.screenshot("top_list_after_game.png")
            self.assertGreater(differing_pixels(listed, background, LIST_FIRST_LINE), 300)
            run.click(*BACK_BUTTON)
            run.click(*MENU_QUIT)
            self.assertEqual(run.wait(), 0)
            self.assertIn("2 A nehézség megváltozott.", run.stdout)
            self.assertIn("Top lista elmentve", run.stdout)
            self.assertIn(NO_LEAK_BANNER, run.stderr)
            blocks, size = totals(run.stderr)
            self.assertGreater(blocks, 0)
            self.assertGreater(size, 0)

    def test_a_score_that_does_not_qualify_leaves_the_file_untouched(self):
        full = "".join(f"{2000000000 - i},1,ace{i}\n" for i in range(10))
        with GameRun(top_list=full) as run:
            run.start()
            background = background_png()
            run.click(*MENU_DIFFICULTY)
            run.click(*MENU_DIFFICULTY)
            run.click(*MENU_START)
            death = wait_for_death_screen(run, background)
            self.assertLess(differing_pixels(death, background, NAME_IMAGE), 50,
                            "no name entry for a score that does not qualify")
            run.type_text("zz")
            run.click(*DEATH_BUTTON)
            run.frames(10)
            run.key("Escape")
            self.assertEqual(run.wait(), 0)
            self.assertNotIn("Top lista elmentve", run.stdout)
            self.assertEqual(run.read_top_list(), full)
            self.assertIn(NO_LEAK_BANNER, run.stderr)


if __name__ == "__main__":
    unittest.main()
