"""The window, the frame loop and the ways the program ends."""

import unittest

from harness import GameRun, colour_count, pixel_colours


class WindowTest(unittest.TestCase):
    def test_one_fixed_black_window_then_escape_quits_cleanly(self):
        # With no image that can be read nothing but the black clear is drawn.
        with GameRun(with_assets=False) as run:
            run.make_unreadable_assets()
            run.start()
            self.assertEqual(run.window_name(), "Skarnel")
            self.assertEqual(run.window_geometry(), (1000, 600))
            hints = run.size_hints()
            self.assertIn("minimum size: 1000 by 600", hints)
            self.assertIn("maximum size: 1000 by 600", hints)
            shot = run.screenshot("window_without_assets.png")
            self.assertEqual(colour_count(shot), 1)
            self.assertEqual(pixel_colours(shot, [(500, 300)])[0], (0, 0, 0))
            run.quit_cleanly(self)
            self.assertIn("* Osszes foglalas: ", run.stderr)

    def test_close_request_quits_cleanly(self):
        with GameRun() as run:
            run.start()
            run.request_close()
            run.ended_cleanly(self)
            # Leaving by a close request prints no difficulty message.
            self.assertNotIn("A nehézség megváltozott.", run.stdout)

    def test_command_line_is_ignored(self):
        with GameRun() as run:
            run.start(args=["--help", "-v", "extra"])
            self.assertTrue(run.running())
            run.quit_cleanly(self)


class StartUpFailureTest(unittest.TestCase):
    def test_unknown_video_driver_reports_and_exits_non_zero(self):
        with GameRun(env={"SDL_VIDEODRIVER": "no-such-driver"}) as run:
            run.start(wait_for_window=False)
            self.assertNotEqual(run.wait(), 0)
            self.assertTrue(run.stdout.startswith(
                "Az SDL nem tudott inicializálódni. Hiba kód: "), run.stdout)
            self.assertTrue(run.stdout.endswith("\nHiba a játék inicializálása közben!\n"),
                            run.stdout)
            # Nothing was allocated: the checker never started, so it reports nothing.
            self.assertEqual(run.stderr, "")


if __name__ == "__main__":
    unittest.main()
