"""Play with the pointer moving all the time: held keys still steer, Escape still quits."""

import time
import unittest

from harness import MENU_START, NO_LEAK_BANNER, GameRun, differing_pixels

SHIP = "80x80+492+276"
HUD = "300x16+4+4"
# The frame that quits shows only the background.
QUIT_WITHIN = 0.5


class PointerFloodPlayTest(unittest.TestCase):
    def play_with_moving_pointer(self, rate):
        with GameRun() as run:
            run.start()
            run.click(*MENU_START)
            sweep = run.sweep_pointer(rate, 12)
            try:
                time.sleep(1)  # the motion flows before any key is pressed
                before = run.screenshot(f"pointer_flood_{rate}_before.png")
                # A whole turn takes 60 frames, 1.2 s: two looks half a turn apart cannot both
                # land on a whole one.
                held_since = time.monotonic()
                run.key_down("d")
                turning = []
                for at, name in ((0.5, "turning"), (1.1, "turning_more")):
                    time.sleep(max(0, held_since + at - time.monotonic()))
                    turning.append(run.screenshot(f"pointer_flood_{rate}_{name}.png"))
                time.sleep(max(0, held_since + 2 - time.monotonic()))
                run.key_up("d")
                turned = max(differing_pixels(shot, before, SHIP) for shot in turning)
                self.assertGreater(turned, 100, "D held: the ship did not turn")

                started = time.monotonic()
                run.key_down("Escape")
                quit_frame = run.wait_for_background(HUD)
                elapsed = time.monotonic() - started
                print(f"{rate} moves/s: quit frame {elapsed:.3f} s after Escape")
                self.assertIsNotNone(quit_frame, "Escape held: the game did not end")
                self.assertLessEqual(elapsed, QUIT_WITHIN)
                self.assertEqual(run.wait(), 0)
                run.key_up("Escape")
                self.assertIn(NO_LEAK_BANNER, run.stderr)
            finally:
                sweep.terminate()
                sweep.wait()

    def test_125_moves_a_second(self):
        self.play_with_moving_pointer(125)

    def test_1000_moves_a_second(self):
        self.play_with_moving_pointer(1000)


if __name__ == "__main__":
    unittest.main()
