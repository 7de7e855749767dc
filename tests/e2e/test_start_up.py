"""The game starts wherever there is a display, whatever OpenGL there is: each set-up reaches
the menu within 3 s of the start, drawn by SDL's software renderer where no real driver draws,
with the reason said in one line, and ends with exit status 0 and no leak. A GL library the
start-up probe could not load is never loaded by the game itself."""

import glob
import os
import signal
import time
import unittest

import harness
from harness import (MENU_ICON_SIDE, TITLE, GameRun, background_png, differing_pixels,
                     mean_brightness, menu_drawn, poll_until, scratch_folder)
from installed import add_cases

# The bound from the start of the process to the menu on the screen.
MENU_WITHIN = 3.0
SOFTWARE_LINE = ("Nincs grafikus gyorsítás ({}): a játék az SDL szoftveres megjelenítőjével "
                 "rajzol.\n")
# The probe is given a second; llvmpipe's start costs it a tenth of that, but on a machine busy
# enough it can take longer, and the game then draws in software for that reason instead.
PROBE_TOO_SLOW = "az OpenGL-próba 1000 ms alatt nem válaszolt"
# What a game process that loaded an OpenGL library maps: glvnd's and Mesa's libraries.
GL_LIBRARY_WORDS = ("libGL", "libEGL", "libGLX", "_dri.so", "broken_gl")


def empty_folder():
    folder = os.path.join(scratch_folder(), "no-gl-drivers")
    os.makedirs(folder, exist_ok=True)
    return folder


class SetUp:
    def __init__(self, reason, env=None, xvfb_args=(), busy_reason=None):
        self.reason = reason  # the reason the software line gives
        self.busy_reason = busy_reason  # the one it gives when the probe was too slow
        self.env = env or (lambda: {})
        self.xvfb_args = xvfb_args


SET_UPS = {
    # Xvfb offers OpenGL on llvmpipe, Mesa's software rasteriser.
    "llvmpipe_as_today": SetUp("llvmpipe (LLVM", busy_reason=PROBE_TOO_SLOW),
    # Some remote desktops: an X server without GLX.
    "x_server_without_glx": SetUp("nincs gyorsított megjelenítő: GLX is not supported",
                                  xvfb_args=("-extension", "GLX")),
    # A minimal system has no OpenGL library at all.
    "no_opengl_library": SetUp(
        "nincs gyorsított megjelenítő: Failed loading /nonexistent/libGL.so.1",
        env=lambda: {"SDL_OPENGL_LIBRARY": "/nonexistent/libGL.so.1"}),
    # Mesa finds no driver and makes an indirect context, which the X server refuses: Xlib's
    # handler of that X error ends the process.
    "no_mesa_drivers": SetUp("az OpenGL-próba válasz nélkül kilépett, kód: 1",
                             env=lambda: {"LIBGL_DRIVERS_PATH": empty_folder()}),
    "gl_library_that_hangs": SetUp(
        PROBE_TOO_SLOW,
        env=lambda: {"SDL_OPENGL_LIBRARY": os.environ["SKARNEL_GL_HANGS"]}),
    "gl_library_that_crashes": SetUp(
        "az OpenGL-próba összeomlott: Segmentation fault",
        env=lambda: {"SDL_OPENGL_LIBRARY": os.environ["SKARNEL_GL_CRASHES"]}),
}


def mapped_gl_libraries(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return sorted({line.split()[-1] for line in maps
                       if any(word in line for word in GL_LIBRARY_WORDS)})


class StartUpTest(unittest.TestCase):
    def assert_software_said(self, run, reason, busy_reason=None):
        lines = [line for line in run.stdout.splitlines(keepends=True)
                 if line.startswith("Nincs grafikus gyorsítás")]
        self.assertEqual(len(lines), 1, run.stdout)
        start, end = SOFTWARE_LINE.split("{}")
        reasons = (reason,) if busy_reason is None else (reason, busy_reason)
        self.assertTrue(lines[0].startswith(tuple(start + r for r in reasons)), lines[0])
        self.assertTrue(lines[0].endswith(end), lines[0])

    def run_set_up(self, name, set_up):
        with GameRun(env=set_up.env(), xvfb_args=set_up.xvfb_args) as run:
            run.start(wait_for_window=False)
            # Watched from the start, on any window: the menu is seen on the first frame
            # that shows it.
            watch = run.watch(*menu_drawn(), what="the menu", window="root")
            watch.wait()
            after = watch.seen_at - run.started_at
            print(f"{name}: the menu {after:.2f} s after the start")
            self.assertLessEqual(after, MENU_WITHIN,
                                 f"the menu showed {after:.2f} s after the start")
            shot = run.screenshot(f"start_up_{name}.png")
            self.assertGreater(mean_brightness(shot, harness.WHOLE), 0.02, "a black window")
            self.assertGreater(differing_pixels(shot, background_png(), TITLE), 500)
            self.assertEqual(mapped_gl_libraries(run.process.pid), [])
            run.window = run.find_window()
            run.quit_cleanly(self)
            self.assert_software_said(run, set_up.reason, set_up.busy_reason)

    def test_dummy_driver_asked_for(self):
        # No display at all: the frames are saved as pictures in the working folder.
        env = {"SDL_VIDEODRIVER": "dummy", "SDL_VIDEO_DUMMY_SAVE_FRAMES": "1"}
        with GameRun(env=env, display=False) as run:
            run.start(wait_for_window=False)

            def frames():
                return sorted(glob.glob(run.path("SDL_window*.bmp")))

            # The start-up second shows the background alone; the menu follows it. A frame is
            # whole once the next one is begun.
            looked_at = set()

            def menu_frame():
                # The newest whole frame: the menu, once up, stays.
                whole = frames()[-2:-1]
                if not whole or whole[0] in looked_at:
                    return None
                looked_at.add(whole[0])
                return whole[0] if differing_pixels(whole[0], background_png(), TITLE) > 500 else None

            shown = []
            poll_until(lambda: shown.append(menu_frame()) or shown[-1] is not None
                       or not run.running(), harness.STEP_TIMEOUT, "a frame of the menu saved")
            seen = time.monotonic()
            if not run.running():
                self.fail(f"the game ended first: {run.how_it_ended()}")
            run.process.send_signal(signal.SIGTERM)
            run.ended_cleanly(self)
            after = seen - run.started_at
            print(f"dummy driver: the menu {after:.2f} s after the start")
            self.assertLessEqual(after, MENU_WITHIN, f"the menu after {after:.2f} s")
            first = shown[-1]
            self.assertGreater(differing_pixels(first, background_png(), MENU_ICON_SIDE), 2000,
                               "the menu's icon drawn with the title")
            self.assertLess(differing_pixels(frames()[0], background_png(), TITLE), 500,
                            "the start-up second shows the background")
            if harness.SHOTS:
                os.makedirs(harness.SHOTS, exist_ok=True)
                harness.image_magick(["convert", first, os.path.join(
                    harness.SHOTS, "start_up_dummy_driver.png")], check=True, timeout=60)
            self.assert_software_said(run, "SDL videómeghajtó: dummy")


add_cases(StartUpTest, SET_UPS, StartUpTest.run_set_up)

if __name__ == "__main__":
    unittest.main()
