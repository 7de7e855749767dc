"""The window, the frame loop and the ways the program ends."""

import os
import re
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

    def test_command_line_answers_or_refuses_without_starting_the_game(self):
        usage = "Használat: skarnel [--help | --version]\n"
        cases = [
            (["--version"], 0, r"^Skarnel [0-9]+\.[0-9]+\.[0-9]+\n$", ""),
            (["--help"], 0, "^" + re.escape(usage), ""),
            (["--help", "-v", "extra"], 2, "^$", "skarnel: nem várt argumentum: '-v'\n" + usage),
            (["--fullscreen"], 2, "^$", "skarnel: nem várt argumentum: '--fullscreen'\n" + usage),
        ]
        for args, status, printed, complaint in cases:
            with self.subTest(args=args), GameRun() as run:
                run.start(wait_for_window=False, args=args)
                self.assertEqual(run.wait(), status)
                self.assertRegex(run.stdout, printed)
                # No start-up at all: no SDL message, and the checker never ran to report.
                self.assertEqual(run.stderr, complaint)
                self.assertEqual(run.xdotool("search", "--name", "^Skarnel$", check=False), "")


NOTHING_ALLOCATED = ("****************************************************\n"
                     "* Debugmalloc: nincs memoriaszivargas a programban.\n"
                     "* Osszes foglalas: 0 blokk, 0 bajt.\n"
                     "****************************************************\n")


class StartUpFailureTest(unittest.TestCase):
    def test_unknown_video_driver_reports_and_exits_non_zero(self):
        with GameRun(env={"SDL_VIDEODRIVER": "no-such-driver"}) as run:
            run.start(wait_for_window=False)
            self.assertNotEqual(run.wait(), 0)
            self.assertTrue(run.stdout.startswith(
                "Az SDL nem tudott inicializálódni. Hiba kód: "), run.stdout)
            self.assertTrue(run.stdout.endswith("\nHiba a játék inicializálása közben!\n"),
                            run.stdout)
            # Nothing was allocated: the checker, started with the game, reports so.
            self.assertEqual(run.stderr, NOTHING_ALLOCATED)


if __name__ == "__main__":
    unittest.main()
