"""Where the game finds its images and keeps its top list: a working folder with assets/ is
played from as it is, otherwise the installed data; the list lives beside the assets found, or
in the player's data folder when they are the installed ones."""

import os
import re
import unittest

import harness
from harness import NO_LEAK_BANNER, background_png, differing_pixels
from installed import (ProgramRun, add_cases, installed_program, new_home, player_top_list,
                       read_text, snapshot, staged_tree, wait_until)
from test_full_game import save_an_impossible_game
from test_menus import TITLE

OLD_HERE = "5,0,itteni\n"
OLD_AT_HOME = "7,1,otthoni\n"
MAGENTA = (255, 0, 255)


class Case:
    def __init__(self, installed, assets_here, list_at_home):
        self.installed = installed      # the program of the staged install, else the build's
        self.assets_here = assets_here  # the working folder holds assets/
        self.list_at_home = list_at_home


CASES = {
    "working_folder_with_assets": Case(installed=False, assets_here=True, list_at_home=False),
    "installed_started_from_another_folder": Case(installed=True, assets_here=False,
                                                  list_at_home=True),
    "installed_and_assets_in_the_working_folder": Case(installed=True, assets_here=True,
                                                       list_at_home=False),
}


def paint_title(run, colour):
    """The working folder's title image in one colour, so the menu shows whose assets it drew."""
    path = run.path(os.path.join("assets", "title.bmp"))
    harness.image_magick(["convert", "-size", "256x37", "xc:rgb(%d,%d,%d)" % colour,
                          f"BMP3:{path}"], check=True, timeout=60)


class DataLocationTest(unittest.TestCase):
    def run_case(self, name, case):
        home = new_home()
        stage = staged_tree() if case.installed else None
        program = installed_program() if case.installed else harness.BIN
        here_list = None
        # Whatever list is not the game's must stay as it is; the player's data folder is made
        # by the game itself where the list lives there.
        if not case.list_at_home:
            os.makedirs(os.path.dirname(player_top_list(home)))
            with open(player_top_list(home), "w", encoding="ascii") as f:
                f.write(OLD_AT_HOME)
        with ProgramRun(program, home, with_assets=case.assets_here, top_list=OLD_HERE) as run:
            here_list = run.path("top_lista.txt")
            if case.assets_here:
                paint_title(run, MAGENTA)
            before = snapshot(stage) if stage else None
            run.start()
            # Cases run side by side: each its own file.
            shot = f"menu_{name}.png"
            if case.assets_here:
                wait_until(lambda: harness.pixel_colours(run.screenshot(shot), [(300, 110)])[0]
                           == MAGENTA, "the working folder's title image drawn")
            else:
                wait_until(lambda: differing_pixels(run.screenshot(shot), background_png(),
                                                    TITLE) > 500,
                           "the installed assets drawing the menu")
            save_an_impossible_game(run, "uj")
            saved_to = player_top_list(home) if case.list_at_home else here_list
            saved = wait_until(lambda: re.match(r"[1-9][0-9]*,2,uj\n", read_text(saved_to) or ""),
                               f"the score saved to {saved_to}")
            self.assertTrue(saved)
            run.key("Escape")
            self.assertEqual(run.wait(), 0)
            self.assertIn(NO_LEAK_BANNER, run.stderr)
            self.assertIn("Top lista elmentve\n", run.stdout)
            if case.list_at_home:
                self.assertRegex(read_text(saved_to), r"^[1-9][0-9]*,2,uj\n$",
                                 "the first save makes the list")
                self.assertEqual(read_text(here_list), OLD_HERE,
                                 "a list in a folder without assets is not the game's")
                # Read at start-up from there: the first start found none.
                self.assertIn("Hiba, a megadott fájlnév nem lett megtalálva.\n", run.stdout)
            else:
                self.assertRegex(read_text(here_list), r"^[1-9][0-9]*,2,uj\n" + OLD_HERE + "$",
                                 "the list beside the assets was read and saved")
                self.assertEqual(read_text(player_top_list(home)), OLD_AT_HOME)
            if stage:
                self.assertEqual(snapshot(stage), before, "the installed tree was written to")

    def test_installed_with_no_data_folder_for_the_player(self):
        # A home below a file: no folder can be made there, not even by root.
        blocker = os.path.join(new_home(), "a-file")
        open(blocker, "w").close()
        stage = staged_tree()
        before = snapshot(stage)
        with ProgramRun(installed_program(), os.path.join(blocker, "home"),
                        with_assets=False) as run:
            run.start()
            wait_until(lambda: differing_pixels(run.screenshot("menu.png", keep=False),
                                                background_png(), TITLE) > 500,
                       "the installed assets drawing the menu")
            run.key("Escape")
            self.assertEqual(run.wait(), 0)
            lines = run.stdout.splitlines(keepends=True)
            self.assertTrue(any(line.startswith(
                "Nem jött létre a top lista mappája, a pontok nem lesznek elmentve: ")
                and line.endswith("\n") for line in lines), run.stdout)
            self.assertEqual(sorted(os.listdir(run.workdir)), [".stderr", ".stdout"])
        self.assertEqual(snapshot(stage), before, "the installed tree was written to")


add_cases(DataLocationTest, CASES, DataLocationTest.run_case)

if __name__ == "__main__":
    unittest.main()
