"""Runs the real skarnel binary under Xvfb in a fresh working directory.

The game reads one input event per frame at 50 frames per second, so every input helper here
leaves the game a few frames to take what it was sent.
"""

import atexit
import functools
import os
import select
import shutil
import subprocess
import tempfile
import threading
import time

BIN = os.environ.get("SKARNEL_BIN", "")
ASSETS = os.environ.get("SKARNEL_ASSETS", "")
XCLOSE = os.environ.get("SKARNEL_XCLOSE", "")
XSWEEP = os.environ.get("SKARNEL_XSWEEP", "")
XWAITIMAGE = os.environ.get("SKARNEL_XWAITIMAGE", "")
SHOTS = os.environ.get("SKARNEL_SHOTS", "")

# Where the main menu's buttons are (their rectangles start here; labels are 16 px high).
MENU_START = (330, 207)
MENU_QUIT = (330, 307)
MENU_TOP10 = (330, 407)
MENU_DIFFICULTY = (330, 507)
BACK_BUTTON = (60, 409)
DEATH_BUTTON = (60, 209)

NO_LEAK_BANNER = "* Debugmalloc: nincs memoriaszivargas a programban.\n"
LEAK_BANNER = "* MEMORIASZIVARGAS VAN A PROGRAMBAN!!!\n"


def end_process(process):
    """Asks a helper process to end, and kills it if it has not within ten seconds."""
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()


class Xvfb:
    """A private X server on a free display number."""

    def __init__(self, width=1000, height=600):
        read_end, write_end = os.pipe()
        # An X server resets when its last client leaves, and drops the connections it is
        # setting up meanwhile: a game starting just as an xdotool call ends would find no X
        # server and run without a window. Clients reach it through the abstract socket alone,
        # so it makes no /tmp/.X11-unix that would outlast it.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-nolisten", "unix", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def stop(self):
        end_process(self.process)


class WindowManager:
    """Openbox on a display: full screen needs a window manager, as a desktop has one."""

    def __init__(self, display):
        env = dict(os.environ, DISPLAY=display)
        # Openbox reads its fonts right after it has announced itself, and manages no window
        # till it is done: on a fresh install, whose font caches the one big apt run left
        # stale, that takes so long that the game's window stays unmapped. Bring the caches up
        # to date first (instant when they are).
        subprocess.run(["fc-cache"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Ready once it has announced itself on the root window.
        deadline = time.time() + 20
        while time.time() < deadline:
            found = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                   capture_output=True, text=True, timeout=30).stdout
            if "window id" in found:
                return
            time.sleep(0.1)
        self.stop()
        raise RuntimeError("openbox did not start")

    def stop(self):
        end_process(self.process)


class AudioTap:
    """What the game plays, read through SDL's disk driver from a named pipe.

    Every sound device of the game writes its unsigned 8-bit output into the pipe at the pace
    of a real device; the tap counts the bytes that are not silence (0x80) as they come."""

    SILENCE = 0x80

    def __init__(self, workdir):
        self.path = os.path.join(workdir, "played.fifo")
        os.mkfifo(self.path)
        # Opened first, so the game's devices open at once.
        self.fd = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
        self.samples = []  # (time, bytes read, bytes not silent)
        self.done = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def env(self):
        return {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": self.path}

    def _read(self):
        # Reads until told to stop, so no device of the game ever waits on a full pipe.
        while not self.done:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                continue
            if not data:
                time.sleep(0.01)  # no writer yet, or all gone
                continue
            loud = len(data) - data.count(self.SILENCE)
            self.samples.append((time.time(), len(data), loud))

    def loud_bytes(self, seconds):
        """Bytes of sound (not silence) played over the next `seconds`, and all bytes."""
        start = time.time()
        time.sleep(seconds)
        window = [s for s in self.samples if start <= s[0] < start + seconds]
        return sum(s[2] for s in window), sum(s[1] for s in window)

    def stop(self):
        self.done = True
        self.thread.join(timeout=5)
        os.close(self.fd)


class GameRun:
    """One run of the game: start it, drive it, read what it printed and how it ended."""

    def __init__(self, top_list=None, with_assets=True, env=None, display=True,
                 as_nobody=False, screen=(1000, 600), window_manager=False, audio_tap=False):
        # The game meets a read-only working directory; as root it runs as nobody for that.
        self.as_nobody = as_nobody
        self.workdir = tempfile.mkdtemp(prefix="skarnel-e2e-")
        if with_assets:
            shutil.copytree(ASSETS, os.path.join(self.workdir, "assets"))
        if top_list is not None:
            self.write_top_list(top_list)
        self.xvfb = Xvfb(*screen) if display else None
        self.window_manager = WindowManager(self.xvfb.display) if window_manager else None
        self.audio = AudioTap(self.workdir) if audio_tap else None
        self.extra_env = dict(self.audio.env()) if self.audio else {}
        self.extra_env.update(env or {})
        self.process = None
        self.window = None
        self.stdout = None
        self.stderr = None
        self.returncode = None

    # -- files -------------------------------------------------------------------------
    def path(self, name):
        return os.path.join(self.workdir, name)

    def write_top_list(self, text):
        with open(self.path("top_lista.txt"), "w", encoding="ascii", newline="") as f:
            f.write(text)

    def read_top_list(self):
        try:
            with open(self.path("top_lista.txt"), encoding="ascii", newline="") as f:
                return f.read()
        except FileNotFoundError:
            return None

    # -- the process -------------------------------------------------------------------
    def environment(self):
        env = dict(os.environ)
        # Tests must not depend on a sound card. SDL's disk driver opens a device for every
        # owner (the dummy driver opens only one) and here plays into /dev/null.
        env.setdefault("SDL_AUDIODRIVER", "disk")
        env.setdefault("SDL_DISKAUDIOFILE", "/dev/null")
        if self.xvfb:
            env["DISPLAY"] = self.xvfb.display
        env.update(self.extra_env)
        return env

    def start(self, wait_for_window=True, args=()):
        self._out = open(self.path(".stdout"), "wb")
        self._err = open(self.path(".stderr"), "wb")
        command = [BIN, *args]
        if self.as_nobody:
            if os.geteuid() == 0:
                # Root ignores file modes: the game runs as nobody instead, from a copy, as
                # nobody may not reach the build tree (under /root, say).
                game = self.path(".skarnel")
                shutil.copy(BIN, game)
                command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                           game, *args]
            os.chmod(self.workdir, 0o555)
        self.process = subprocess.Popen(command, cwd=self.workdir, env=self.environment(),
                                        stdout=self._out, stderr=self._err)
        if wait_for_window:
            self.find_window()
            # Xvfb puts the pointer at the centre, over the quit button; park it in a corner.
            self.xdotool("mousemove", "995", "595")
            # The start-up waits one second before the first frame.
            time.sleep(1.6)
            # On a busy machine the renderer can replace the window even after two looks
            # agreed; by now the start-up is past that.
            self.window = self.find_window()
        return self

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.environment(),
                                capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(args)}: {result.stderr}")
        return result.stdout.strip()

    def find_window(self, timeout=20):
        # SDL makes the window anew when the renderer needs another kind of window: the first
        # one found may be gone a moment later, so take the window once two looks agree.
        deadline = time.time() + timeout
        previous = None
        while time.time() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("the game ended before its window appeared")
            # Only a mapped window: under a busy window manager the first one can stay
            # unmapped for a while, and it takes no input.
            found = self.xdotool("search", "--onlyvisible", "--name", "^Skarnel$",
                                 check=False).splitlines()
            if found and found == previous:
                window = found[-1]
                self.xdotool("windowfocus", "--sync", window, check=False)
                return window
            previous = found
            time.sleep(0.1)
        raise RuntimeError("no window titled Skarnel appeared")

    def wait(self, timeout=30):
        try:
            self.returncode = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.returncode = self.process.wait()
            self._collect()
            raise
        self._collect()
        return self.returncode

    def _collect(self):
        self._out.close()
        self._err.close()
        with open(self.path(".stdout"), "rb") as f:
            self.stdout = f.read().decode("utf-8", errors="replace")
        with open(self.path(".stderr"), "rb") as f:
            self.stderr = f.read().decode("utf-8", errors="replace")

    def running(self):
        return self.process is not None and self.process.poll() is None

    def close(self):
        """Ends everything the run started and removes its working directory."""
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
            self._collect()
        if self.audio:
            self.audio.stop()
        if self.window_manager:
            self.window_manager.stop()
        if self.xvfb:
            self.xvfb.stop()
        os.chmod(self.workdir, 0o700)
        shutil.rmtree(self.workdir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # -- input -------------------------------------------------------------------------
    def frames(self, count):
        time.sleep(count * 0.02 + 0.05)

    def key(self, name, hold=0.25):
        # The game reads held keys once a frame: a tap shorter than a frame can come and go
        # unseen.
        self.xdotool("keydown", name)
        time.sleep(hold)
        self.xdotool("keyup", name)
        self.frames(4)

    def type_text(self, text):
        for ch in text:
            self.key(ch)

    def key_down(self, name):
        self.xdotool("keydown", name)

    def key_up(self, name):
        self.xdotool("keyup", name)
        self.frames(3)

    def hold(self, names, seconds):
        for name in names:
            self.key_down(name)
        time.sleep(seconds)
        for name in names:
            self.key_up(name)

    def move(self, x, y):
        self.xdotool("mousemove", "--window", self.window, str(x), str(y))
        self.frames(4)

    def click(self, x, y):
        self.move(x, y)
        self.xdotool("mousedown", "1")
        self.frames(4)
        self.xdotool("mouseup", "1")
        self.frames(4)

    def sweep_pointer(self, rate, seconds, centre=(800, 450), radius=100):
        """Moves the pointer round a circle `rate` times a second through XTest, as a mouse in
        use does, in the background. Returns the process; its output says how many moves it
        made in how many seconds."""
        return subprocess.Popen([XSWEEP, str(rate), str(seconds), str(centre[0]), str(centre[1]),
                                 str(radius)], env=self.environment(), stdout=subprocess.PIPE,
                                text=True)

    def wait_for_background(self, region, timeout=5):
        """Seconds until a WxH+X+Y region shows nothing but the background, polled every few
        milliseconds; None when it did not within the time-out."""
        width, height, x, y = split_region(region)
        result = subprocess.run([XWAITIMAGE, str(width), str(height), str(x), str(y),
                                 background_rgb(region, self.workdir), str(timeout)],
                                env=self.environment(), capture_output=True, text=True,
                                timeout=timeout + 30)
        return float(result.stdout) if result.returncode == 0 else None

    def request_close(self):
        subprocess.run([XCLOSE, self.window], env=self.environment(), check=True, timeout=30)

    # -- looking -----------------------------------------------------------------------
    def screenshot(self, name, keep=True):
        """Saves the screen as PNG and returns the path: kept ones in the build's e2e-shots
        folder, passing ones in this process's scratch folder (the game's own folder may be
        read-only)."""
        folder = SHOTS if keep and SHOTS else scratch_folder()
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, name)
        subprocess.run(["import", "-window", "root", target], env=self.environment(),
                       check=True, timeout=60)
        return target

    def window_geometry_on_screen(self):
        """(x, y, width, height) of the window on the screen."""
        text = self.xdotool("getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
        return (int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))

    def window_geometry(self):
        text = self.xdotool("getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def window_name(self):
        return self.xdotool("getwindowname", self.window)

    def size_hints(self):
        result = subprocess.run(["xprop", "-id", self.window, "WM_NORMAL_HINTS"],
                                env=self.environment(), capture_output=True, text=True,
                                timeout=30)
        return result.stdout


def pixel_colours(png_path, points):
    """The (r, g, b) of each point of a screenshot, read with ImageMagick."""
    colours = []
    for x, y in points:
        out = subprocess.run(["convert", png_path, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"],
                             capture_output=True, text=True, check=True, timeout=60).stdout
        colours.append(parse_colour(out))
    return colours


def parse_colour(text):
    text = text.strip()
    inside = text[text.index("(") + 1:text.index(")")]
    parts = [p.strip() for p in inside.split(",")][:3]
    values = []
    for p in parts:
        if p.endswith("%"):
            values.append(round(float(p[:-1]) * 255 / 100))
        else:
            values.append(int(float(p)))
    if text.startswith("gray") or text.startswith("grey"):
        values = [values[0]] * 3
    return tuple(values)


def colour_count(png_path, region=None):
    """Number of distinct colours in the screenshot (or a WxH+X+Y region of it)."""
    args = ["convert", png_path]
    if region:
        args += ["-crop", region, "+repage"]
    args += ["-format", "%k", "info:"]
    return int(subprocess.run(args, capture_output=True, text=True, check=True,
                              timeout=60).stdout.strip())


def mean_brightness(png_path, region):
    out = subprocess.run(["convert", png_path, "-crop", region, "+repage", "-colorspace", "gray",
                          "-format", "%[fx:mean]", "info:"],
                         capture_output=True, text=True, check=True, timeout=60).stdout
    return float(out.strip())


def differing_pixels(png_path, reference_path, region):
    """How many pixels of a WxH+X+Y region differ between two images."""
    result = subprocess.run(
        ["compare", "-metric", "AE", "-fuzz", "3%",
         f"{png_path}[{region}]", f"{reference_path}[{region}]", "null:"],
        capture_output=True, text=True, timeout=60)
    # compare prints the metric on standard error and exits 1 when the images differ.
    return int(float(result.stderr.strip().split()[0]))


@functools.lru_cache(maxsize=None)
def scratch_folder():
    """A folder for this process's passing files, removed when the process ends."""
    folder = tempfile.mkdtemp(prefix="skarnel-e2e-scratch-")
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    return folder


@functools.lru_cache(maxsize=None)
def background_png():
    """The background image as the game shows it (its top-left 1000 x 600), as PNG."""
    target = os.path.join(scratch_folder(), "background.png")
    subprocess.run(["convert", os.path.join(ASSETS, "bg.bmp"), "-crop", "1000x600+0+0",
                    "+repage", "-alpha", "off", target], check=True, timeout=60)
    return target


def split_region(region):
    """(width, height, x, y) of a WxH+X+Y region."""
    size, x, y = region.split("+")
    width, height = size.split("x")
    return int(width), int(height), int(x), int(y)


def background_rgb(region, folder):
    """A WxH+X+Y region of the background as the game shows it, as raw RGB bytes in a file in
    the folder."""
    target = os.path.join(folder, f"background-{region.replace('+', '_')}.rgb")
    subprocess.run(["convert", os.path.join(ASSETS, "bg.bmp"), "-crop", region, "+repage",
                    "-alpha", "off", "-depth", "8", f"rgb:{target}"], check=True, timeout=60)
    return target
