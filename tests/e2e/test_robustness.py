"""The game keeps going without its assets, without sound and without a writable folder."""

import os
import stat
import unittest

from harness import (BACK_BUTTON, MENU_START, MENU_TOP10, TITLE, GameRun, background_png,
                     box, differing_pixels, differs, menu_drawn, menu_shown, play_shown,
                     top_list_shown)
from test_full_game import LIST_FIRST_LINE, choose_the_hardest_difficulty, wait_for_death_screen

NO_AUDIO_FILE = "Audio fájl nem lett betöltve: "
NO_AUDIO_INIT = "A az SDL nem tudta inicializálni a hanglejátszót megfelelően. Hiba: "
NO_DEVICE_PLAY = "A hanglejátszó nem indult el megfelelően.\n"
NO_DEVICE_CLEANUP = "Az audio manager nem állt le megfelelően!"
SOUND_OWNERS = 9  # the ship, seven buttons, the menu music


class RobustnessTest(unittest.TestCase):
    def test_every_asset_missing(self):
        # An assets folder of the game's in which nothing can be read: with none at all, or an
        # empty one (not the game's), the game would not start.
        with GameRun(with_assets=False) as run:
            run.make_unreadable_assets()
            run.start()
            # Nothing is drawn but the start button's highlight, which play takes away.
            run.click(*MENU_START, until=[differs(box(*MENU_START, 13), "start", 50)])
            # Every shot tries to read its sound file.
            tried = run.printed().count(NO_AUDIO_FILE)
            run.key_down("space")
            run.wait_for_output(NO_AUDIO_FILE, count=tried + 2)
            run.key_up("space")
            run.quit_cleanly(self)
            self.assertIn(NO_AUDIO_FILE, run.stdout)

    def test_no_audio_driver(self):
        with GameRun(env={"SDL_AUDIODRIVER": "no-such-driver"}) as run:
            run.start()
            run.click(*MENU_START, until=play_shown())
            run.key_down("space")
            # The music, the start button's click and at least one shot found no device.
            run.wait_for_output(NO_DEVICE_PLAY, count=3)
            run.key_up("space")
            run.quit_cleanly(self)
            self.assertEqual(run.stdout.count(NO_AUDIO_INIT), SOUND_OWNERS, run.stdout)
            self.assertGreaterEqual(run.stdout.count(NO_DEVICE_PLAY), 3)
            self.assertEqual(run.stdout.count(NO_DEVICE_CLEANUP), SOUND_OWNERS)

    def test_read_only_working_directory(self):
        with GameRun(as_nobody=True) as run:
            run.start()
            background = background_png()
            choose_the_hardest_difficulty(run)
            run.click(*MENU_START, until=play_shown())
            wait_for_death_screen(run)
            run.type_text("ro")
            # A failed save must not end the game: it goes back to the menu all the same.
            run.key("Return", until=menu_shown())
            self.assertTrue(run.running(), "a failed save must not end the game")
            run.click(*MENU_TOP10, until=top_list_shown())
            listed = run.screenshot("top_list_read_only.png")
            self.assertGreater(differing_pixels(listed, background, LIST_FIRST_LINE), 300,
                               "the score stays in the list for this run")
            run.click(*BACK_BUTTON, until=menu_shown())
            run.quit_cleanly(self)
            self.assertIsNone(run.read_top_list())
            self.assertNotIn("Top lista elmentve", run.stdout)
            self.assertIn("Nem sikerült a file megnyitása: top_lista.txt", run.stderr)

    def test_a_fifo_named_like_the_top_list(self):
        # Opening a FIFO for reading waits for a writer: the game must not.
        with GameRun() as run:
            fifo = run.path("top_lista.txt")
            os.mkfifo(fifo)
            run.start()
            run.wait_for(*menu_drawn(), what="the menu")
            background = background_png()
            menu = run.screenshot("menu_fifo_list.png", keep=False)
            self.assertGreater(differing_pixels(menu, background, TITLE), 500, "no menu")
            run.click(*MENU_TOP10, until=top_list_shown())
            listed = run.screenshot("top_list_fifo_list.png", keep=False)
            self.assertLess(differing_pixels(listed, background, LIST_FIRST_LINE), 50,
                            "the list starts empty")
            run.click(*BACK_BUTTON, until=menu_shown())
            run.quit_cleanly(self)
            self.assertIn("Hiba, a megadott fájlnév nem lett megtalálva.\n", run.stdout)
            self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))


if __name__ == "__main__":
    unittest.main()
