"""The player's settings, kept from one run of the game to the next: full screen and the sound
as last left, in the settings file of the folder XDG_CONFIG_HOME names."""

import os
import tempfile
import unittest

from harness import GameRun, frames, poll_until, scratch_folder, white
from test_mute import QUIET, STRETCH

SCREEN = (1920, 1080)
WINDOW = (1000, 600)
# The mute mark, at 28 x 20 from (960, 568) of the game's picture; in full screen the picture
# is scaled by 1.8 between bars of 60.
MARK_IN_THE_WINDOW = "28x20+960+568"
MARK_IN_FULL_SCREEN = "50x36+1788+1022"
# Pixels of the mark drawn white: it has about 130.
MARK_WHITE = 100


def settings_lines(run):
    with open(run.settings_path(), encoding="utf-8") as f:
        return [line.strip() for line in f if not line.startswith("#")]


class SettingsTest(unittest.TestCase):
    def switch_to(self, run, size):
        """F11 held until the window has the size and has been drawn at it."""
        def resized():
            poll_until(lambda: run.window_geometry_on_screen()[2:] == size, 30,
                       f"the window did not become {size}")
            run.wait_for(frames(3), what=f"frames drawn at {size}")
        run.key("F11", until=resized)

    def test_full_screen_and_mute_are_kept_across_two_runs(self):
        config_home = tempfile.mkdtemp(prefix="config-", dir=scratch_folder())
        own_config = {"XDG_CONFIG_HOME": config_home}
        with GameRun(screen=SCREEN, window_manager=True, audio_tap=True, env=own_config) as run:
            run.start()
            self.assertEqual(run.window_geometry(), WINDOW)
            self.assertIn("full_screen = off", settings_lines(run), "no file made at start")
            self.assertTrue(run.audio.heard(), "no menu music to begin with")
            self.switch_to(run, SCREEN)
            run.key("m", until=lambda: self.assertTrue(run.audio.quiet(QUIET), "not muted"))
            run.wait_for(white(MARK_IN_FULL_SCREEN, MARK_WHITE), what="the mute mark")
            run.quit_cleanly(self)
            lines = settings_lines(run)
            self.assertIn("full_screen = on", lines)
            self.assertIn("mute = on", lines)

        with GameRun(screen=SCREEN, window_manager=True, audio_tap=True, env=own_config) as run:
            run.start()
            poll_until(lambda: run.window_geometry_on_screen()[2:] == SCREEN, 30,
                       "the game did not start in full screen")
            run.wait_for(white(MARK_IN_FULL_SCREEN, MARK_WHITE), what="the mute mark at start")
            loud, played = run.audio.loud_bytes(STRETCH)
            self.assertGreater(played, 0, "the sound devices stopped writing")
            self.assertEqual(loud, 0, "the game started with its sound on")
            # Both back as they were: the music goes on from its place.
            run.key("m", until=lambda: self.assertTrue(run.audio.heard(), "no music"))
            self.switch_to(run, WINDOW)
            run.quit_cleanly(self)
            self.assertNotIn("beállítás", run.stdout, "something was said about the settings")
            lines = settings_lines(run)
            self.assertIn("full_screen = off", lines)
            self.assertIn("mute = off", lines)

    def test_a_line_it_cannot_read_is_said_once_and_the_file_kept(self):
        with GameRun() as run:
            os.makedirs(os.path.dirname(run.settings_path()))
            with open(run.settings_path(), "w", encoding="utf-8") as f:
                f.write("mute = on\nfull_screen = maybe\n")
            run.start()
            run.wait_for(white(MARK_IN_THE_WINDOW, MARK_WHITE), what="the mute mark")
            run.quit_cleanly(self)
            said = ("Hibás sor a beállítások fájljában (2. sor: on vagy off lehet), kimarad: "
                    "full_screen = maybe\n")
            self.assertEqual(run.stdout.count(said), 1, run.stdout)
            with open(run.settings_path(), encoding="utf-8") as f:
                self.assertEqual(f.read(), "mute = on\nfull_screen = maybe\n")


if __name__ == "__main__":
    unittest.main()
