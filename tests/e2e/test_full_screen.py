"""F11 and Alt+Enter: full screen at the screen's size with the picture scaled, the buttons
hit where they are drawn; the window starts as before, with the game's icon."""

import subprocess
import time
import unittest

from harness import MENU_TOP10, NO_LEAK_BANNER, GameRun, mean_brightness, pixel_colours

SCREEN = (1920, 1080)
SCALE = 1.8  # 1080 / 600; the picture is 1800 wide with bars of 60 on either side
BAR = 60


def on_screen(x, y):
    return round(BAR + x * SCALE), round(y * SCALE)


class FullScreenTest(unittest.TestCase):
    def wait_for_geometry(self, run, size, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if run.window_geometry_on_screen()[2:] == size:
                break
            time.sleep(0.1)
        run.frames(10)
        return run.window_geometry_on_screen()

    def test_f11_fills_the_screen_and_top_10_is_clicked_where_it_is_drawn(self):
        with GameRun(screen=SCREEN, window_manager=True) as run:
            run.start()
            self.assertEqual(run.window_geometry(), (1000, 600), "the window starts as before")
            icon = subprocess.run(["xprop", "-id", run.window, "_NET_WM_ICON"],
                                  env=run.environment(), capture_output=True, text=True,
                                  timeout=30).stdout
            self.assertIn("Icon (64 x 64)", icon)

            run.key("F11")
            self.assertEqual(self.wait_for_geometry(run, SCREEN[:2]), (0, 0, *SCREEN))
            menu = run.screenshot("full_screen_menu.png")
            bars = pixel_colours(menu, [(10, 540), (BAR - 2, 100), (1910, 540), (1862, 1000)])
            self.assertEqual(bars, [(0, 0, 0)] * 4, "no black bars beside the picture")
            self.assertGreater(mean_brightness(menu, "1800x1080+60+0"), 0.02)

            # The list's title, at (40, 40) of the game, is not on the menu.
            title = "320x30+%d+%d" % on_screen(40, 40)
            before = mean_brightness(menu, title)
            run.click(*on_screen(*MENU_TOP10))
            listed = run.screenshot("full_screen_top_list.png")
            self.assertTrue(run.running())
            self.assertGreater(mean_brightness(listed, title), before + 0.03,
                               "the top list did not open")

            run.key("Escape")
            self.assertEqual(run.wait(), 0)
            self.assertIn(NO_LEAK_BANNER, run.stderr)
            # Printed as the menu was left by the top 10 button.
            self.assertIn("0 A nehézség megváltozott.", run.stdout)

    def test_alt_enter_switches_both_ways(self):
        with GameRun(screen=SCREEN, window_manager=True) as run:
            run.start()
            run.key("alt+Return")
            self.assertEqual(self.wait_for_geometry(run, SCREEN[:2])[2:], SCREEN)
            run.key("alt+Return")
            self.assertEqual(self.wait_for_geometry(run, (1000, 600))[2:], (1000, 600))
            run.key("Escape")
            self.assertEqual(run.wait(), 0)
            self.assertIn(NO_LEAK_BANNER, run.stderr)


if __name__ == "__main__":
    unittest.main()
