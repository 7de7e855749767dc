"""A game played for a few seconds: flying, shooting, shattering."""

import unittest

from harness import (HUD, MENU_START, GameRun, background_png, differing_pixels, differs,
                     play_shown)

SHIP = "64x64+484+284"
AROUND_THE_SHIP = "400x400+300+100"


class PlayTest(unittest.TestCase):
    def test_fly_and_shoot_then_escape(self):
        with GameRun() as run:
            run.start()
            background = background_png()
            run.click(*MENU_START, until=play_shown())
            run.key_down("space")
            run.key_down("d")
            run.wait_for(differs(SHIP, "start", 100), what="the ship turning")
            shot = run.screenshot("play.png")
            run.key_up("d")
            # Shots fly on (and rocks drift) around the ship, which no longer turns.
            run.wait_for(differs(AROUND_THE_SHIP, "start", 200), what="the play going on")
            run.screenshot("play_later.png")
            run.key_up("space")
            self.assertGreater(differing_pixels(shot, background, HUD), 100, "no HUD line")
            self.assertGreater(differing_pixels(shot, background, SHIP), 100,
                               "no ship at the centre")
            run.quit_cleanly(self)
            self.assertIn("0 A nehézség megváltozott.", run.stdout)


if __name__ == "__main__":
    unittest.main()
