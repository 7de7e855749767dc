"""P pauses play and resumes it; Escape quits a paused game cleanly."""

import unittest

from harness import (MENU_START, NO_LEAK_BANNER, GameRun, differing_pixels, mean_brightness)

WHOLE = "1000x600+0+0"
SHIP = "96x96+468+268"


class PauseTest(unittest.TestCase):
    def test_p_freezes_the_scene_dimmed_and_resumes_then_escape_quits(self):
        with GameRun() as run:
            run.start()
            run.click(*MENU_START)
            run.key_down("d")  # the ship keeps turning unless the game stands still
            run.frames(20)
            playing = run.screenshot("pause_before.png")
            run.key("p")
            first = run.screenshot("pause_first.png")
            run.frames(50)  # a second
            second = run.screenshot("pause_second.png")
            self.assertEqual(differing_pixels(first, second, WHOLE), 0,
                             "the paused scene changed within a second")
            self.assertLess(mean_brightness(first, WHOLE), 0.7 * mean_brightness(playing, WHOLE),
                            "the paused scene is not dimmed")

            run.key("p")
            run.frames(25)
            resumed = run.screenshot("pause_resumed.png")
            run.key_up("d")
            self.assertGreater(differing_pixels(resumed, second, SHIP), 100,
                               "the ship did not turn on after resuming")

            run.key("p")
            run.key("Escape")
            self.assertEqual(run.wait(), 0)
            self.assertIn(NO_LEAK_BANNER, run.stderr)


if __name__ == "__main__":
    unittest.main()
