"""However the game's process is ended, it ends as docs/renderer-and-start-up.md says: a
display that accepts the connection and never answers, SIGTERM and SIGINT at any moment of the
start, the X server killed under a game in play and under a save, standard output that nobody
reads or that is closed."""

import glob
import os
import signal
import socket
import time
import unittest

import harness
from harness import (LEAK_BANNER, MENU_START, MENU_TOP10, NO_LEAK_BANNER, GameRun, menu_shown,
                     play_shown, poll_until, top_list_shown)
from test_full_game import choose_the_hardest_difficulty, save_an_impossible_game, \
    wait_for_death_screen

SILENT_DISPLAY = ("A kijelző nem válaszol: 3000 ms alatt sem jött létre vele kapcsolat, a játék "
                  "kilép.\n")
DISPLAY_LOST = "Megszakadt a kapcsolat a kijelzővel, a játék kilép.\n"
OUTPUT_FAILED = "skarnel: nem sikerült a szabványos kimenetre írni: Broken pipe\n"
SAVED = "Top lista elmentve"
BAD_REPLAY = "Hibás visszajátszás-fájl"
# Entries above any score a game reaches, and lines the game does not take after them: a save
# copies them through, so it takes a while, long enough to be caught in the middle.
HIGH_ENTRIES = "".join(f"{2000000000 - i},1,ace{i}\n" for i in range(9))
UNTAKEN = "".join(f"not an entry {i:09d}\n" for i in range(1_000_000))


class SilentDisplay:
    """A display that accepts the connection and never answers: an X server's socket, listened
    on and never read, as a frozen server's is."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        for number in range(7300, 7900):
            try:
                self.socket.bind(f"\0/tmp/.X11-unix/X{number}")
            except OSError:
                continue
            self.socket.listen(16)
            self.display = f":{number}"
            return
        raise RuntimeError("no free display number")

    def close(self):
        self.socket.close()


def wait_until_caught(pid, signal_number, timeout=harness.STEP_TIMEOUT):
    """Waits until the process has a handler of its own for the signal (its SigCgt)."""
    bit = 1 << (signal_number - 1)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(f"/proc/{pid}/status") as status:
            caught = next(line for line in status if line.startswith("SigCgt:"))
        if int(caught.split()[1], 16) & bit:
            return
        time.sleep(0.001)
    raise AssertionError(f"the game took no handler for {signal_number.name} in {timeout} s")


def processes_in_session(session):
    """The processes of a session: the game's, when it leads one of its own."""
    found = []
    for stat_path in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat_path) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # After the command's name: state, parent, group, session.
        if int(fields[3]) == session and fields[0] != "Z":
            found.append(stat_path.split("/")[2])
    return found


class ProcessEndTest(unittest.TestCase):
    def assert_nothing_left(self, run):
        poll_until(lambda: not processes_in_session(run.process.pid), 10,
                   "a process of the game outlived it")

    def test_a_display_that_never_answers_is_said_within_five_seconds(self):
        silent = SilentDisplay()
        try:
            with GameRun(display=False, env={"DISPLAY": silent.display}) as run:
                run.start(wait_for_window=False, new_session=True)
                status = run.wait(timeout=30)
                took = time.monotonic() - run.started_at
                self.assertEqual(status, 1, run.how_it_ended())
                self.assertLess(took, 5.0)
                self.assertEqual(run.stdout, SILENT_DISPLAY)
                self.assert_nothing_left(run)
        finally:
            silent.close()

    def test_a_close_asked_at_any_moment_of_the_start_ends_the_game_cleanly(self):
        # The probe's wait, the window's opening, the start-up second; and SIGINT as Ctrl-C.
        moments = [(signal.SIGTERM, 0.010), (signal.SIGTERM, 0.030), (signal.SIGTERM, 0.100),
                   (signal.SIGTERM, 1.000), (signal.SIGINT, 0.030)]
        for signal_number, after in moments:
            with self.subTest(signal=signal_number.name, after=after), GameRun() as run:
                run.start(wait_for_window=False, new_session=True)
                # From when the program runs (Popen has seen it exec): the moment is the case
                # itself, not a wait for the game. A signal before the game's first line could
                # only kill it (no program takes a signal before its loader is done, which a
                # busy machine can make longer than 10 ms), so it is never sent before the game
                # catches it.
                started = time.monotonic()
                wait_until_caught(run.process.pid, signal_number)
                time.sleep(max(0.0, started + after - time.monotonic()))
                run.process.send_signal(signal_number)
                run.ended_cleanly(self)
                self.assert_nothing_left(run)
                self.assertNotIn("Hiba a játék inicializálása közben!", run.stdout)

    def test_the_x_server_killed_in_play(self):
        with GameRun(top_list=HIGH_ENTRIES) as run:
            run.start(new_session=True)
            run.click(*MENU_START, until=play_shown())
            run.key_down("space")
            run.xvfb.process.kill()
            self.assertNotEqual(run.wait(), 0)
            self.assertTrue(run.stdout.endswith(DISPLAY_LOST), run.stdout)
            self.assertNotIn(LEAK_BANNER, run.stderr)
            self.assertEqual(run.read_top_list(), HIGH_ENTRIES)
            self.assert_nothing_left(run)

    def test_the_x_server_killed_in_the_middle_of_a_save(self):
        with GameRun(top_list=HIGH_ENTRIES + UNTAKEN) as run:
            run.start(new_session=True)
            choose_the_hardest_difficulty(run)
            run.click(*MENU_START, until=play_shown())
            wait_for_death_screen(run)
            run.type_text("mid")
            temp = run.path("top_lista.txt.tmp")
            run.key_down("Return")
            poll_until(lambda: os.path.exists(temp) or SAVED in run.printed(),
                       harness.STEP_TIMEOUT, "the save begun")
            caught = os.path.exists(temp)
            run.xvfb.process.kill()
            self.assertNotEqual(run.wait(), 0)
            print(f"the X server killed {'during' if caught else 'after'} the save")
            self.assertTrue(run.stdout.endswith(DISPLAY_LOST), run.stdout)
            self.assertNotIn(LEAK_BANNER, run.stderr)
            # A save is not cut by it: the list and its recording are whole.
            saved = run.read_top_list()
            lines = saved.splitlines(keepends=True)
            self.assertRegex(lines[9], r"^[0-9]+,2,mid\n$")
            self.assertEqual("".join(lines[:9] + lines[10:]), HIGH_ENTRIES + UNTAKEN)
            score = lines[9].split(",")[0]
            self.assertEqual(os.listdir(run.path("replays")), [f"{score}_2_mid_0.skr"])
            self.assertFalse(os.path.exists(temp))
            self.assert_nothing_left(run)
            self.assert_recordings_read_well(run)

    def assert_recordings_read_well(self, earlier):
        """The next start opens the top list beside the recordings without a word against
        them."""
        with GameRun(top_list=earlier.read_top_list()) as run:
            os.rename(earlier.path("replays"), run.path("replays"))
            run.start()
            run.click(*MENU_TOP10, until=top_list_shown())
            run.quit_cleanly(self)
            self.assertNotIn(BAD_REPLAY, run.stdout)

    def test_output_nobody_reads_ends_the_game_as_ever(self):
        # skarnel | true: the pipe's reader is gone before the game writes a line.
        with GameRun() as run:
            run.start(output="closed pipe")
            run.quit_cleanly(self)
            self.assertEqual(run.stderr.count(OUTPUT_FAILED), 1, run.stderr)

    def test_a_game_saved_with_standard_output_closed(self):
        for output in ("closed pipe", "closed"):
            with self.subTest(output=output), GameRun() as run:
                run.start(output=output)
                save_an_impossible_game(run, "quiet")
                run.quit_cleanly(self)
                self.assertEqual(run.stderr.count(OUTPUT_FAILED), output == "closed pipe")
                saved = run.read_top_list()
                self.assertRegex(saved, r"^[0-9]+,2,quiet\n$")
                score = saved.split(",")[0]
                self.assertEqual(os.listdir(run.path("replays")), [f"{score}_2_quiet_0.skr"])
                self.assert_recordings_read_well(run)


if __name__ == "__main__":
    unittest.main()
