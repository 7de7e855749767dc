"""xwaitscreen judges all its conditions on one moment of the screen: a screen that changes
under a watch as fast as the X server takes new pictures passes only for a picture it showed.

xflip shows the pictures of a case one after another on a window over the whole screen, as a
game presents its frames: each put whole in one request (as through shared memory) or in bands
of rows from the top down (as without it). A watch for the drawn menu that read its regions at
different moments passed for the menu on the start-up's first frames: the title's and the
icon's regions read while the window was not drawn yet (black), the sky's after the frame."""

import os
import subprocess
import unittest

import harness
from harness import MENU_ICON_SIDE, TITLE, Xvfb, background, end_process, menu_drawn
from installed import add_cases

XFLIP = os.environ.get("SKARNEL_XFLIP", "")
# Pictures shown in a case, by how they are put: enough that a watch reading its regions at
# different moments took the start-up's sky for the menu in every run of forty, on busy cores.
PICTURES_SHOWN = {"copy": 3000, "put": 600}


def picture(name):
    """A whole-screen RGB file: "black" (a window not drawn yet, the bare root), "sky" (the
    start-up second's frame) or "menu" (the sky with the title and the icon drawn on it)."""
    if name == "sky":
        return background()
    path = os.path.join(harness.scratch_folder(), f"{name}.rgb")
    if not os.path.exists(path):
        if name == "black":
            with open(path, "wb") as f:
                f.write(bytes(3 * 1000 * 600))
        else:
            drawn = [f"rectangle {x},{y} {x + w - 1},{y + h - 1}"
                     for w, h, x, y in map(harness.split_region, (TITLE, MENU_ICON_SIDE))]
            harness.image_magick(["convert", "-size", "1000x600", "-depth", "8",
                                  f"rgb:{background()}", "-fill", "white",
                                  *[a for d in drawn for a in ("-draw", d)],
                                  "-depth", "8", f"rgb:{path}"], check=True, timeout=60)
    return path


class Case:
    def __init__(self, how, pictures, seen):
        self.how = how  # "copy": each picture put whole; "put": in bands of rows
        self.pictures = pictures  # shown in turn, the last one last
        self.seen = seen  # whether the drawn menu is to be seen while they are shown


CASES = {
    # The start-up: the window before its first frame, then the frame (again and again).
    "undrawn_window_then_sky": Case("copy", ["black", "sky"], seen=False),
    "undrawn_window_then_sky_in_bands": Case("put", ["black", "sky"], seen=False),
    # The menu among them, and not the last one shown: the watch looks while they change.
    "menu_among_them": Case("copy", ["menu", "black", "sky"], seen=True),
    "menu_among_them_in_bands": Case("put", ["menu", "black", "sky"], seen=True),
}


class XwaitscreenTest(unittest.TestCase):
    def run_case(self, name, case):
        xvfb = Xvfb()
        self.addCleanup(xvfb.stop)
        env = dict(os.environ, DISPLAY=xvfb.display)
        files = [picture(p) for p in case.pictures]
        watch = subprocess.Popen(
            [harness.XWAITSCREEN, "root", str(harness.STEP_TIMEOUT * 10),
             *[w for c in menu_drawn() for w in c]],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(end_process, watch)
        self.assertEqual(watch.stdout.readline().strip(), "ready")
        # A whole number of rounds: the last picture is the last shown.
        shown = PICTURES_SHOWN[case.how] - PICTURES_SHOWN[case.how] % len(files)
        flip = subprocess.run([XFLIP, str(shown), case.how, *files], env=env,
                              capture_output=True, text=True, timeout=harness.STEP_TIMEOUT * 4)
        self.assertEqual(flip.returncode, 0, flip.stderr)
        self.assertEqual(flip.stdout, "showing\n")
        # What the watch saw while the pictures changed: it exits 0 on seeing the menu, and is
        # ended by the signal otherwise (the window gone, the screen is the bare root now).
        end_process(watch)
        out, error = watch.communicate()
        seen = watch.returncode == 0
        self.assertEqual(seen, case.seen,
                         f"{name}: the menu {'seen' if seen else 'not seen'} ({out} {error})")


add_cases(XwaitscreenTest, CASES, XwaitscreenTest.run_case)

if __name__ == "__main__":
    unittest.main()
