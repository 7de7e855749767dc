"""The installed package's game under Xvfb, started from an empty folder with an empty home:
it reaches the menu and quits cleanly, and a whole game is saved to the player's data folder
with its recording. Run by debian/tests/run-installed."""

import glob
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "e2e"))

import harness  # noqa: E402
from harness import NO_LEAK_BANNER, menu_shown  # noqa: E402
from installed import ProgramRun, new_home, player_top_list, read_text, wait_until  # noqa: E402
from test_full_game import save_an_impossible_game  # noqa: E402


def installed_run(home):
    return ProgramRun(harness.BIN, home, with_assets=False)


class InstalledGameTest(unittest.TestCase):
    def test_menu_from_an_empty_home(self):
        home = new_home()
        with installed_run(home) as run:
            run.start()
            run.wait_for(*menu_shown(), what="the menu")
            run.screenshot("installed-menu.png")  # kept among the test's artifacts
            # No list yet anywhere: the player's folder is read, and nothing is made at start.
            run.wait_for_output("Hiba, a megadott fájlnév nem lett megtalálva.\n")
            run.quit_cleanly(self)
            self.assertEqual(sorted(os.listdir(run.workdir)), [".stderr", ".stdout"])
        self.assertFalse(os.path.exists(player_top_list(home)))

    def test_game_saved_to_the_players_data_folder(self):
        home = new_home()
        with installed_run(home) as run:
            run.start()
            run.wait_for(*menu_shown(), what="the menu")
            save_an_impossible_game(run, "deb")
            top_list = player_top_list(home)
            saved = wait_until(lambda: re.match(r"([1-9][0-9]*),2,deb\n$",
                                                read_text(top_list) or ""),
                               f"the score saved to {top_list}")
            recording = os.path.join(os.path.dirname(top_list), "replays",
                                     f"{saved.group(1)}_2_deb_0.skr")
            wait_until(lambda: os.path.isfile(recording), f"the recording {recording}")
            run.quit_cleanly(self)
            self.assertIn("Top lista elmentve\n", run.stdout)
            self.assertIn(NO_LEAK_BANNER, run.stderr)
            self.assertEqual(glob.glob(os.path.join(run.workdir, "*")), [],
                             "the working folder was written to")


if __name__ == "__main__":
    unittest.main()
