"""Runs the real skarnel binary under Xvfb in a fresh working directory.

Every step waits for what the game shows, with a deadline: a window, regions of the screen
(checked by xwaitscreen each time the game presents a frame, all on one moment of the screen),
a line of its output, the sound it plays, its exit. Nothing waits a fixed time, so a busy
machine only makes a case slower.
"""

import atexit
import functools
import os
import pty
import select
import shutil
import subprocess
import tempfile
import threading
import time
import tty

BIN = os.environ.get("SKARNEL_BIN", "")
ASSETS = os.environ.get("SKARNEL_ASSETS", "")
XCLOSE = os.environ.get("SKARNEL_XCLOSE", "")
XSWEEP = os.environ.get("SKARNEL_XSWEEP", "")
XWAITSCREEN = os.environ.get("SKARNEL_XWAITSCREEN", "")
SHOTS = os.environ.get("SKARNEL_SHOTS", "")

# The cases use only their own X servers, and no session bus: not the desktop of the terminal
# they were started from. ("disabled:" is no transport at all, so libdbus gives up at once and
# starts no bus of its own on a case's X server either.)
os.environ.pop("DISPLAY", None)
os.environ.pop("WAYLAND_DISPLAY", None)
os.environ["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"

# Where the main menu's buttons are (their rectangles start here; labels are 16 px high).
MENU_START = (330, 207)
MENU_QUIT = (330, 307)
MENU_TOP10 = (330, 407)
MENU_DIFFICULTY = (330, 507)
BACK_BUTTON = (60, 409)
DEATH_BUTTON = (60, 209)

NO_LEAK_BANNER = "* Debugmalloc: nincs memoriaszivargas a programban.\n"
LEAK_BANNER = "* MEMORIASZIVARGAS VAN A PROGRAMBAN!!!\n"

# Regions (WxH+X+Y) of the 1000 x 600 picture.
WHOLE = "1000x600+0+0"
TITLE = "256x37+200+100"
HUD = "300x16+4+4"
MENU_ICON_SIDE = "100x200+550+200"  # the right half of the menu's turning icon
BACK_LABEL = "96x16+32+400"
DEATH_BUTTON_LABEL = "288x16+32+200"
DIFFICULTY_LABEL = "320x16+300+500"
NAME_FIELD = "192x11+400+110"  # the typed letters above the blinking caret at their foot
FIRST_CARET = "10x2+403+124"  # the caret under an empty name
SKY_ONLY = "200x60+760+20"  # nothing but the sky is drawn there on the menu
SKY_BELOW = "200x60+760+520"  # and there, at the foot of the window

# The files that make an assets/ folder the game's (REQUIRED_ASSETS in the game).
GAME_OWN_ASSETS = ("font_atlas.bmp", "urhajo.bmp")

# How long a step may take on a busy machine before it counts as not happening.
STEP_TIMEOUT = 30
# The game reads held keys once a frame: this many presented frames have surely seen a key
# or a click whose effect cannot be seen.
FRAMES_TO_TAKE_INPUT = 3


def end_process(process):
    """Asks a helper process to end, and kills it if it has not within ten seconds."""
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()


# -- what to wait for on the screen (the conditions of xwaitscreen) ------------------------
def differs(region, reference, count):
    """At least `count` pixels of the region differ from the reference: a whole-screen RGB
    file such as background(), or "start", the region as the wait began."""
    return ("differs", region, reference, str(count))


def same(region, reference, count=0):
    """At most `count` pixels of the region differ from the reference."""
    return ("same", region, reference, str(count))


def white(region, count):
    """At least `count` pixels of the region are white (as a hovered button's highlight)."""
    return ("white", region, str(count))


def still(region, count=3):
    """The region kept its pixels over `count` presented frames in a row."""
    return ("still", region, str(count))


def frames(count):
    """At least `count` frames were presented."""
    return ("frames", str(count))


def gone():
    """The game's window is no longer shown (unmapped or destroyed)."""
    return ("gone",)


def box(x, y, size):
    """A size x size region centred on a point."""
    return f"{size}x{size}+{x - size // 2}+{y - size // 2}"


def menu_shown():
    # The title alone would not do: the death screen draws its name prompt there too.
    return [differs(TITLE, background(), 500), differs(MENU_ICON_SIDE, background(), 2000)]


def menu_drawn():
    """The menu on a window that has been drawn. A window not drawn yet shows the bare root,
    black, which differs from the sky where the title and the icon do: so the sky must show
    where only the sky is, at the top and at the foot, as a frame put without shared memory
    comes in bands of rows from the top down, and one half put has the sky at its top alone
    (test_xwaitscreen)."""
    return [*menu_shown(), same(SKY_ONLY, background(), 50), same(SKY_BELOW, background(), 50)]


def top_list_shown():
    # The menu's icon is gone and the back button is drawn.
    return [same(MENU_ICON_SIDE, background(), 50), differs(BACK_LABEL, background(), 40)]


def play_shown():
    return [differs(HUD, background(), 100)]


def death_screen_shown():
    """Its button is drawn and the HUD is not."""
    return [differs(DEATH_BUTTON_LABEL, background(), 100), same(HUD, background(), 20)]


class Xvfb:
    """A private X server on a free display number."""

    def __init__(self, width=1000, height=600, args=()):
        read_end, write_end = os.pipe()
        # An X server resets when its last client leaves, and drops the connections it is
        # setting up meanwhile: a game starting just as an xdotool call ends would find no X
        # server and run without a window. Clients reach it through the abstract socket alone,
        # so it makes no /tmp/.X11-unix that would outlast it.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-nolisten", "unix", "-noreset", *args],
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


def poll_until(predicate, timeout, what):
    """Asks `predicate` every 20 ms until it says yes; raises AssertionError at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        if predicate():
            return
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} (not within {timeout} s)")
        time.sleep(0.02)


class WindowManager:
    """Openbox on a display: full screen needs a window manager, as a desktop has one."""

    def __init__(self, display, log_path):
        env = dict(os.environ, DISPLAY=display)
        # Openbox reads its fonts right after it has announced itself, and manages no window
        # till it is done: on a fresh install, whose font caches the one big apt run left
        # stale, that takes so long that the game's window stays unmapped. Bring the caches up
        # to date first (instant when they are).
        subprocess.run(["fc-cache"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        self.log_path = log_path
        with open(log_path, "wb") as log:
            self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=log,
                                            stderr=log)

        def announced():
            found = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                   capture_output=True, text=True, timeout=30).stdout
            return "window id" in found

        try:
            poll_until(announced, 60, "openbox did not announce itself on the root window")
        except AssertionError:
            self.stop()
            raise

    def stop(self):
        end_process(self.process)


class AudioTap:
    """What the game plays, read through SDL's disk driver from a named pipe.

    Every sound device of the game writes its unsigned 8-bit output into the pipe at the pace
    of a real device; the tap counts the bytes, and those that are not silence (0x80), as they
    come. Waits are counted in bytes played, so a slow machine plays the same stretch."""

    SILENCE = 0x80

    def __init__(self, workdir):
        self.path = os.path.join(workdir, "played.fifo")
        os.mkfifo(self.path)
        # Opened first, so the game's devices open at once.
        self.fd = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
        self.played = 0  # bytes read so far
        self.loud = 0  # of them, bytes that are not silence
        self.loud_until = 0  # the count of bytes read up to the last loud one
        self.changed = threading.Condition()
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
                time.sleep(0.01)  # no writer yet, or all gone: select would not wait
                continue
            with self.changed:
                last = len(data)
                while last > 0 and data[last - 1] == self.SILENCE:
                    last -= 1
                if last > 0:
                    self.loud_until = self.played + last
                self.loud += len(data) - data.count(self.SILENCE)
                self.played += len(data)
                self.changed.notify_all()

    def _wait(self, predicate, timeout):
        with self.changed:
            return self.changed.wait_for(predicate, timeout)

    def heard(self, timeout=STEP_TIMEOUT):
        """Whether a sound (not silence) comes within the time-out."""
        since = self.loud
        return self._wait(lambda: self.loud > since, timeout)

    def quiet(self, stretch, timeout=STEP_TIMEOUT):
        """Whether the devices play `stretch` bytes of silence in a row within the time-out."""
        return self._wait(lambda: self.played - self.loud_until >= stretch, timeout)

    def loud_bytes(self, stretch, timeout=STEP_TIMEOUT):
        """Bytes of sound (not silence) among about the next `stretch` bytes played, and how
        many were played (fewer than `stretch` when the devices stopped)."""
        with self.changed:
            played, loud = self.played, self.loud
        self._wait(lambda: self.played - played >= stretch, timeout)
        with self.changed:
            return self.loud - loud, self.played - played

    def stop(self):
        self.done = True
        self.thread.join(timeout=5)
        os.close(self.fd)


class Watch:
    """An xwaitscreen run that has taken its first look: what comes after it is seen."""

    def __init__(self, run, conditions, timeout, what, window, any_of=False):
        self.run = run
        shown = (" or " if any_of else " and ").join(" ".join(c) for c in conditions)
        self.what = f"{what} ({shown})" if what else shown
        self.timeout = timeout
        self.process = subprocess.Popen(
            [XWAITSCREEN, window, str(timeout), *(["any"] if any_of else []),
             *[w for c in conditions for w in c]],
            env=run.environment(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            error = self.process.communicate(timeout=30)[1]
            raise RuntimeError(f"xwaitscreen did not start: {error}")
        self.seen_at = None  # time.monotonic() of the look that saw it
        self.frames_seen = None  # frames presented from the first look to the one that saw it

    def wait(self, game_may_end=False):
        """Returns True once the screen shows it. Raises AssertionError when it does not within
        the time-out, or when the game ends first (unless it may: then returns False)."""
        deadline = time.monotonic() + self.timeout + 30
        ended_at = None
        while True:
            try:
                self.process.wait(timeout=0.05)
                break
            except subprocess.TimeoutExpired:
                pass
            now = time.monotonic()
            if ended_at is None and not self.run.running():
                ended_at = now
            # A game that has just ended may have shown it on its last frame: the look at
            # that frame gets a second to say so, unless the end is welcome anyway.
            grace = 0 if game_may_end else 1
            if (ended_at is not None and now > ended_at + grace) or now > deadline:
                end_process(self.process)
                break
        # What is left of its output (readline may have read it ahead of communicate).
        out, error = self.process.stdout.read(), self.process.stderr.read()
        self.process.stdout.close()
        self.process.stderr.close()
        if self.process.returncode == 0:
            self.seen_at = float(out.split()[1])
            self.frames_seen = int(out.split()[2])
            return True
        if not self.run.running():
            if game_may_end:
                return False
            raise AssertionError(f"the game ended while waiting for: {self.what}; "
                                 f"{self.run.how_it_ended()}")
        raise AssertionError(f"not shown within {self.timeout} s: {self.what} {error}")


class GameRun:
    """One run of the game: start it, drive it, read what it printed and how it ended."""

    def __init__(self, top_list=None, with_assets=True, env=None, display=True,
                 as_nobody=False, screen=(1000, 600), window_manager=False, audio_tap=False,
                 xvfb_args=()):
        # The game meets a read-only working directory; as root it runs as nobody for that.
        self.as_nobody = as_nobody
        self.with_assets = with_assets
        self.screen = screen
        self.workdir = tempfile.mkdtemp(prefix="skarnel-e2e-")
        # The run's own settings folder, never the player's: the game makes its file there.
        self.config_home = tempfile.mkdtemp(prefix="skarnel-e2e-config-")
        os.chmod(self.config_home, 0o777)  # for a game run as nobody
        # What SDL's disk driver plays, in a file of the run's own beside the working folder
        # (which a case lists or makes read-only); a run as nobody writes it too.
        played, self.played = tempfile.mkstemp(prefix="skarnel-e2e-played-", suffix=".raw")
        os.close(played)
        os.chmod(self.played, 0o666)
        if with_assets:
            shutil.copytree(ASSETS, os.path.join(self.workdir, "assets"))
        if top_list is not None:
            self.write_top_list(top_list)
        self.xvfb = Xvfb(*screen, args=xvfb_args) if display else None
        self.window_manager = (WindowManager(self.xvfb.display, self.path(".openbox.log"))
                               if window_manager else None)
        self.audio = AudioTap(self.workdir) if audio_tap else None
        self.extra_env = dict(self.audio.env()) if self.audio else {}
        self.extra_env.update(env or {})
        self.process = None
        self.started_at = None  # time.monotonic() just before the game was started
        self.window = None
        self.stdout = None
        self.stderr = None
        self.returncode = None
        self._printed = bytearray()
        self._printed_changed = threading.Condition()

    # -- files -------------------------------------------------------------------------
    def path(self, name):
        return os.path.join(self.workdir, name)

    def make_unreadable_assets(self):
        """An assets/ folder the game takes for its own, in which no file can be read: the
        files that make it the game's are there, empty, and nothing else."""
        os.mkdir(self.path("assets"))
        for name in GAME_OWN_ASSETS:
            open(self.path(os.path.join("assets", name)), "w").close()

    def write_top_list(self, text):
        with open(self.path("top_lista.txt"), "w", encoding="ascii", newline="") as f:
            f.write(text)

    def settings_path(self):
        """The settings file the game keeps, in the folder XDG_CONFIG_HOME names."""
        return os.path.join(self.environment()["XDG_CONFIG_HOME"], "skarnel", "settings")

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
        # owner (the dummy driver opens only one) and here plays into the run's own file:
        # SDL 2.32 opens only a regular file or a pipe there, never /dev/null.
        env.setdefault("SDL_AUDIODRIVER", "disk")
        env.setdefault("SDL_DISKAUDIOFILE", self.played)
        # Many games share a few cores here: llvmpipe's helper threads only add hand-offs to
        # a 1000 x 600 picture, which one thread draws with less work in all.
        env.setdefault("LP_NUM_THREADS", "0")
        if self.xvfb:
            env["DISPLAY"] = self.xvfb.display
        env["XDG_CONFIG_HOME"] = self.config_home
        env.update(self.extra_env)
        return env

    def start(self, wait_for_window=True, args=(), output="terminal", new_session=False):
        """Starts the game. Its standard output is a terminal (`output`="terminal"), a pipe that
        nobody reads ("closed pipe", as `skarnel | true` has it) or closed ("closed"); with
        `new_session` it leads a session of its own, which everything it starts is in."""
        # Standard output is a terminal, so the game writes each line as it prints it and a
        # case can wait for one; raw, so the text arrives as printed.
        reader, writer = pty.openpty()
        tty.setraw(writer)
        game_output, before_exec = writer, None
        if output == "closed pipe":
            pipe_reader, game_output = os.pipe()
            os.close(pipe_reader)
        elif output == "closed":
            game_output, before_exec = subprocess.DEVNULL, lambda: os.close(1)
        # What it printed is also left in the working folder, as it always was.
        open(self.path(".stdout"), "wb").close()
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
        env = self.environment()
        self.started_at = time.monotonic()
        self.process = subprocess.Popen(command, cwd=self.workdir, env=env,
                                        stdin=subprocess.DEVNULL, stdout=game_output,
                                        stderr=self._err, preexec_fn=before_exec,
                                        start_new_session=new_session)
        os.close(writer)
        if isinstance(game_output, int) and game_output not in (writer, subprocess.DEVNULL):
            os.close(game_output)
        self._reader = threading.Thread(target=self._read_output, args=(reader,), daemon=True)
        self._reader.start()
        if wait_for_window:
            self.window = self.find_window()
            # Xvfb puts the pointer at the centre, over the quit button; park it in a corner.
            self.xdotool("mousemove", "995", "595")
            self._wait_for_first_frames()
        return self

    def _wait_for_first_frames(self):
        """The window's first frames: the start-up second's background (drawn again on an
        expose), so a case that looks at the menu waits for menu_drawn(). On a busy machine
        the renderer can still replace the window found: then the new one is waited for."""
        for _ in range(3):
            try:
                self.wait_for(frames(2), what="the first frames", timeout=10)
                return
            except AssertionError:
                found = self.find_window()
                if found == self.window:
                    raise
                self.window = found
        raise AssertionError("the game's window kept being replaced")

    def _read_output(self, reader):
        while True:
            try:
                data = os.read(reader, 65536)
            except OSError:  # EIO: the game and all it started have closed the terminal
                data = b""
            with self._printed_changed:
                self._printed += data
                self._printed_changed.notify_all()
            if not data:
                break
        os.close(reader)

    def printed(self):
        """What the game has printed on standard output so far."""
        with self._printed_changed:
            return self._printed.decode("utf-8", errors="replace")

    def wait_for_output(self, text, count=1, timeout=STEP_TIMEOUT):
        """Waits until the game has printed `text` `count` times."""
        wanted = text.encode("utf-8")
        with self._printed_changed:
            if not self._printed_changed.wait_for(
                    lambda: self._printed.count(wanted) >= count, timeout):
                raise AssertionError(f"{text!r} was not printed {count} times within "
                                     f"{timeout} s")

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.environment(),
                                capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(args)}: {result.stderr}")
        return result.stdout.strip()

    def find_window(self, timeout=60):
        # SDL makes the window anew when the renderer needs another kind of window: the first
        # one found may be gone a moment later, so take the window once two looks agree.
        started = time.monotonic()
        deadline = started + timeout
        previous = None
        asked_again = started
        while time.monotonic() < deadline:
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
            if self.window_manager and time.monotonic() > asked_again + 5:
                self._map_unmanaged_windows()
                asked_again = time.monotonic()
            time.sleep(0.1)
        raise RuntimeError(f"no window titled Skarnel appeared; {self._windows_and_manager()}")

    def _map_unmanaged_windows(self):
        """Asks again to map a game window that the window manager left unmanaged: now and
        then a map request made while openbox is starting is never answered, and the window
        stays unmapped with openbox idle."""
        for window in self.xdotool("search", "--name", "^Skarnel$", check=False).split():
            state = subprocess.run(["xprop", "-id", window, "WM_STATE"], env=self.environment(),
                                   capture_output=True, text=True, timeout=30).stdout
            if "not found" in state:
                print(f"window {window} unmanaged after 5 s: asked to map it again")
                self.xdotool("windowmap", window, check=False)

    def _windows_and_manager(self):
        """What there is instead, for the message."""
        unmapped = self.xdotool("search", "--name", "^Skarnel$", check=False).split()
        states = [subprocess.run(["xprop", "-id", window, "WM_STATE", "_NET_WM_STATE"],
                                 env=self.environment(), capture_output=True, text=True,
                                 timeout=30).stdout for window in unmapped]
        text = f"unmapped windows: {unmapped} {states}"
        if self.window_manager:
            manager = self.window_manager.process
            if manager.poll() is None:
                with open(f"/proc/{manager.pid}/stat") as stat:
                    text += f"; openbox's CPU ticks: {stat.read().split()[13:15]}"
            else:
                text += "; openbox has ended"
            with open(self.window_manager.log_path, errors="replace") as log:
                text += f", its output: {log.read()!r}"
        return text

    def wait(self, timeout=60):
        """Waits for the game to end; returns its exit status."""
        try:
            self.returncode = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.returncode = self.process.wait()
            self._collect()
            raise AssertionError(f"the game did not end within {timeout} s; "
                                 f"{self.how_it_ended()}") from None
        self._collect()
        return self.returncode

    def _collect(self):
        self._reader.join(timeout=30)
        self.stdout = self.printed()
        with open(self.path(".stdout"), "w", encoding="utf-8") as f:
            f.write(self.stdout)
        self._err.close()
        with open(self.path(".stderr"), "rb") as f:
            self.stderr = f.read().decode("utf-8", errors="replace")

    def how_it_ended(self):
        """Its exit status and the ends of what it printed, for a message."""
        if self.stdout is None:
            self.wait()
        return (f"exit status {self.returncode}, printed {self.stdout[-300:]!r} and "
                f"{self.stderr[-300:]!r}")

    def running(self):
        return self.process is not None and self.process.poll() is None

    def ended_cleanly(self, test):
        """Waits for the game to end, and asserts that it ended well: exit status 0 and the
        allocation checker's report of no leak."""
        test.assertEqual(self.wait(), 0)
        test.assertIn(NO_LEAK_BANNER, self.stderr)

    def quit_cleanly(self, test):
        """Quits with Escape, held till the game has ended, then asserts as ended_cleanly."""
        self.xdotool("keydown", "Escape")
        try:
            self.wait()
        finally:
            self.xdotool("keyup", "Escape")
        self.ended_cleanly(test)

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
        shutil.rmtree(self.config_home, ignore_errors=True)
        if os.path.exists(self.played):
            os.remove(self.played)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # -- waiting for the screen --------------------------------------------------------
    def watch(self, *conditions, timeout=STEP_TIMEOUT, what="", window=None, any_of=False):
        """Starts looking for the conditions, all at once (or any one of them), on the screen;
        returns a Watch once it has taken its first look, so an action taken now is seen.
        Frames are those of the game's window, or of any window for window="root"."""
        return Watch(self, conditions, timeout, what, window or self.window, any_of)

    def wait_for(self, *conditions, timeout=STEP_TIMEOUT, what="", window=None):
        """Waits until the screen shows all the conditions at once."""
        return self.watch(*conditions, timeout=timeout, what=what, window=window).wait()

    def frames(self, count):
        """Waits until the game has presented `count` frames."""
        self.wait_for(frames(count), what=f"{count} frames")

    def _after(self, action, until, what):
        """Does `action` and waits for `until`: screen conditions, or a function that waits
        itself; without one, until the game has had frames enough to take the input."""
        if callable(until):
            action()
            until()
            return
        if until and any(condition[0] != "frames" for condition in until):
            watch = self.watch(*until, what=what)
            action()
            watch.wait()
            return
        # Frames count from the input on: xdotool starting slowly on a busy machine would
        # otherwise use up frames the game showed before the input reached it, and a key let go
        # before the game's next look at the keyboard is never seen held.
        action()
        if until:
            self.wait_for(*until, what=what)
        else:
            self.watch(frames(FRAMES_TO_TAKE_INPUT), gone(), what=what,
                       any_of=True).wait(game_may_end=True)

    # -- input -------------------------------------------------------------------------
    def key(self, name, until=None, hold=None):
        """Holds a key until the game shows `until` (see _after), then lets it go. `hold`, in
        seconds, is for older callers: the frames the game shows in that time at its full
        rate."""
        if hold is not None and until is None:
            until = [frames(max(1, round(hold * 50)))]
        try:
            self._after(lambda: self.xdotool("keydown", name), until, f"the effect of {name}")
        finally:
            self.xdotool("keyup", name)

    def type_text(self, text, echo=True):
        """Types on the name entry, each key held until its letter shows in the name field;
        with echo=False (where the screen takes no name) until the game has taken it. The
        entry takes letters from half a second after the last ship went, when its caret
        shows."""
        if echo:
            self.wait_for(white(FIRST_CARET, 15), what="the name entry's caret")
        for ch in text:
            self.key(ch, until=[differs(NAME_FIELD, "start", 10)] if echo else None)

    def key_down(self, name):
        self.xdotool("keydown", name)

    def key_up(self, name):
        self._after(lambda: self.xdotool("keyup", name), None, f"the release of {name}")

    def hold(self, names, seconds):
        """Holds keys while the game presents `seconds` worth of frames at its full rate."""
        for name in names:
            self.key_down(name)
        self.frames(round(seconds * 50))
        for name in names:
            self.key_up(name)

    def on_screen(self, x, y):
        """Where a point of the window is on the screen."""
        left, top, _, _ = self.window_geometry_on_screen()
        return left + x, top + y

    def pointer(self):
        """Where the pointer is on the screen."""
        text = self.xdotool("getmouselocation", "--shell")
        values = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def hovered(self, x=None, y=None):
        """The button under the pointer (or under a point of the window) shows its white
        highlight."""
        at = self.pointer() if x is None else self.on_screen(x, y)
        return [white(box(*at, 13), 50)]

    def move(self, x, y, until=None):
        """Moves the pointer to a point of the window; waits for `until` (see _after)."""
        self._after(lambda: self.xdotool("mousemove", "--window", self.window, str(x), str(y)),
                    until, f"the pointer at {x}, {y}")

    def click(self, x, y, until=None):
        """Points at a button, waits for its highlight, presses, waits for `until` (see
        _after), and lets go."""
        self.move(x, y, until=lambda: self.wait_for(*self.hovered(),
                                                   what=f"the button at {x}, {y} lit"))
        try:
            self._after(lambda: self.xdotool("mousedown", "1"), until, f"the click at {x}, {y}")
        finally:
            self.xdotool("mouseup", "1")

    def sweep_pointer(self, rate, seconds, centre=(800, 450), radius=100):
        """Moves the pointer round a circle `rate` times a second through XTest, as a mouse in
        use does, in the background. Returns the process: its first line says it has started,
        its last how many moves it made in how many seconds."""
        sweep = subprocess.Popen([XSWEEP, str(rate), str(seconds), str(centre[0]),
                                  str(centre[1]), str(radius)], env=self.environment(),
                                 stdout=subprocess.PIPE, text=True)
        if sweep.stdout.readline().strip() != "moving":
            raise RuntimeError("xsweep did not start")
        return sweep

    def frames_to_background(self, region, action=None, timeout=30, or_gone=False):
        """Frames the game presents from `action` (done once the watch has its first look)
        until a WxH+X+Y region shows nothing but the background, 1 % of its pixels aside; None
        when it did not within the time-out. Counted in frames, not seconds: a busy machine
        makes each frame slower, not the count longer. With `or_gone`, the window going away
        counts too: a quitting game hides it right after its last frame, which a busy
        machine's look may come too late for."""
        width, height, _, _ = split_region(region)
        conditions = [same(region, background(), width * height // 100)]
        if or_gone:
            conditions.append(gone())
        watch = self.watch(*conditions, timeout=timeout, any_of=or_gone)
        if action:
            action()
        try:
            watch.wait()
        except AssertionError:
            return None
        return watch.frames_seen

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
        image_magick(["import", "-window", "root", target], env=self.environment(),
                     check=True, timeout=60)
        return target

    def window_geometry_on_screen(self):
        """(x, y, width, height) of the window on the screen."""
        text = self.xdotool("getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
        return (int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))

    def window_geometry(self):
        return self.window_geometry_on_screen()[2:]

    def window_name(self):
        return self.xdotool("getwindowname", self.window)

    def size_hints(self):
        result = subprocess.run(["xprop", "-id", self.window, "WM_NORMAL_HINTS"],
                                env=self.environment(), capture_output=True, text=True,
                                timeout=30)
        return result.stdout


def image_magick(args, env=None, **kwargs):
    """Runs an ImageMagick tool (convert, compare, import) as subprocess.run does, in the C
    locale: under some locales (hu_HU, tr_TR) it no longer knows its own "info:" and "null:"
    and prints nothing where a number is read."""
    return subprocess.run(args, env=dict(env if env is not None else os.environ,
                                         LC_ALL="C.UTF-8"), **kwargs)


def pixel_colours(png_path, points):
    """The (r, g, b) of each point of a screenshot, read with ImageMagick."""
    colours = []
    for x, y in points:
        out = image_magick(["convert", png_path, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"],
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
    return int(image_magick(args, capture_output=True, text=True, check=True,
                            timeout=60).stdout.strip())


def mean_brightness(png_path, region):
    out = image_magick(["convert", png_path, "-crop", region, "+repage", "-colorspace", "gray",
                        "-format", "%[fx:mean]", "info:"],
                       capture_output=True, text=True, check=True, timeout=60).stdout
    return float(out.strip())


def differing_pixels(png_path, reference_path, region):
    """How many pixels of a WxH+X+Y region differ between two images."""
    result = image_magick(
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


def _background_as(name, prefix=""):
    """The background image as the game shows it (its top-left 1000 x 600), in the scratch
    folder, in the format ImageMagick takes from the name and prefix."""
    target = os.path.join(scratch_folder(), name)
    image_magick(["convert", os.path.join(ASSETS, "bg.bmp"), "-crop", "1000x600+0+0",
                  "+repage", "-alpha", "off", "-depth", "8", prefix + target], check=True,
                 timeout=60)
    return target


@functools.lru_cache(maxsize=None)
def background_png():
    """The background as PNG, for comparisons with screenshots."""
    return _background_as("background.png")


@functools.lru_cache(maxsize=None)
def background():
    """The background as raw RGB bytes, the reference xwaitscreen compares a 1000 x 600 screen
    with."""
    return _background_as("background.rgb", "rgb:")


def split_region(region):
    """(width, height, x, y) of a WxH+X+Y region."""
    size, x, y = region.split("+")
    width, height = size.split("x")
    return int(width), int(height), int(x), int(y)
