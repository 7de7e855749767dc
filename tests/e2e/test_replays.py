"""Replays: a saved game watched again from the top list, and the idle menu's replay."""

import os
import struct
import time
import unittest

from harness import (BACK_BUTTON, FRAMES_TO_TAKE_INPUT, MENU_QUIT, MENU_TOP10, NO_LEAK_BANNER,
                     GameRun, background, background_png, differing_pixels, differs, frames,
                     menu_shown, same, still, top_list_shown, white)
from test_full_game import save_an_impossible_game

# The first row of the top list, and a point on it to click.
LIST_FIRST_LINE = "400x16+96+70"
FIRST_ROW = (120, 74)
# The small replay label in the top right corner.
REPLAY_LABEL = "240x16+748+12"
# The menu's start label, which the idle menu's replay covers with its own scene.
START_LABEL = "120x16+330+207"
# Where the rocks fly: most of the screen, clear of the labels.
PLAY_FIELD = "900x400+50+120"
# The small square before the second row: it can be watched.
SECOND_ROW_MARK = "6x6+82+105"
FIRST_ROW_MARK = "6x6+82+75"
SECOND_ROW = (120, 104)
# The line under the list that says a recording was made by another version.
OTHER_VERSION_LINE = "656x16+96+480"

# The recorded games kept with the unit tests, made by the game itself.
RECORDINGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "recordings")
# Where a recording keeps its rules' number and its checksum.
RULES_AT = 6
CHECKSUM_AT = 22


def kept_recording(name):
    with open(os.path.join(RECORDINGS, name), "rb") as f:
        return bytearray(f.read())


def of_other_rules(recording):
    """The recording as a version of the game with the next rules' number would write it."""
    rules = struct.unpack_from("<I", recording, RULES_AT)[0]
    struct.pack_into("<I", recording, RULES_AT, rules + 1)
    checksum = 2166136261
    for at, byte in enumerate(recording):
        if not CHECKSUM_AT <= at < CHECKSUM_AT + 4:
            checksum = ((checksum ^ byte) * 16777619) & 0xFFFFFFFF
    struct.pack_into("<I", recording, CHECKSUM_AT, checksum)
    return bytes(recording)


def wait_until(run, name, check, timeout):
    """Screenshots until `check(shot)` holds; the last shot. Fails at the deadline."""
    deadline = time.time() + timeout
    while True:
        if not run.running():
            raise AssertionError(f"the game ended while waiting for {name}")
        shot = run.screenshot(f"{name}.png", keep=False)
        if check(shot):
            return run.screenshot(f"{name}.png")
        if time.time() > deadline:
            raise AssertionError(f"{name} never showed")
        time.sleep(0.2)


def wait_for_file(run, name, timeout=30):
    """Waits until the game has made the file `name` in its folder; fails at the deadline."""
    deadline = time.time() + timeout
    while not os.path.isfile(run.path(name)):
        if time.time() > deadline:
            raise AssertionError(f"{name} was never written: {os.listdir(run.workdir)}")
        time.sleep(0.1)


def play_and_save(run, name):
    """An impossible game to its end, saved under `name`; back on the menu."""
    save_an_impossible_game(run, name)
    # A save into no list first makes the file empty, then renames the new list over it.
    deadline = time.time() + 30
    while not run.read_top_list() and time.time() < deadline:
        time.sleep(0.1)
    saved = run.read_top_list()
    if not saved:
        raise AssertionError("no top list written")
    return saved


class ReplayTest(unittest.TestCase):
    def test_a_saved_game_is_watched_from_the_top_list_and_escape_goes_back(self):
        with GameRun() as run:
            run.start()
            saved = play_and_save(run, "rp")
            score = saved.split(",")[0]
            # The recording is kept right after the list is saved.
            wait_for_file(run, f"replays/{score}_2_rp_0.skr")

            run.click(*MENU_TOP10, until=top_list_shown())
            top_list = run.screenshot("replay_top_list.png")
            self.assertGreater(differing_pixels(top_list, background_png(), LIST_FIRST_LINE), 300)
            # The replay shows its label in the corner, over its own field, and plays on.
            replaying = differs(REPLAY_LABEL, background(), 100)
            run.click(*FIRST_ROW, until=[replaying])
            run.wait_for(replaying, differs(PLAY_FIELD, "start", 200), what="the replay playing")
            run.screenshot("replay_shown.png")
            # Paused, it cannot end by itself before Escape comes; P stands it still.
            run.key("p", until=[replaying, still(PLAY_FIELD, 10)])
            run.key("Escape", until=[same(REPLAY_LABEL, background(), 20)] + top_list_shown())
            run.screenshot("replay_back_to_list.png")
            self.assertTrue(run.running(), "Escape in a replay quit the game")
            self.assertEqual(run.read_top_list(), saved)

            run.key("Escape")
            self.assertEqual(run.wait(), 0)
            self.assertIn(NO_LEAK_BANNER, run.stderr)

    def test_the_idle_menu_plays_the_best_game_until_a_key_is_pressed(self):
        with GameRun() as run:
            run.start()
            play_and_save(run, "at")
            menu = wait_until(run, "attract_menu",
                              lambda shot: differing_pixels(shot, background_png(),
                                                            START_LABEL) > 100, 20)
            # Thirty seconds without input: waited out, not shortened.
            wait_until(run, "attract_shown",
                       lambda shot: differing_pixels(shot, menu, START_LABEL) > 100, 60)
            run.key("x")
            wait_until(run, "attract_ended",
                       lambda shot: differing_pixels(shot, menu, START_LABEL) < 30, 20)
            # Still the menu, not a game: its quit button ends the program.
            run.click(*MENU_QUIT)
            self.assertEqual(run.wait(), 0)
            self.assertIn(NO_LEAK_BANNER, run.stderr)

    def test_a_recording_of_other_rules_is_shown_unmarked_said_once_and_kept(self):
        ours = bytes(kept_recording("basic_first_game.skr"))  # 1400 points, basic
        theirs = of_other_rules(kept_recording("impossible_every_loss.skr"))  # 1600, impossible
        with GameRun(top_list="1600,2,old\n1400,0,mine\n") as run:
            os.mkdir(run.path("replays"))
            files = {"replays/1600_2_old_0.skr": theirs, "replays/1400_0_mine_0.skr": ours}
            for name, content in files.items():
                with open(run.path(name), "wb") as f:
                    f.write(content)
            run.start()
            run.click(*MENU_TOP10, until=top_list_shown() + [
                white(SECOND_ROW_MARK, 30), same(FIRST_ROW_MARK, background(), 0),
                differs(OTHER_VERSION_LINE, background(), 300)])
            run.screenshot("replay_other_rules_top_list.png")
            self.assertNotIn("Hibás", run.printed(), "another version's file is not damaged")
            # The unmarked row is no button: a click on it plays nothing.
            run.move(*FIRST_ROW)
            run.xdotool("mousedown", "1")
            run.wait_for(frames(FRAMES_TO_TAKE_INPUT), what="the press taken")
            run.xdotool("mouseup", "1")
            run.wait_for(frames(10), *top_list_shown(), same(REPLAY_LABEL, background(), 20),
                         what="the top list still shown")
            # The marked one plays.
            replaying = differs(REPLAY_LABEL, background(), 100)
            run.click(*SECOND_ROW, until=[replaying])
            run.wait_for(replaying, differs(PLAY_FIELD, "start", 200), what="the replay playing")
            run.key("Escape", until=[same(REPLAY_LABEL, background(), 20)] + top_list_shown())

            # A save beside them keeps both.
            run.click(*BACK_BUTTON, until=menu_shown())
            saved = play_and_save(run, "new")
            self.assertEqual(saved.count("\n"), 3, saved)
            for name, content in files.items():
                with open(run.path(name), "rb") as f:
                    self.assertEqual(f.read(), content, f"{name} changed at the save")
            run.quit_cleanly(self)


if __name__ == "__main__":
    unittest.main()
