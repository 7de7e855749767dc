"""F11 and Alt+Enter: full screen at the screen's size with the picture scaled, the buttons
hit where they are drawn; the window starts as before, with the game's icon."""

import subprocess
import unittest

from harness import (MENU_TOP10, GameRun, differs, frames, mean_brightness, pixel_colours,
                     poll_until)

SCREEN = (1920, 1080)
SCALE = 1.8  # 1080 / 600; the picture is 1800 wide with bars of 60 on either side
BAR = 60
WINDOW = (1000, 600)
# Frames drawn at a new size before it is looked at.
FRAMES_AFTER_RESIZE = 3


def on_screen(x, y):
    return round(BAR + x * SCALE), round(y * SCALE)


class FullScreenTest(unittest.TestCase):
    def switch(self, run, keys, size):
        """Holds the keys until the window has the size and has been drawn at it; returns its
        geometry on the screen."""
        def resized():
            poll_until(lambda: run.window_geometry_on_screen()[2:] == size, 30,
                       f"the window did not become {size}")
            run.wait_for(frames(FRAMES_AFTER_RESIZE), what=f"frames drawn at {size}")
        run.key(keys, until=resized)
        return run.window_geometry_on_screen()

    def test_f11_fills_the_screen_and_top_10_is_clicked_where_it_is_drawn(self):
        with GameRun(screen=SCREEN, window_manager=True) as run:
            run.start()
            self.assertEqual(run.window_geometry(), WINDOW, "the window starts as before")
            icon = subprocess.run(["xprop", "-id", run.window, "_NET_WM_ICON"],
                                  env=run.environment(), capture_output=True, text=True,
                                  timeout=30).stdout
            self.assertIn("Icon (64 x 64)", icon)

            self.assertEqual(self.switch(run, "F11", SCREEN), (0, 0, *SCREEN))
            menu = run.screenshot("full_screen_menu.png")
            bars = pixel_colours(menu, [(10, 540), (BAR - 2, 100), (1910, 540), (1862, 1000)])
            self.assertEqual(bars, [(0, 0, 0)] * 4, "no black bars beside the picture")
            self.assertGreater(mean_brightness(menu, "1800x1080+60+0"), 0.02)

            # The list's title, at (40, 40) of the game, is not on the menu.
            title = "320x30+%d+%d" % on_screen(40, 40)
            before = mean_brightness(menu, title)
            run.click(*on_screen(*MENU_TOP10), until=[differs(title, "start", 500)])
            listed = run.screenshot("full_screen_top_list.png")
            self.assertTrue(run.running())
            self.assertGreater(mean_brightness(listed, title), before + 0.03,
                               "the top list did not open")

            run.quit_cleanly(self)
            # Printed as the menu was left by the top 10 button.
            self.assertIn("0 A nehézség megváltozott.", run.stdout)

    def test_alt_enter_switches_both_ways(self):
        with GameRun(screen=SCREEN, window_manager=True) as run:
            run.start()
            self.assertEqual(self.switch(run, "alt+Return", SCREEN)[2:], SCREEN)
            self.assertEqual(self.switch(run, "alt+Return", WINDOW)[2:], WINDOW)
            run.quit_cleanly(self)


if __name__ == "__main__":
    unittest.main()
