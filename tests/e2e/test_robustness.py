"""The game keeps going without its assets, without sound and without a writable folder."""

import os
import stat
import unittest

from harness import (MENU_DIFFICULTY, MENU_START, MENU_TOP10, BACK_BUTTON, NO_LEAK_BANNER,
                     GameRun, background_png, differing_pixels)
from test_full_game import LIST_FIRST_LINE, wait_for_death_screen
from test_menus import TITLE

NO_AUDIO_INIT = "A az SDL nem tudta inicializálni a hanglejátszót megfelelően. Hiba: "
NO_DEVICE_PLAY = "A hanglejátszó nem indult el megfelelően.\n"
NO_DEVICE_CLEANUP = "Az audio manager nem állt le megfelelően!"
SOUND_OWNERS = 9  # the ship, seven buttons, the menu music


class RobustnessTest(unittest.TestCase):
    def test_every_asset_missing(self):
        # An empty assets folder: with none at all the game would not start.
        with GameRun(with_assets=False) as run:
            os.mkdir(run.path("assets"))
            run.start()
            run.click(*MENU_START)
            run.key_down("space")
            run.frames(100)
            run.key_up("space")
            run.key("Escape")
            self.assertEqual(run.wait(), 0)
            self.assertIn("Audio fájl nem lett betöltve: ", run.stdout)
            self.assertIn(NO_LEAK_BANNER, run.stderr)

    def test_no_audio_driver(self):
        with GameRun(env={"SDL_AUDIODRIVER": "no-such-driver"}) as run:
            run.start()
            run.click(*MENU_START)
            run.key_down("space")
            run.frames(40)
            run.key_up("space")
            run.key("Escape")
            self.assertEqual(run.wait(), 0)
            self.assertEqual(run.stdout.count(NO_AUDIO_INIT), SOUND_OWNERS, run.stdout)
            # The music, the start button's click and at least one shot found no device.
            self.assertGreaterEqual(run.stdout.count(NO_DEVICE_PLAY), 3)
            self.assertEqual(run.stdout.count(NO_DEVICE_CLEANUP), SOUND_OWNERS)
            self.assertIn(NO_LEAK_BANNER, run.stderr)

    def test_read_only_working_directory(self):
        with GameRun(as_nobody=True) as run:
            run.start()
            background = background_png()
            # The hardest difficulty loses the last life soonest.
            run.click(*MENU_DIFFICULTY)
            run.click(*MENU_DIFFICULTY)
            run.click(*MENU_START)
            wait_for_death_screen(run, background)
            run.type_text("ro")
            run.key("Return")
            run.frames(10)
            self.assertTrue(run.running(), "a failed save must not end the game")
            run.click(*MENU_TOP10)
            listed = run.screenshot("top_list_read_only.png")
            self.assertGreater(differing_pixels(listed, background, LIST_FIRST_LINE), 300,
                               "the score stays in the list for this run")
            run.click(*BACK_BUTTON)
            run.key("Escape")
            self.assertEqual(run.wait(), 0)
            self.assertIsNone(run.read_top_list())
            self.assertNotIn("Top lista elmentve", run.stdout)
            self.assertIn("Nem sikerült a file megnyitása: top_lista.txt", run.stderr)
            self.assertIn(NO_LEAK_BANNER, run.stderr)

    def test_a_fifo_named_like_the_top_list(self):
        # Opening a FIFO for reading waits for a writer: the game must not.
        with GameRun() as run:
            fifo = run.path("top_lista.txt")
            os.mkfifo(fifo)
            run.start()
            background = background_png()
            menu = run.screenshot("menu_fifo_list.png", keep=False)
            self.assertGreater(differing_pixels(menu, background, TITLE), 500, "no menu")
            run.click(*MENU_TOP10)
            listed = run.screenshot("top_list_fifo_list.png", keep=False)
            self.assertLess(differing_pixels(listed, background, LIST_FIRST_LINE), 50,
                            "the list starts empty")
            run.click(*BACK_BUTTON)
            run.key("Escape")
            self.assertEqual(run.wait(), 0)
            self.assertIn("Hiba, a megadott fájlnév nem lett megtalálva.\n", run.stdout)
            self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
            self.assertIn(NO_LEAK_BANNER, run.stderr)


if __name__ == "__main__":
    unittest.main()
