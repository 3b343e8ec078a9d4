#!/usr/bin/env python3
"""Plays a caller's byte stream through a terminal emulator (pyte) page by
page and reports every row the caller could not read.

usage: pages.py COLUMNS LINES MARKS < bytes

MARKS is a file of byte offsets, one a line: the points where the caller was
asked for a key, so that what was drawn before each had been read. Between
two marks the caller reads nothing; a row drawn there is lost when it
scrolls off the top or is cleared away before the next mark. A row counts as
drawn when two or more of its visible characters were written since the last
mark (the echo of the key just typed is one). Lines longer than COLUMNS are
reported as well: the emulated screen is wider, so nothing wraps unseen.

Output, one problem a line: "SCROLL page text", "CLEAR page text" or
"WIDE page text"; nothing at all when every page fitted.
"""
import sys

import pyte

SPARE = 120  # columns beyond the terminal's own, where an overlong line shows


class PageScreen(pyte.Screen):
    def __init__(self, columns, lines):
        super().__init__(columns + SPARE, lines)
        self.width = columns
        self.page = 0
        self.fresh = [0] * lines
        self.wide_rows = set()
        self.problems = []

    def row_text(self, y):
        row = self.buffer[y]
        return "".join(row[x].data for x in range(self.columns)).rstrip()

    def new_page(self):
        self.page += 1
        self.fresh = [0] * self.lines
        self.wide_rows = set()

    def lose(self, kind, y):
        if self.fresh[y] >= 2:
            self.problems.append("%s %d %s" % (kind, self.page, self.row_text(y)))

    def draw(self, data):
        for ch in data:
            if ch != " ":
                y = self.cursor.y
                self.fresh[y] += 1
                if self.cursor.x >= self.width and y not in self.wide_rows:
                    self.wide_rows.add(y)
                    self.pending_wide = y
            super().draw(ch)

    def index(self):
        if self.cursor.y == self.lines - 1:
            self.lose("SCROLL", 0)
            self.fresh = self.fresh[1:] + [0]
            self.wide_rows = {y - 1 for y in self.wide_rows if y > 0}
        super().index()

    def erase_in_display(self, how=0, *args, **kwargs):
        if how in (2, 3):
            for y in range(self.lines):
                self.lose("CLEAR", y)
            self.fresh = [0] * self.lines
        super().erase_in_display(how, *args, **kwargs)

    def linefeed(self):
        self.report_wide()
        super().linefeed()

    def report_wide(self):
        y = getattr(self, "pending_wide", None)
        if y is not None:
            self.problems.append("WIDE %d %s" % (self.page, self.row_text(y)))
            self.pending_wide = None


def main():
    columns, lines = int(sys.argv[1]), int(sys.argv[2])
    with open(sys.argv[3]) as f:
        marks = [int(line) for line in f if line.strip()]
    data = sys.stdin.buffer.read()
    screen = PageScreen(columns, lines)
    stream = pyte.ByteStream(screen)
    at = 0
    for mark in marks + [len(data)]:
        mark = max(at, min(mark, len(data)))
        stream.feed(data[at:mark])
        at = mark
        screen.report_wide()
        screen.new_page()
    sys.stdout.write("".join(p + "\n" for p in screen.problems))


if __name__ == "__main__":
    main()
