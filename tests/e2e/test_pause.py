"""P pauses play and resumes it; Escape quits a paused game cleanly."""

import unittest

from harness import (MENU_START, WHOLE, GameRun, differing_pixels, differs, mean_brightness,
                     play_shown, still, white)

SHIP = "96x96+468+268"
PAUSE_WORD = "176x24+412+246"
# The ship no longer turns and MEGÁLLÍTVA is shown (a ship hit by a rock stands still too).
PAUSED = [still(SHIP), white(PAUSE_WORD, 50)]
# A second of frames at the game's full rate.
A_SECOND = 50


class PauseTest(unittest.TestCase):
    def test_p_freezes_the_scene_dimmed_and_resumes_then_escape_quits(self):
        with GameRun() as run:
            run.start()
            run.click(*MENU_START, until=play_shown())
            # The ship keeps turning unless the game stands still.
            run.key_down("d")
            run.wait_for(differs(SHIP, "start", 100), what="the ship turning")
            playing = run.screenshot("pause_before.png")
            run.key("p", until=PAUSED)
            first = run.screenshot("pause_first.png")
            run.frames(A_SECOND)
            second = run.screenshot("pause_second.png")
            self.assertEqual(differing_pixels(first, second, WHOLE), 0,
                             "the paused scene changed within a second")
            self.assertLess(mean_brightness(first, WHOLE), 0.7 * mean_brightness(playing, WHOLE),
                            "the paused scene is not dimmed")

            run.key("p", until=[differs(SHIP, "start", 100)])
            resumed = run.screenshot("pause_resumed.png")
            run.key_up("d")
            self.assertGreater(differing_pixels(resumed, second, SHIP), 100,
                               "the ship did not turn on after resuming")

            run.key("p", until=PAUSED)
            run.quit_cleanly(self)


if __name__ == "__main__":
    unittest.main()
