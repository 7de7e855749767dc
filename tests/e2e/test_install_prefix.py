"""`cmake --install --prefix DIR` into a fresh DIR: the desktop entry and the manual page name
DIR, not the prefix the build was configured with, also when the files are staged under
DESTDIR; and the program the entry starts is there and shows its menu."""

import gzip
import os
import shlex
import subprocess
import tempfile
import unittest

from harness import menu_drawn
from installed import BUILD, ProgramRun, add_cases, new_home, scratch_folder


class Install:
    def __init__(self, prefix_name, staged=False):
        self.prefix_name = prefix_name  # the prefix's last folder, under a fresh one
        self.staged = staged  # under DESTDIR, as a package is made


INSTALLS = {
    "plain_prefix": Install("prefix"),
    "prefix_with_a_space_and_a_minus": Install("my games-1"),
    "staged_with_destdir": Install("prefix", staged=True),
}


def desktop_string(value):
    """A string value of a desktop entry, its escapes undone."""
    escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    out, i = "", 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value) and value[i + 1] in escapes:
            out += escapes[value[i + 1]]
            i += 2
        else:
            out += value[i]
            i += 1
    return out


def exec_arguments(entry_path):
    """The Exec line's arguments, unquoted as the desktop entry's rules say (%% is %)."""
    with open(entry_path, encoding="utf-8") as entry:
        lines = [line.rstrip("\n") for line in entry if line.startswith("Exec=")]
    if len(lines) != 1:
        raise AssertionError(f"Exec lines: {lines}")
    return [word.replace("%%", "%") for word in
            shlex.split(desktop_string(lines[0][len("Exec="):]))]


def manual_page_text(page_path):
    """The manual page as `man` shows it, on lines long enough for any path."""
    with gzip.open(page_path, "rb") as page:
        source = page.read()
    return subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", "-rLL=400n"], input=source,
                          capture_output=True, check=True, timeout=60).stdout.decode("ascii")


class InstallPrefixTest(unittest.TestCase):
    def run_install(self, name, install):
        prefix = os.path.join(tempfile.mkdtemp(prefix="install-", dir=scratch_folder()),
                              install.prefix_name)
        env = dict(os.environ)
        env.pop("DESTDIR", None)
        root = ""
        if install.staged:
            root = tempfile.mkdtemp(prefix="destdir-", dir=scratch_folder())
            env["DESTDIR"] = root
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], env=env, check=True,
                       timeout=120, stdout=subprocess.DEVNULL)
        tree = root + prefix
        entry = os.path.join(tree, "share", "applications", "skarnel.desktop")
        checked = subprocess.run(["desktop-file-validate", entry], capture_output=True,
                                 text=True, timeout=60)
        self.assertEqual((checked.returncode, checked.stdout), (0, ""))

        program = os.path.join(prefix, "bin", "skarnel")
        self.assertEqual(exec_arguments(entry), [program])
        self.assertTrue(os.access(root + program, os.X_OK), f"{root + program} is no program")

        text = manual_page_text(os.path.join(tree, "share", "man", "man6", "skarnel.6.gz"))
        self.assertIn(os.path.join(prefix, "share", "skarnel", "assets") + "/", text)
        self.assertNotIn("/usr/local", text)  # the prefix the build was configured with
        self.assertIn("replays/", text)

        if install.staged:
            return
        # What the entry starts, started from a folder of no assets, plays from its data.
        with ProgramRun(program, new_home(), with_assets=False) as run:
            run.start()
            run.wait_for(*menu_drawn(), what="the menu of the installed game")
            run.quit_cleanly(self)


add_cases(InstallPrefixTest, INSTALLS, InstallPrefixTest.run_install)

if __name__ == "__main__":
    unittest.main()
