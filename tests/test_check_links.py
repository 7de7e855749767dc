#!/usr/bin/env python3
"""The link checker (tools/check_links.py) on small trees of its own: a tree whose every kind
of link holds passes, and each broken link or anchor added to it is found, on its line, with
its reason, and nothing else is; a page of docs/ that the README does not link, and a README
longer than 150 lines, are found too.

usage: test_check_links.py [<check_links.py>]
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "tools", "check_links.py")

# A small tree whose links all hold: a page, a page in a folder, a picture, a folder.
GOOD = {
    "README.md": """# The game

![A picture](docs/shot.png)
See [the manual](docs/manual.md), its [keys](docs/manual.md#keys-and-the-mouse) and
[files](docs/manual.md#the-top_listatxt-file), the [second keys](docs/manual.md#keys-and-the-mouse-1),
[the accents](docs/manual.md#nehézseg-és-mentés), [this page](#the-game), [a folder](docs/),
[the web](https://example.invalid/nowhere), [mail](mailto:someone@example.invalid),
[a line of code](tools/tool.py#L3), [spaces](docs/a%20page.md), [a link wrapped across
two lines](docs/manual.md#menus) and [a reference][ref].
<img src="docs/shot.png" alt="the same picture">

[ref]: docs/manual.md#menus

Code is passed over: `[not a link](nowhere.md)` and

    [not a link either](nowhere.md)
    [nor this](nowhere.md)

```
[nor in a fence](nowhere.md)
```

- a list's item

    with a paragraph of its own: [a link](docs/manual.md)
""",
    "docs/manual.md": """# Keys and the mouse

## The `top_lista.txt` file

## Nehézseg és mentés

## Keys and the mouse

### Menus #

<a id="an-own-anchor"></a>
Back to [the top](../README.md#the-game) and [its anchor](#an-own-anchor).
""",
    "docs/a page.md": "# A page\n",
    "docs/shot.png": "",
    "tools/tool.py": "print()\n",
}
# Its links, counted by hand: 16 in the README, out of code, and 2 in the manual.
GOOD_LINKS = 18

# A broken link added to the tree's README: (what it shows, the line, what is said of it).
BROKEN = [
    ("a missing page", "[gone](docs/gone.md)", "docs/gone.md: no such file or folder"),
    ("a missing picture", "![gone](docs/gone.png)", "docs/gone.png: no such file or folder"),
    ("a missing anchor of another page", "[keys](docs/manual.md#keys)",
     "docs/manual.md#keys: no heading makes the anchor #keys"),
    ("a missing anchor of the page", "[top](#the-games)",
     "#the-games: no heading makes the anchor #the-games"),
    ("a third heading of a name given twice", "[keys](docs/manual.md#keys-and-the-mouse-2)",
     "docs/manual.md#keys-and-the-mouse-2: no heading makes the anchor #keys-and-the-mouse-2"),
    ("an anchor kept as written, accents and all",
     "[accents](docs/manual.md#nehezseg-es-mentes)",
     "docs/manual.md#nehezseg-es-mentes: no heading makes the anchor #nehezseg-es-mentes"),
    ("an anchor in a file that is no page", "[tool](tools/tool.py#main)",
     "tools/tool.py#main: an anchor #main in a page that has no headings"),
    ("a link out of the tree", "[out](../outside.md)", "../outside.md: leads out of the tree"),
    ("a reference to a missing page", "[gone]: docs/gone.md",
     "docs/gone.md: no such file or folder"),
    ("an HTML picture that is missing", '<img src="gone.png">',
     "gone.png: no such file or folder"),
]

# Text added to the tree's manual, with other files: (what it shows, the text, the files, what
# is said, each on the line where the text starts, and the links it adds).
MANUAL_CHANGES = [
    ("a broken link and a broken anchor on one line", "[a](none.md) [b](#none)\n", {},
     ["docs/manual.md:{line}: none.md: no such file or folder",
      "docs/manual.md:{line}: #none: no heading makes the anchor #none"], 2),
    ("a broken link wrapped across lines, said on its first", "See [the gone\npage](gone.md).\n",
     {}, ["docs/manual.md:{line}: gone.md: no such file or folder"], 1),
    # Linked from another page, but not from the README; a picture is no page.
    ("a page of docs/ that the README does not link", "[it](unlisted.md)\n",
     {"docs/unlisted.md": "# Unlisted\n", "docs/other.png": ""},
     ["docs/unlisted.md: not linked from the README"], 1),
]


def write_tree(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run_checker(root):
    return subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True,
                          timeout=60)


class CheckLinks(unittest.TestCase):
    def test_a_tree_whose_links_hold_passes(self):
        with tempfile.TemporaryDirectory(prefix="skarnel-links-") as root:
            write_tree(root, GOOD)
            out = run_checker(root)
            self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
            # Every link of the tree is counted, those in code are not.
            self.assertEqual(out.stdout, f"{GOOD_LINKS} links, none broken\n")

    def test_each_broken_link_is_found_on_its_line(self):
        for what, link, said in BROKEN:
            with self.subTest(what), tempfile.TemporaryDirectory(prefix="skarnel-links-") as root:
                files = dict(GOOD)
                files["README.md"] = GOOD["README.md"] + "\n" + link + "\n"
                write_tree(root, files)
                line = files["README.md"].count("\n")
                out = run_checker(root)
                self.assertEqual(out.returncode, 1, out.stdout + out.stderr)
                self.assertEqual(out.stdout.splitlines(), [
                    f"README.md:{line}: {said}", f"1 found wrong ({GOOD_LINKS + 1} links read)"])

    def test_each_change_to_the_manual_is_found(self):
        line = GOOD["docs/manual.md"].count("\n") + 1
        for what, added, other_files, said, links in MANUAL_CHANGES:
            with self.subTest(what), tempfile.TemporaryDirectory(prefix="skarnel-links-") as root:
                files = dict(GOOD, **other_files)
                files["docs/manual.md"] = GOOD["docs/manual.md"] + added
                write_tree(root, files)
                out = run_checker(root)
                self.assertEqual(out.returncode, 1, out.stdout + out.stderr)
                self.assertEqual(out.stdout.splitlines(),
                                 [fault.format(line=line) for fault in said] +
                                 [f"{len(said)} found wrong ({GOOD_LINKS + links} links read)"])

    def test_a_readme_longer_than_150_lines_is_found(self):
        for lines, said in ((150, []), (151, ["README.md: 151 lines, more than 150"])):
            with self.subTest(lines), tempfile.TemporaryDirectory(prefix="skarnel-links-") as root:
                files = dict(GOOD)
                padding = lines - GOOD["README.md"].count("\n")
                files["README.md"] = GOOD["README.md"] + "text\n" * padding
                write_tree(root, files)
                out = run_checker(root)
                self.assertEqual(out.returncode, 1 if said else 0, out.stdout + out.stderr)
                self.assertEqual(out.stdout.splitlines(), said + [
                    f"1 found wrong ({GOOD_LINKS} links read)" if said else
                    f"{GOOD_LINKS} links, none broken"])

    def test_build_trees_and_hidden_folders_are_not_looked_in(self):
        with tempfile.TemporaryDirectory(prefix="skarnel-links-") as root:
            files = dict(GOOD)
            for folder in ("build", "build-web/sdl2", ".git", "obj-x86_64-linux-gnu",
                           "tests/web/node_modules/driver"):
                files[folder + "/README.md"] = "[gone](gone.md)\n"
            write_tree(root, files)
            out = run_checker(root)
            self.assertEqual(out.returncode, 0, out.stdout)


if __name__ == "__main__":
    unittest.main()
