"""The game as a player's desktop has it: installed into a staged tree with DESTDIR, started
from any folder, with a home folder of its own; and waits for what the game leaves on disk."""

import functools
import os
import subprocess
import tempfile
import time
from unittest import mock

import harness
from harness import GameRun, scratch_folder

# The game sits at the top of its build tree (see src/CMakeLists.txt).
BUILD = os.path.dirname(harness.BIN)
PREFIX = "/usr"


@functools.lru_cache(maxsize=None)
def staged_tree():
    """The build installed with `cmake --install` under DESTDIR into this process's scratch
    folder; returns the DESTDIR."""
    root = os.path.join(scratch_folder(), "stage")
    subprocess.run(["cmake", "--install", BUILD, "--prefix", PREFIX],
                   env=dict(os.environ, DESTDIR=root), check=True, timeout=120,
                   stdout=subprocess.DEVNULL)
    return root


def installed_program():
    return os.path.join(staged_tree(), PREFIX.lstrip("/"), "bin", "skarnel")


def snapshot(folder):
    """Every file and folder under the folder with its size and modification time (a folder's
    changes when a name in it is made or removed)."""
    found = {}
    for parent, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(parent, name)
            info = os.lstat(path)
            found[os.path.relpath(path, folder)] = (info.st_size, info.st_mtime_ns)
    return found


def new_home():
    """An empty home folder, removed with the scratch folder."""
    return tempfile.mkdtemp(prefix="home-", dir=scratch_folder())


def player_top_list(home):
    """Where SDL keeps the game's data for a player without XDG_DATA_HOME."""
    return os.path.join(home, ".local", "share", "skarnel", "top_lista.txt")


def read_text(path):
    try:
        with open(path, encoding="ascii", newline="") as f:
            return f.read()
    except FileNotFoundError:
        return None


def wait_until(condition, what, timeout=30):
    """Polls the condition until it holds; fails naming `what` when the deadline passes."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"{what} within {timeout} s")


def add_cases(test_class, table, run_case):
    """Each row of the table a test method of its own, test_<name>, so each is a CTest test:
    run_case(test, name, row)."""
    for name, row in table.items():
        def test(self, name=name, row=row):
            run_case(self, name, row)
        setattr(test_class, f"test_{name}", test)


class ProgramRun(GameRun):
    """A GameRun of a given program with its own home folder (none for home=None), and
    XDG_DATA_HOME only as given, so the session's own choose no data folder."""

    def __init__(self, program, home, unset=(), data_home=None, **kwargs):
        super().__init__(**kwargs)
        self.program = program
        self.home = home
        self.data_home = data_home
        self.unset = ("XDG_DATA_HOME", *unset)

    def environment(self):
        env = super().environment()
        env["HOME"] = self.home
        for name in self.unset:
            env.pop(name, None)
        if self.home is None:
            env.pop("HOME")
        if self.data_home is not None:
            env["XDG_DATA_HOME"] = self.data_home
        return env

    def start(self, **kwargs):
        with mock.patch.object(harness, "BIN", self.program):
            return super().start(**kwargs)

    def window_shown(self):
        """Whether the display shows a window of the game now."""
        if not self.xvfb:
            return False
        return bool(self.xdotool("search", "--name", "^Skarnel$", check=False))
