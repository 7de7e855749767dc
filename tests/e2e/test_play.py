"""A game played for a few seconds: flying, shooting, shattering."""

import unittest

from harness import (MENU_START, NO_LEAK_BANNER, GameRun, background_png, differing_pixels)

HUD = "300x16+4+4"


class PlayTest(unittest.TestCase):
    def test_fly_and_shoot_then_escape(self):
        with GameRun() as run:
            run.start()
            background = background_png()
            run.click(*MENU_START)
            run.key_down("space")
            run.key_down("d")
            run.frames(150)
            shot = run.screenshot("play.png")
            run.key_up("d")
            run.frames(100)
            run.screenshot("play_later.png")
            run.key_up("space")
            self.assertGreater(differing_pixels(shot, background, HUD), 100, "no HUD line")
            self.assertGreater(differing_pixels(shot, background, "64x64+484+284"), 100,
                               "no ship at the centre")
            run.key("Escape")
            self.assertEqual(run.wait(), 0)
            self.assertIn("0 A nehézség megváltozott.", run.stdout)
            self.assertIn(NO_LEAK_BANNER, run.stderr)


if __name__ == "__main__":
    unittest.main()
