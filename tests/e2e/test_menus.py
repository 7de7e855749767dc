"""The main menu and the top-list screen, with a prepared top list."""

import unittest

from harness import (BACK_BUTTON, MENU_ICON_SIDE, MENU_QUIT, MENU_TOP10, TITLE, GameRun,
                     background_png, differing_pixels, differs, menu_drawn, menu_shown,
                     top_list_shown)

TOP_LIST = "".join(f"{50000 - i * 1000},{i % 3},pilot{i}\n" for i in range(10))

ICON = "200x200+450+200"
BUTTON_LABELS = ["96x16+300+200", "64x16+300+300", "96x16+300+400", "240x16+300+500"]
LIST_LINES = "400x300+96+70"


class MenuTest(unittest.TestCase):
    def test_menu_top_list_and_quit(self):
        with GameRun(top_list=TOP_LIST) as run:
            run.start()
            # The start-up second's frames show the background alone.
            run.wait_for(*menu_drawn(), what="the menu")
            background = background_png()
            menu = run.screenshot("menu.png")
            self.assertGreater(differing_pixels(menu, background, TITLE), 500, "no title")
            for label in BUTTON_LABELS:
                self.assertGreater(differing_pixels(menu, background, label), 40, label)
            self.assertGreater(differing_pixels(menu, background, ICON), 5000, "no icon")
            run.wait_for(differs(ICON, "start", 51), what="the icon turning")
            later = run.screenshot("menu_later.png")
            self.assertGreater(differing_pixels(menu, later, ICON), 50, "the icon does not turn")

            run.click(*MENU_TOP10, until=top_list_shown())
            top = run.screenshot("top_list.png")
            self.assertGreater(differing_pixels(top, background, LIST_LINES), 2000,
                               "the list is not shown")
            self.assertLess(differing_pixels(top, background, MENU_ICON_SIDE), 50,
                            "the menu is still drawn")

            run.click(*BACK_BUTTON, until=menu_shown())
            back = run.screenshot("menu_again.png")
            self.assertGreater(differing_pixels(back, background, TITLE), 500)

            run.click(*MENU_QUIT)
            run.ended_cleanly(self)
            self.assertIn("0 A nehézség megváltozott.", run.stdout)
            self.assertEqual(run.read_top_list(), TOP_LIST, "viewing must not rewrite the list")

    def test_a_top_list_of_ten_thousand_lines_is_read_ten_lines_deep(self):
        lines = "".join(f"{100000 - i},1,p{i}\n" for i in range(10000))
        with GameRun(top_list=lines) as run:
            run.start()
            run.click(*MENU_TOP10, until=top_list_shown())
            run.quit_cleanly(self)
            self.assertNotIn("Nem sikerült a top listát beolvasi!", run.stdout)
            self.assertEqual(run.read_top_list(), lines)


if __name__ == "__main__":
    unittest.main()
