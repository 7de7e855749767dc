"""A mouse in use floods the game with motion events: a click in the menu still acts at once."""

import unittest

from harness import MENU_ICON_SIDE, MENU_TOP10, GameRun

SWEEP_SECONDS = 10
# How many frames later than without motion the click may act (0.3 s at the full rate); motion
# waiting in line before the click would hold it back one frame a move, thousands of them.
ALLOWANCE_FRAMES = 15


class PointerFloodMenuTest(unittest.TestCase):
    def click_after_motion(self, rate):
        """Frames from a click on top 10 to the top list on screen, after SWEEP_SECONDS of
        pointer motion at `rate` moves a second (no motion for 0)."""
        with GameRun() as run:
            run.start()
            if rate:
                sweep = run.sweep_pointer(rate, SWEEP_SECONDS)
                report = sweep.communicate(timeout=SWEEP_SECONDS + 60)[0]
                moves, seconds = int(report.split()[0]), float(report.split()[3])
                self.assertEqual(sweep.returncode, 0)
                self.assertGreater(moves / seconds, rate * 0.9, report)
            # The right half of the menu icon shows only the background once the list is on.
            shown = run.frames_to_background(MENU_ICON_SIDE, lambda: run.xdotool(
                "mousemove", "--window", run.window, str(MENU_TOP10[0]), str(MENU_TOP10[1]),
                "click", "1"))
            run.screenshot(f"pointer_flood_menu_{rate}.png")
            self.assertIsNotNone(shown, f"no top list after the click ({rate} moves/s)")
            run.quit_cleanly(self)
            return shown

    def test_a_click_after_ten_seconds_of_motion_acts_as_soon_as_without(self):
        still = self.click_after_motion(0)
        for rate in (125, 1000):
            with self.subTest(rate=rate):
                moving = self.click_after_motion(rate)
                print(f"top list {still} frames after the click without motion, "
                      f"{moving} frames after {SWEEP_SECONDS} s at {rate} moves/s")
                self.assertLessEqual(moving, still + ALLOWANCE_FRAMES)


if __name__ == "__main__":
    unittest.main()
