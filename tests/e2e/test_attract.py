"""The idle menu's replay under a window manager: the click or key that ends it does nothing else,
however the window manager's own events (focus, enter) come before it."""

import os
import shutil
import unittest

import harness
from harness import (MENU_QUIT, MENU_START, TITLE, GameRun, differs, frames, same, split_region,
                     scratch_folder)
from test_replays import play_and_save

# Openbox frames the window: the screen is made tall enough for the whole of it.
SCREEN = (1100, 700)
# The menu's START and QUIT labels (their buttons' rectangles start at the points).
START_LABEL = "80x16+330+207"
QUIT_LABEL = "64x16+330+307"
# The score line, drawn in play only.
HUD = "300x16+4+4"


def recording_folder():
    """A folder with a top list of one saved game and its recording, made once a process."""
    folder = os.path.join(scratch_folder(), "recorded")
    if not os.path.isdir(folder):
        with GameRun() as run:
            run.start()
            play_and_save(run, "at")
            run.key("Escape")
            run.wait()
            os.makedirs(folder)
            shutil.copy(run.path("top_lista.txt"), folder)
            shutil.copytree(run.path("replays"), os.path.join(folder, "replays"))
    return folder


class AttractTest(unittest.TestCase):
    def setUp(self):
        recorded = recording_folder()
        self.run = GameRun(screen=SCREEN, window_manager=True)
        self.addCleanup(self.run.close)
        shutil.copy(os.path.join(recorded, "top_lista.txt"), self.run.workdir)
        shutil.copytree(os.path.join(recorded, "replays"), self.run.path("replays"))
        self.run.start()

    def on_screen(self, region):
        """A region of the game's picture where the window manager put the window."""
        width, height, x, y = split_region(region)
        left, top = self.run.on_screen(x, y)
        return f"{width}x{height}+{left}+{top}"

    def menu_reference(self):
        """The screen as the menu shows it now, as raw RGB for xwaitscreen."""
        shot = self.run.screenshot("attract_menu.png", keep=False)
        target = os.path.join(scratch_folder(), "attract_menu.rgb")
        harness.image_magick(["convert", shot, "-alpha", "off", "-depth", "8", "rgb:" + target],
                             check=True, timeout=60)
        return target

    def menu_back(self, menu):
        """The menu's title and its pointed button as they were before the replay."""
        return [same(self.on_screen(TITLE), menu, 30),
                same(self.on_screen(START_LABEL), menu, 30),
                same(self.on_screen(QUIT_LABEL), menu, 30)]

    def end_the_replay(self, point, act):
        """With the pointer resting on a menu button, waits for the idle menu's replay, ends it
        with `act`, and checks that the menu is back, stays, and the game runs on."""
        run = self.run
        run.move(*point, until=lambda: run.wait_for(*run.hovered(), what="the button lit"))
        run.frames(3)
        menu = self.menu_reference()
        # Thirty seconds without input: waited out, not shortened.
        run.wait_for(differs(self.on_screen(TITLE), menu, 500), timeout=90,
                     what="the idle menu's replay")
        watch = run.watch(*self.menu_back(menu), what="the menu after the replay")
        act()
        watch.wait()
        # A start or a quit would have shown by now.
        run.wait_for(frames(25), what="the frames after the replay")
        self.assertTrue(run.running(), "the input that ended the replay quit the game")
        run.wait_for(*self.menu_back(menu), same(self.on_screen(HUD), menu, 30),
                     what="the menu, and no game, after the replay")
        run.quit_cleanly(self)
        self.assertNotIn("A nehézség megváltozott.", run.stdout,
                         "the menu was left by a button")

    def click(self):
        self.run.xdotool("mousedown", "1")
        self.run.frames(5)
        self.run.xdotool("mouseup", "1")

    def test_a_click_on_start_ends_the_replay_and_starts_no_game(self):
        self.end_the_replay(MENU_START, self.click)

    def test_a_click_on_quit_ends_the_replay_and_quits_nothing(self):
        self.end_the_replay(MENU_QUIT, self.click)

    def test_a_key_ends_the_replay_and_does_nothing_else(self):
        self.end_the_replay(MENU_START, lambda: self.run.key("w", until=[frames(10)]))


if __name__ == "__main__":
    unittest.main()
