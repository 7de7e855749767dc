"""M turns every sound off and on, the music in the menu and the shots in play."""

import unittest

from harness import MENU_START, NO_LEAK_BANNER, GameRun


class MuteTest(unittest.TestCase):
    def assert_silent(self, run, what):
        loud, played = run.audio.loud_bytes(1.5)
        self.assertGreater(played, 0, "the sound devices stopped writing")
        self.assertEqual(loud, 0, what)

    def assert_heard(self, run, what):
        loud, _ = run.audio.loud_bytes(1.5)
        self.assertGreater(loud, 0, what)

    def test_m_in_the_menu_and_in_play(self):
        with GameRun(audio_tap=True) as run:
            run.start()
            self.assert_heard(run, "no menu music to begin with")
            run.key("m")
            run.frames(25)
            self.assert_silent(run, "the music plays on while muted")
            run.key("m")
            run.frames(25)
            self.assert_heard(run, "the music did not come back")

            run.click(*MENU_START)
            run.key("m")
            run.key_down("space")
            run.frames(25)
            self.assert_silent(run, "shots are heard while muted")
            run.key_up("space")

            run.key("Escape")
            self.assertEqual(run.wait(), 0)
            self.assertIn(NO_LEAK_BANNER, run.stderr)


if __name__ == "__main__":
    unittest.main()
