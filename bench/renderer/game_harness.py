"""The end-to-end harness, set up to run a build's game: the renderer scripts start the real
game under Xvfb through it, with the build's own X helpers; and what they measure with."""
import glob
import importlib
import os
import re
import shutil
import subprocess
import sys
import time


def harness_for(build):
    """The harness module, reading the build's program, assets and X helpers."""
    build = os.path.abspath(build)
    e2e = os.path.join(build, "tests", "e2e")
    os.environ.update({
        "SKARNEL_BIN": os.path.join(build, "skarnel"),
        "SKARNEL_ASSETS": os.path.join(build, "assets"),
        "SKARNEL_XCLOSE": os.path.join(e2e, "xclose"),
        "SKARNEL_XSWEEP": os.path.join(e2e, "xsweep"),
        "SKARNEL_XWAITSCREEN": os.path.join(e2e, "xwaitscreen"),
    })
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "tests", "e2e"))
    # Imported only now: the harness reads the variables set above.
    return importlib.import_module("harness")


def use_build(harness, build):
    """Later runs start this build's game with its assets (the X helpers stay the first's)."""
    build = os.path.abspath(build)
    harness.BIN = os.path.join(build, "skarnel")
    harness.ASSETS = os.path.join(build, "assets")


def cpu_seconds(pid):
    """The process's CPU time so far, all its threads, as the kernel counts it in ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime, the 14th and 15th fields of the line
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_nanoseconds(pid):
    """The time the process's threads now running have spent on a processor, and its main
    thread's, to the nanosecond: a share of a fraction of a per cent is a few ticks in ten
    seconds."""
    total = 0
    main = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                spent = int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            continue  # a thread that ended meanwhile
        total += spent
        if path == f"/proc/{pid}/task/{pid}/schedstat":
            main = spent
    return total, main


def cpu_shares(pid, seconds):
    """The process's CPU time over `seconds` of wall time, in percent of one core: all its
    threads', and its main thread's."""
    start, wall_start = cpu_nanoseconds(pid), time.monotonic()
    time.sleep(seconds)
    end, wall = cpu_nanoseconds(pid), time.monotonic() - wall_start
    return tuple((e - s) / 1e9 / wall * 100 for s, e in zip(start, end))


def cpu_share(pid, seconds):
    """The process's CPU time over `seconds` of wall time, all its threads, in percent of one
    core."""
    return cpu_shares(pid, seconds)[0]


def wait_until(predicate, what, timeout=30):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise RuntimeError(f"{what}: not within {timeout} s")
        time.sleep(0.05)


def start_firing(harness, run):
    """A game at the basic difficulty, fire held from its start (let go by the caller)."""
    run.click(*harness.MENU_START, until=harness.play_shown())
    run.key_down("space")


def save_a_recording(harness, folder):
    """Plays a game with fire held to its end and saves it; leaves the top list and the
    recording in `folder`."""
    with harness.GameRun() as run:
        run.start()
        start_firing(harness, run)
        try:
            run.wait_for(*harness.death_screen_shown(), timeout=240, what="the last life lost")
        finally:
            run.key_up("space")
        run.type_text("bench")
        run.key("Return", until=harness.menu_shown())
        wait_until(lambda: os.path.isdir(run.path("replays")) and os.listdir(run.path("replays"))
                   and run.read_top_list(), "the saved game")
        run.key("Escape")
        run.wait()
        shutil.copy(run.path("top_lista.txt"), folder)
        shutil.copytree(run.path("replays"), os.path.join(folder, "replays"))


def start_with_recording(harness, run, recording):
    """Starts a run's game with the top list and the recording `save_a_recording` left, and
    waits for its menu; returns the game's process id."""
    shutil.copy(os.path.join(recording, "top_lista.txt"), run.workdir)
    shutil.copytree(os.path.join(recording, "replays"), run.path("replays"))
    run.start()
    run.wait_for(*harness.menu_shown(), what="the menu")
    return run.process.pid


def wait_for_idle_replay(harness, run):
    """Waits for the idle menu's replay, which draws its own scene where the menu's title
    stands."""
    run.wait_for(harness.differs(harness.TITLE, "start", 500), timeout=120,
                 what="the idle menu's replay")


class Callgrind:
    """Runs programs under valgrind's callgrind and counts the instructions they carry out
    between two moments: repeatable whatever else the machine is doing, where a CPU share is
    not. What the system does for them (the kernel, the X server) is not counted."""

    def __init__(self, folder, keep=None):
        self.folder = folder
        # Where each measured dump is kept, for callgrind_annotate; none: removed.
        self.keep = keep

    def wrapped(self, program):
        """A script that starts `program` under callgrind, its counts left in the folder."""
        name = os.path.basename(program)
        script = os.path.join(self.folder, f"callgrind-{name}")
        with open(script, "w") as f:
            f.write("#!/bin/sh\n"
                    f"exec valgrind --tool=callgrind --callgrind-out-file={self.folder}/{name}.%p"
                    f" \"{program}\" \"$@\"\n")
        os.chmod(script, 0o755)
        return script

    def count(self, pid, seconds, name=None):
        """Instructions per presented frame over `seconds`: all the program's threads. With a
        folder to keep them in, the dump is kept there as callgrind.NAME.N."""
        subprocess.run(["callgrind_control", "--zero", str(pid)], check=True,
                       capture_output=True, timeout=120)
        time.sleep(seconds)
        before = set(glob.glob(f"{self.folder}/*.{pid}.*"))
        subprocess.run(["callgrind_control", "--dump", str(pid)], check=True,
                       capture_output=True, timeout=120)
        (dump,) = set(glob.glob(f"{self.folder}/*.{pid}.*")) - before
        instructions, frames = read_dump(dump)
        if self.keep is not None and name is not None:
            os.makedirs(self.keep, exist_ok=True)
            number = len(glob.glob(os.path.join(self.keep, f"callgrind.{name}.*")))
            shutil.move(dump, os.path.join(self.keep, f"callgrind.{name}.{number}"))
        else:
            os.remove(dump)
        return instructions / max(frames, 1)


def read_dump(path):
    """The instructions a callgrind dump counts, and its calls of SDL_RenderPresent."""
    names = {}
    instructions = 0
    frames = 0
    called = None
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                instructions = int(line.split()[1])
            named = re.match(r"c?fn=\((\d+)\)(?: (.*))?", line)
            if named:
                if named.group(2):
                    names[named.group(1)] = named.group(2).strip()
                called = names.get(named.group(1)) if line.startswith("cfn") else None
            elif line.startswith("calls=") and called == "SDL_RenderPresent":
                frames += int(line.split("=")[1].split()[0])
    return instructions, frames
