"""Both ways the game draws: SDL's accelerated renderer, and SDL's software renderer that the
game takes instead where the accelerated one is itself a software rasteriser (Mesa's llvmpipe
under Xvfb). Each draws the menu, takes clicks, scales to full screen with the pointer mapped,
and quits with 0."""

import os
import subprocess
import unittest

import harness
from harness import (BACK_BUTTON, MENU_ICON_SIDE, MENU_TOP10, NO_LEAK_BANNER, GameRun,
                     background_png, differing_pixels, mean_brightness)
from test_menus import TITLE
from installed import add_cases, wait_until

# Said for llvmpipe, or for a probe that a busy machine kept from answering in time: the
# software renderer either way.
SOFTWARE_CHOSEN = "Nincs grafikus gyorsítás ("
SCREEN = (1920, 1080)
SCALE = 1.8  # 1080 / 600: the picture is 1800 wide, with bars of 60 beside it
BAR = 60
TOP_LIST_TITLE = (40, 40, 320, 30)  # where the top list's title is drawn, not on the menu


def window_shot(run, name):
    """A screenshot of the game's window alone, so window coordinates hold on a larger screen."""
    shot = run.screenshot(name, keep=False)
    # xwininfo gives where the window's own pixels start, inside any frame.
    info = subprocess.run(["xwininfo", "-id", run.window], env=run.environment(),
                          capture_output=True, text=True, check=True, timeout=30).stdout
    value = {k.strip(): v.strip() for k, v in
             (line.split(":", 1) for line in info.splitlines() if ":" in line)}
    x, y = int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"])
    w, h = int(value["Width"]), int(value["Height"])
    cropped = os.path.join(os.path.dirname(shot), "window-" + name)
    harness.image_magick(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", cropped],
                         check=True, timeout=60)
    return cropped


def on_screen(x, y):
    return round(BAR + x * SCALE), round(y * SCALE)


SETUPS = {
    # Under Xvfb SDL offers OpenGL on llvmpipe: the game swaps it for the software renderer.
    "software_in_place_of_llvmpipe": ({}, True),
    # Named in SDL's own setting, the accelerated renderer is kept, software OpenGL or not.
    "accelerated_as_sdl_was_told": ({"SDL_RENDER_DRIVER": "opengl"}, False),
}


class RendererSetupTest(unittest.TestCase):
    def run_setup(self, env, software):
        with GameRun(env=env, screen=SCREEN, window_manager=True) as run:
            run.start()
            background = background_png()
            wait_until(lambda: self.shows_menu(run, background), "the menu drawn")

            run.click(*MENU_TOP10)
            wait_until(lambda: differing_pixels(window_shot(run, "top_list_window.png"),
                                                background, MENU_ICON_SIDE) < 50,
                       "the menu's icon gone after a click on TOP 10")
            run.click(*BACK_BUTTON)

            run.key("F11")
            wait_until(lambda: run.window_geometry_on_screen() == (0, 0, *SCREEN),
                       "the window filling the screen")
            x, y, w, h = TOP_LIST_TITLE
            title = "%dx%d+%d+%d" % (round(w * SCALE), round(h * SCALE), *on_screen(x, y))
            full_menu = wait_until(
                lambda: self.shows_menu_full_screen(run),
                "the menu drawn scaled to the screen")
            before = mean_brightness(full_menu, title)
            run.click(*on_screen(*MENU_TOP10))
            wait_until(lambda: mean_brightness(run.screenshot("full_list.png", keep=False),
                                               title) > before + 0.03,
                       "the top list opened by a click where its button is drawn")

            run.key("Escape")
            self.assertEqual(run.wait(), 0)
            self.assertIn(NO_LEAK_BANNER, run.stderr)
            self.assertEqual(SOFTWARE_CHOSEN in run.stdout, software, run.stdout)

    def shows_menu(self, run, background):
        shot = window_shot(run, "menu_window.png")
        # The title and the icon, which the top list does not show.
        return shot if differing_pixels(shot, background, TITLE) > 500 and \
            differing_pixels(shot, background, MENU_ICON_SIDE) > 500 else None

    def shows_menu_full_screen(self, run):
        shot = run.screenshot("full_menu.png", keep=False)
        # The picture is scaled into the middle, with black bars at the sides.
        return shot if mean_brightness(shot, "1800x1080+60+0") > 0.02 and \
            mean_brightness(shot, "%dx1080+0+0" % (BAR - 2)) == 0 else None


add_cases(RendererSetupTest, SETUPS, lambda test, name, row: test.run_setup(*row))

if __name__ == "__main__":
    unittest.main()
