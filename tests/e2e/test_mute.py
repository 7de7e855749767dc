"""M turns every sound off and on, the music in the menu and the shots in play."""

import unittest

from harness import MENU_START, GameRun, play_shown

# Each of the game's nine sound devices plays 44100 bytes a second (8-bit mono), in buffers
# of 4096.
PLAYED_A_SECOND = 9 * 44100
# Muted once the devices have played two buffers each of nothing but silence,
QUIET = 2 * 9 * 4096
# and silent over the next second and a half of sound played.
STRETCH = PLAYED_A_SECOND * 3 // 2


class MuteTest(unittest.TestCase):
    def assert_silent(self, run, what):
        loud, played = run.audio.loud_bytes(STRETCH)
        self.assertGreater(played, 0, "the sound devices stopped writing")
        self.assertEqual(loud, 0, what)

    def assert_heard(self, run, what):
        self.assertTrue(run.audio.heard(), what)

    def mute(self, run, what):
        """Holds M until the devices play silence."""
        run.key("m", until=lambda: self.assertTrue(run.audio.quiet(QUIET), what))
        self.assert_silent(run, what)

    def test_m_in_the_menu_and_in_play(self):
        with GameRun(audio_tap=True) as run:
            run.start()
            self.assert_heard(run, "no menu music to begin with")
            self.mute(run, "the music plays on while muted")
            run.key("m", until=lambda: self.assert_heard(run, "the music did not come back"))

            run.click(*MENU_START, until=play_shown())
            run.key("m", until=lambda: self.assertTrue(run.audio.quiet(QUIET), "not muted"))
            run.key_down("space")
            self.assert_silent(run, "shots are heard while muted")
            run.key_up("space")
            run.quit_cleanly(self)


if __name__ == "__main__":
    unittest.main()
