"""A game that cannot run says why on its way out, with a non-zero exit status and no window:
no assets anywhere, no display to open a window on."""

import os
import struct
import unittest

import harness
from harness import MENU_TOP10, NO_LEAK_BANNER, GameRun, background_png, differing_pixels
from installed import ProgramRun, new_home, wait_until
from test_menus import TITLE

DESKTOP_NEEDED = "A játékhoz asztali munkamenet kell: nincs kijelző, amelyen ablakot nyithatna"
START_UP_FAILED = "Hiba a játék inicializálása közben!\n"
# The last step of a start-up past the window: the top list is read.
TOP_LIST_READ = "Hiba, a megadott fájlnév nem lett megtalálva."


class NoDisplayRun(ProgramRun):
    def __init__(self, display_value, **kwargs):
        super().__init__(harness.BIN, new_home(), unset=("WAYLAND_DISPLAY",), display=False,
                         **kwargs)
        self.display_value = display_value

    def environment(self):
        env = super().environment()
        env.pop("DISPLAY", None)
        if self.display_value is not None:
            env["DISPLAY"] = self.display_value
        return env


class FailingLoudlyTest(unittest.TestCase):
    def test_no_assets_in_the_working_folder_nor_installed(self):
        with ProgramRun(harness.BIN, new_home(), with_assets=False) as run:
            run.start(wait_for_window=False)
            status = run.wait()
            self.assertFalse(run.window_shown())
            self.assertNotEqual(status, 0)
            installed = os.path.join(os.path.realpath(os.path.dirname(harness.BIN)), "..", "share",
                                     "skarnel")
            lines = run.stderr.splitlines(keepends=True)
            message = [line for line in lines if line.startswith("A játék fájljai")]
            # It names the files that make a folder the game's.
            self.assertEqual(message, [
                f"A játék fájljai nem találhatók: nincs assets mappa (benne: font_atlas.bmp, "
                f"urhajo.bmp) sem itt: {os.path.realpath(run.workdir)}/, sem itt: {installed}/\n"])
            self.assertEqual(run.stdout, "", "nothing was started")

    def test_no_display(self):
        # DISPLAY unset, or naming a server that is not there: SDL falls back to a driver
        # that shows nothing.
        for name, display in [("unset", None), ("no server", ":59999")]:
            with self.subTest(name), NoDisplayRun(display) as run:
                run.start(wait_for_window=False)
                status = run.wait()
                self.assertNotEqual(status, 0)
                lines = run.stdout.splitlines(keepends=True)
                self.assertEqual(len(lines), 2, run.stdout)
                self.assertTrue(lines[0].startswith(DESKTOP_NEEDED), run.stdout)
                self.assertTrue(lines[0].endswith(".\n"))
                self.assertEqual(lines[1], START_UP_FAILED)
                self.assertNotIn(TOP_LIST_READ, run.stdout)


    def test_a_missing_and_a_damaged_image_are_named_once_and_the_game_goes_on(self):
        with GameRun() as run:
            os.remove(run.path("assets/bullet.bmp"))
            # A header claiming 60000 x 60000 pixels: decoded, it would take 14 GB.
            with open(run.path("assets/asteroid_icon.bmp"), "r+b") as icon:
                icon.seek(18)
                icon.write(struct.pack("<ii", 60000, 60000))
            run.start()
            wait_until(lambda: differing_pixels(run.screenshot("menu.png", keep=False),
                                                background_png(), TITLE) > 500, "the menu drawn")
            run.click(*MENU_TOP10)
            run.key("Escape")
            self.assertEqual(run.wait(), 0)
            self.assertIn(NO_LEAK_BANNER, run.stderr)
            named = sorted(line for line in run.stdout.splitlines(keepends=True)
                           if line.startswith("A kép nem tölthető be: "))
            self.assertEqual(len(named), 2, run.stdout)
            self.assertEqual(named[0], "A kép nem tölthető be: assets/asteroid_icon.bmp "
                                       "(a fejléce szerint 60000 x 60000 pixeles)\n")
            self.assertTrue(named[1].startswith("A kép nem tölthető be: assets/bullet.bmp ("))

if __name__ == "__main__":
    unittest.main()
