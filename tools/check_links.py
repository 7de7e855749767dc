#!/usr/bin/env python3
"""Finds broken links among the Markdown files of a tree: links to files or folders that are
not there, and `#anchors` that no heading of the linked page makes. Exit status 1 when it finds
any, each said on its own line as `file:line: link: why`; 0 and a count otherwise.

Checked: inline links and images, `[text](target)` and `![alt](target)` (their text may be
wrapped across the lines of a paragraph), reference definitions, `[label]: target`, and the
`href` and `src` of HTML tags. A target is relative to its page's folder (one starting with
`/` to the tree's top, as GitHub takes it), and must stay inside the tree. An anchor is looked
for among the anchors GitHub makes from the page's headings (`#` headings: the text
lower-cased, its markup dropped, every character but letters, digits, `-`, `_` and spaces
removed, spaces made `-`, a repeated one numbered `-1`, `-2`) and the page's own `id` and
`name` attributes. Links with a scheme (`https:`, `mailto:`) are not followed. Code, fenced or
indented, and code spans are passed over.

Every page of `docs/` must be linked from the tree's `README.md` too, which lists them: a page
it does not link is said as `docs/page.md: not linked from the README`. And the README, which a
player reads through, is at most 150 lines long; the rest has its page in `docs/`.

The tree's folders that are not its source are left out: hidden ones, build trees (`build*`,
`obj-*`) and `node_modules`.

usage: check_links.py [<tree>]   (the project's own when none is given)
"""
import os
import re
import sys
import unicodedata
from urllib.parse import unquote

README_LINES = 150
SKIPPED_FOLDER = re.compile(r"^(\..*|build.*|obj-.*|node_modules)$")
FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
HEADING = re.compile(r"^ {0,3}(#{1,6})[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$")
LIST_ITEM = re.compile(r"^ {0,3}(?:[-*+]|\d{1,9}[.)])[ \t]")
CODE_SPAN = re.compile(r"(`+)(.+?)(?<!`)\1(?!`)")
# [text](target "title") and ![alt](target): the text may hold one level of brackets (an image
# in a link); the target is <...> or runs to the first space or the closing parenthesis.
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*(<[^>]*>|[^\s)]*)(?:\s+[^)]*)?\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
HTML_TARGET = re.compile(r"<[a-zA-Z][^>]*?\s(?:href|src)\s*=\s*[\"']([^\"']*)[\"']")
HTML_ANCHOR = re.compile(r"<[a-zA-Z][^>]*?\s(?:id|name)\s*=\s*[\"']([^\"']*)[\"']")
SCHEME = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")
# GitHub's anchors of a line in a file it shows as code: #L10, #L10-L20.
LINE_ANCHOR = re.compile(r"^L\d+(-L\d+)?$")


def markdown_files(tree):
    for folder, subfolders, files in os.walk(tree):
        subfolders[:] = sorted(s for s in subfolders if not SKIPPED_FOLDER.match(s))
        for name in sorted(files):
            if name.endswith(".md"):
                yield os.path.join(folder, name)


def prose_lines(text):
    """(line number, line, the line with its code spans blanked) of every line outside code."""
    in_fence = None
    in_code = False
    after_blank = True
    in_list = False
    for number, line in enumerate(text.splitlines(), 1):
        fence = FENCE.match(line)
        if in_fence:
            if fence and fence.group(1)[0] == in_fence[0] and len(fence.group(1)) >= len(in_fence):
                in_fence = None
            continue
        if not line.strip():
            after_blank = True
            continue
        indent = len(line.expandtabs(4)) - len(line.expandtabs(4).lstrip(" "))
        # Lines indented by four after a blank one are code, but where they go on a list's item.
        if indent >= 4 and (in_code or (after_blank and not in_list)):
            in_code = True
            continue
        in_code = False
        if fence:
            in_fence = fence.group(1)
            continue
        if LIST_ITEM.match(line):
            in_list = True
        elif indent == 0 and after_blank:
            in_list = False
        after_blank = False
        yield number, line, CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)


def heading_text(markup):
    """A heading's text as GitHub shows it: code spans' text, links' and images' text, no
    emphasis marks or tags."""
    text = CODE_SPAN.sub(lambda m: m.group(2).strip(), markup)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"<[^>]+>", "", text)
    return re.sub(r"(\*+|_{2,})", "", text)


def slug(text):
    """The anchor GitHub makes from a heading's text (before duplicates are numbered)."""
    kept = []
    for c in text.strip().lower():
        if c == " ":
            kept.append("-")
        elif c in "-_" or unicodedata.category(c)[0] in "LMN":
            kept.append(c)
    return "".join(kept)


def anchors_of(text):
    anchors = set()
    seen = {}
    for _, line, prose in prose_lines(text):
        heading = HEADING.match(line)
        if heading:
            base = slug(heading_text(heading.group(2)))
            count = seen.get(base, 0)
            seen[base] = count + 1
            anchors.add(base if count == 0 else f"{base}-{count}")
        anchors.update(HTML_ANCHOR.findall(prose))
    return anchors


def targets_of(text):
    """(line number, target) of every link of the page, on the line where the link starts: a
    link's text may be wrapped across the lines of its paragraph."""
    paragraph = []

    def links_of_paragraph():
        joined = ""
        starts = []
        for number, prose in paragraph:
            starts.append((len(joined), number))
            joined += prose + " "
        found = [(m.start(), m.group(1)) for m in INLINE_LINK.finditer(joined)]
        found += [(m.start(), m.group(1)) for m in HTML_TARGET.finditer(joined)]
        for at, target in sorted(found):
            number = [n for start, n in starts if start <= at][-1]
            yield number, unbracketed(target)

    for number, line, prose in prose_lines(text):
        if paragraph and (number != paragraph[-1][0] + 1 or HEADING.match(line)):
            yield from links_of_paragraph()
            paragraph = []
        reference = REFERENCE.match(prose)
        if reference:
            yield number, unbracketed(reference.group(1))
        paragraph.append((number, prose))
    if paragraph:
        yield from links_of_paragraph()


def unbracketed(target):
    return target[1:-1] if target.startswith("<") and target.endswith(">") else target


class Tree:
    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.anchors = {}

    def page_anchors(self, path):
        if path not in self.anchors:
            with open(path, encoding="utf-8") as f:
                self.anchors[path] = anchors_of(f.read())
        return self.anchors[path]

    def where(self, page, path):
        """The real path a link's path (its anchor cut off) leads to from the page."""
        path = unquote(path)
        if not path:
            return page
        if path.startswith("/"):
            return os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        return os.path.realpath(os.path.join(os.path.dirname(page), path))

    def fault(self, page, target):
        """Why the link is broken, or None."""
        if SCHEME.match(target):
            return None
        path, _, anchor = target.partition("#")
        where = self.where(page, path)
        if where != self.root and not where.startswith(self.root + os.sep):
            return "leads out of the tree"
        if not os.path.exists(where):
            return "no such file or folder"
        if not anchor:
            return None
        anchor = unquote(anchor)
        if where.endswith(".md") and os.path.isfile(where):
            if anchor not in self.page_anchors(where):
                return f"no heading makes the anchor #{anchor}"
            return None
        if os.path.isfile(where) and LINE_ANCHOR.match(anchor):
            return None
        return f"an anchor #{anchor} in a page that has no headings"


def check(root):
    """Every broken link of the tree's Markdown files, as lines to print; and the links seen."""
    tree = Tree(root)
    faults = []
    links = 0
    for page in markdown_files(tree.root):
        with open(page, encoding="utf-8") as f:
            text = f.read()
        for number, target in targets_of(text):
            links += 1
            why = tree.fault(os.path.realpath(page), target)
            if why:
                faults.append(f"{os.path.relpath(page, tree.root)}:{number}: {target}: {why}")
    faults += readme_faults(tree)
    return faults, links


def readme_faults(tree):
    """A README longer than its limit, and the pages of docs/ it does not link, as lines to
    print."""
    readme = os.path.join(tree.root, "README.md")
    if not os.path.isfile(readme):
        return []
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    faults = []
    lines = len(text.splitlines())
    if lines > README_LINES:
        faults.append(f"README.md: {lines} lines, more than {README_LINES}")
    docs = os.path.join(tree.root, "docs")
    if os.path.isdir(docs):
        linked = {tree.where(readme, target.partition("#")[0])
                  for _, target in targets_of(text) if not SCHEME.match(target)}
        faults += [f"docs/{name}: not linked from the README" for name in sorted(os.listdir(docs))
                   if name.endswith(".md")
                   and os.path.realpath(os.path.join(docs, name)) not in linked]
    return faults


def main():
    if len(sys.argv) > 2:
        sys.exit(__doc__)
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults, links = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} found wrong ({links} links read)")
        return 1
    print(f"{links} links, none broken")
    return 0


if __name__ == "__main__":
    sys.exit(main())
