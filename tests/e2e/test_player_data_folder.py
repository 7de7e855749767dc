"""The installed game keeps its top list and replays in the player's data folder, found by the
XDG base-directory rules; where that folder cannot be used it says so once at start and keeps
the run's scores in memory. A working folder whose assets/ is not the game's is left alone.
Each case plays a whole game, saves it under a name, and checks where the list and its replay
went, what was said, and that nothing else changed: the installed tree, the working folder,
and the folders the data could have gone to."""

import glob
import os
import re
import tempfile
import unittest

from harness import MENU_TOP10, background_png, differing_pixels, menu_drawn, top_list_shown
from installed import (ProgramRun, add_cases, installed_program, read_text, scratch_folder,
                       snapshot, staged_tree, wait_until)
from test_full_game import LIST_FIRST_LINE, save_an_impossible_game

NOT_MADE = "Nem jött létre a top lista mappája, a pontok nem lesznek elmentve: "
SAVED = "Top lista elmentve\n"
PLAYER_DEFAULT = os.path.join("home", ".local", "share", "skarnel")


class Case:
    def __init__(self, data_home=None, home=True, assets_here=None, kept_in=PLAYER_DEFAULT,
                 said=None):
        # XDG_DATA_HOME as given (a folder's name under the case's world is made absolute, or a
        # function makes it from the world's path), or unset.
        self.data_home = data_home
        self.home = home  # HOME is the world's home/, or unset
        self.assets_here = assets_here  # the working folder's assets/: None, "empty", "unrelated"
        self.kept_in = kept_in  # the folder of the list and replays under the world, or None
        self.said = said  # the reason said at start that there is none (the world's path as {})


def path_of_length(world, length):
    """A folder under the world whose path is `length` characters long, in parts a folder's
    name can be."""
    path = world
    while len(path) < length:
        path += "/" + "d" * min(200, max(1, length - len(path) - 1))
    return path[:length]


# The length of the XDG_DATA_HOME that used to cut the list's path to ".../skarnel/t".
TOO_LONG = 4085
TOO_LONG_LIST = "{}/skarnel/top_lista.txt"


CASES = {
    "xdg_data_home_unset": Case(),
    # The rules: an empty value counts as unset, a relative one is ignored.
    "xdg_data_home_empty": Case(data_home=""),
    "xdg_data_home_relative": Case(data_home="rel/data"),
    "xdg_data_home_absolute": Case(data_home="{}/xdg", kept_in=os.path.join("xdg", "skarnel")),
    "xdg_data_home_a_file": Case(data_home="{}/a-file", kept_in=None,
                                 said="{}/a-file nem mappa"),
    "home_unset": Case(home=False, kept_in=None, said="nincs saját mappa (a HOME nincs megadva)"),
    # The system takes paths of up to 4095 bytes: the list's would be longer.
    "xdg_data_home_too_long_for_the_list": Case(
        data_home=lambda world: path_of_length(world, TOO_LONG), kept_in=None,
        said=lambda world: "túl hosszú elérési út: " +
        TOO_LONG_LIST.format(path_of_length(world, TOO_LONG)) + " (4107 bájt, legfeljebb 4095)"),
    "started_from_an_empty_assets_folder": Case(assets_here="empty"),
    "started_from_someone_elses_assets_folder": Case(assets_here="unrelated"),
}


def lay_out_working_folder(run, kind):
    if kind is None:
        return
    os.mkdir(run.path("assets"))
    if kind == "unrelated":
        for name, text in [("logo.png", "not the game's"), ("index.html", "<p>a web page</p>")]:
            with open(run.path(os.path.join("assets", name)), "w") as f:
                f.write(text)


def ancestors(path):
    """The path and every folder above it, as relative names."""
    found = []
    while path:
        found.append(path)
        path = os.path.dirname(path)
    return found


def changes(before, after):
    """The names that are new, and those whose size or time changed."""
    new = set(after) - set(before)
    changed = {name for name in set(before) & set(after) if before[name] != after[name]}
    return new, changed


def without_harness_files(found):
    # The harness keeps the game's output beside it.
    return {name: value for name, value in found.items() if not name.startswith(".std")}


class PlayerDataFolderTest(unittest.TestCase):
    def run_case(self, name, case):
        world = tempfile.mkdtemp(prefix="world-", dir=scratch_folder())
        home = os.path.join(world, "home")
        os.mkdir(home)
        open(os.path.join(world, "a-file"), "w").close()
        data_home = (case.data_home(world) if callable(case.data_home) else
                     case.data_home.format(world) if case.data_home is not None else None)
        stage = staged_tree()
        with ProgramRun(installed_program(), home if case.home else None, data_home=data_home,
                        with_assets=False) as run:
            lay_out_working_folder(run, case.assets_here)
            before = (snapshot(stage), snapshot(run.workdir), snapshot(world))
            run.start()
            # The installed images draw the menu, whatever the working folder holds.
            run.wait_for(*menu_drawn(), what="the menu")
            save_an_impossible_game(run, "uj")
            if case.kept_in is not None:
                folder = os.path.join(world, case.kept_in)
                wait_until(lambda: re.match(r"[1-9][0-9]*,2,uj\n$",
                                            read_text(os.path.join(folder, "top_lista.txt"))
                                            or ""), f"the score saved in {folder}")
                wait_until(lambda: len(glob.glob(os.path.join(folder, "replays", "*.skr"))) == 1,
                           f"the game's replay kept in {folder}")
            # Kept or not, the list shows the score.
            run.click(*MENU_TOP10, until=top_list_shown())
            listed = run.screenshot(f"list_{name}.png")
            self.assertGreater(differing_pixels(listed, background_png(), LIST_FIRST_LINE), 300)
            run.quit_cleanly(self)
            after = (snapshot(stage), snapshot(run.workdir), snapshot(world))

        self.assertEqual(after[0], before[0], "the installed tree was written to")
        self.assertEqual(without_harness_files(after[1]), without_harness_files(before[1]),
                         "the working folder was written to")
        new, changed = changes(before[2], after[2])
        said = [line for line in run.stdout.splitlines(keepends=True) if line.startswith(NOT_MADE)]
        failed = [line for line in (run.stdout + run.stderr).splitlines()
                  if line.startswith("Nem sikerült")]
        self.assertEqual(failed, [])
        if case.kept_in is None:
            self.assertEqual((new, changed), (set(), set()), "a folder without a list was written")
            reason = case.said(world) if callable(case.said) else case.said.format(world)
            self.assertEqual(said, [NOT_MADE + reason + "\n"])
            self.assertNotIn(SAVED, run.stdout)
            return
        replay = [n for n in new if n.endswith(".skr")]
        self.assertEqual(len(replay), 1, new)
        made = {n for n in ancestors(case.kept_in) if n not in before[2]}
        self.assertEqual(new, made | {os.path.join(case.kept_in, "top_lista.txt"),
                                      os.path.join(case.kept_in, "replays"), replay[0]})
        self.assertLessEqual(changed, set(ancestors(case.kept_in)))
        self.assertEqual(said, [])
        self.assertIn(SAVED, run.stdout)


add_cases(PlayerDataFolderTest, CASES, PlayerDataFolderTest.run_case)

if __name__ == "__main__":
    unittest.main()
