"""Play with the pointer moving all the time: held keys still steer, Escape still quits."""

import unittest

from harness import HUD, MENU_START, GameRun, differing_pixels, differs, play_shown, still

SHIP = "80x80+492+276"
# The frame that quits shows only the background (the window goes right after it), this many
# frames after Escape at most (0.5 s at the full rate): motion waiting in line before the key
# would hold it back a frame a move.
QUIT_WITHIN_FRAMES = 25
# Frames the game takes in with the pointer moving before any key is pressed.
FRAMES_OF_MOTION = 50


class PointerFloodPlayTest(unittest.TestCase):
    def play_with_moving_pointer(self, rate):
        with GameRun() as run:
            run.start()
            run.click(*MENU_START, until=play_shown())
            sweep = run.sweep_pointer(rate, 60)
            try:
                run.frames(FRAMES_OF_MOTION)
                before = run.screenshot(f"pointer_flood_{rate}_before.png")
                # Held until the ship has turned, then the ship stands where it turned to.
                run.key("d", until=[differs(SHIP, "start", 101)])
                run.wait_for(still(SHIP), what="the ship no longer turning")
                turned = run.screenshot(f"pointer_flood_{rate}_turned.png")
                self.assertGreater(differing_pixels(turned, before, SHIP), 100,
                                   "D held: the ship did not turn")

                frames = run.frames_to_background(HUD, lambda: run.key_down("Escape"),
                                                  or_gone=True)
                self.assertIsNotNone(frames, "Escape held: the game did not end")
                print(f"{rate} moves/s: quit frame {frames} frames after Escape")
                self.assertLessEqual(frames, QUIT_WITHIN_FRAMES)
                run.ended_cleanly(self)
                run.xdotool("keyup", "Escape")
            finally:
                sweep.terminate()
                sweep.wait()

    def test_125_moves_a_second(self):
        self.play_with_moving_pointer(125)

    def test_1000_moves_a_second(self):
        self.play_with_moving_pointer(1000)


if __name__ == "__main__":
    unittest.main()
