"""Plays a scripted game under Xvfb and saves the README's screenshots into docs/.

Run from a configured build (the game runs in a folder of its own, so the paths are whole):
SKARNEL_BIN=$PWD/build/skarnel SKARNEL_ASSETS=$PWD/build/assets
SKARNEL_XWAITSCREEN=$PWD/build/tests/e2e/xwaitscreen python3 tests/e2e/readme_screenshots.py
"""

import os
import shutil
import time

from harness import (DIFFICULTY_LABEL, MENU_DIFFICULTY, MENU_START, MENU_TOP10, GameRun,
                     colour_count, differs, menu_shown, pixel_colours, play_shown,
                     top_list_shown)
from test_full_game import wait_for_death_screen

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")
TOP_LIST = "24600,1,csilla\n18100,2,bence\n9800,0,pilot1\n2100,1,noemi\n300,0,ace7\n"


def keep(path, name):
    os.makedirs(DOCS, exist_ok=True)
    shutil.copy(path, os.path.join(DOCS, name))


def shot_with_caret_lit(run, typed, deadline=10):
    """A picture of the death screen in the lit half of the caret's blink: the caret is the line
    under the cell after the typed name (at 400, 110), at the foot of the letters."""
    caret = (400 + 16 * typed + 8, 124)
    end = time.monotonic() + deadline
    while True:
        shot = run.screenshot("readme_death.png")
        if min(pixel_colours(shot, [caret])[0]) > 200 or time.monotonic() > end:
            return shot


def main():
    with GameRun(top_list=TOP_LIST) as run:
        run.start()
        run.move(*MENU_START, until=run.hovered(*MENU_START))
        keep(run.screenshot("readme_menu.png"), "menu.png")
        run.click(*MENU_DIFFICULTY, until=[differs(DIFFICULTY_LABEL, "start", 20)])
        run.click(*MENU_START, until=play_shown())
        # The ship turns in the middle firing all round, and each picture is taken during a
        # short burst of thrust, so its flame shows; the picture with the most colours (fading
        # points, explosions, the flame, the protection ring) makes the README's.
        run.key_down("space")
        run.key_down("d")
        shots = []
        for i in range(12):
            run.frames(28)
            run.key_down("w")
            run.frames(12)
            shots.append(run.screenshot(f"readme_play_{i}.png"))
            run.key_up("w")
        keep(max(shots, key=colour_count), "play.png")
        run.key_up("d")
        wait_for_death_screen(run)
        # The bursts of thrust after the last ship was lost typed their W into the name.
        for _ in range(12):
            run.key("BackSpace")
        run.type_text("zsofi")
        keep(shot_with_caret_lit(run, len("zsofi")), "death_screen.png")
        run.key("Return", until=menu_shown())
        run.click(*MENU_TOP10, until=top_list_shown())
        keep(run.screenshot("readme_top_list.png"), "top_list.png")
        run.key("Escape")
        run.wait()


if __name__ == "__main__":
    main()
