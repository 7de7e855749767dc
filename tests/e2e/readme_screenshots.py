"""Plays a scripted game under Xvfb and saves the README's screenshots into docs/.

Run from a configured build: SKARNEL_BIN=build/skarnel SKARNEL_ASSETS=build/assets
SKARNEL_XCLOSE=build/tests/e2e/xclose python3 tests/e2e/readme_screenshots.py
"""

import os
import shutil

from harness import MENU_DIFFICULTY, MENU_START, MENU_TOP10, GameRun, differing_pixels
from test_full_game import wait_for_death_screen, background_png

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")
TOP_LIST = "24600,1,csilla\n18100,2,bence\n9800,0,pilot1\n2100,1,noemi\n300,0,ace7\n"


def keep(path, name):
    os.makedirs(DOCS, exist_ok=True)
    shutil.copy(path, os.path.join(DOCS, name))


def main():
    with GameRun(top_list=TOP_LIST) as run:
        run.start()
        run.move(*MENU_START)
        keep(run.screenshot("readme_menu.png"), "menu.png")
        run.click(*MENU_DIFFICULTY)
        run.click(*MENU_START)
        run.key_down("space")
        run.key_down("d")
        run.key_down("w")
        # The busiest moment of the first seconds of play makes the picture.
        shots = []
        for i in range(12):
            run.frames(40)
            shots.append(run.screenshot(f"readme_play_{i}.png"))
        background = background_png()
        busiest = max(shots, key=lambda shot: differing_pixels(shot, background, "1000x600+0+0"))
        keep(busiest, "play.png")
        run.key_up("d")
        run.key_up("w")
        wait_for_death_screen(run, background_png())
        run.type_text("zsofi")
        keep(run.screenshot("readme_death.png"), "death_screen.png")
        run.key("Return")
        run.click(*MENU_TOP10)
        keep(run.screenshot("readme_top_list.png"), "top_list.png")
        run.key("Escape")
        run.wait()


if __name__ == "__main__":
    main()
