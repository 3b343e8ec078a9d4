#!/usr/bin/env python3
"""Renders a caller's byte stream through a terminal emulator (pyte) and
prints the final screen three times over: the characters, the colour of
every cell, and which cells blink.

usage: render.py COLUMNS LINES < bytes

Colour codes: one letter per cell for the foreground ('.' the terminal's
default, k r g y b m c w for black, red, green, brown/yellow, blue, magenta,
cyan, white), upper case when bold. Blink marks: '*' blinking, '.' steady.
pyte keeps no blink attribute of its own, so this screen tracks SGR 5/25/0.
"""
import collections
import sys

import pyte

Cell = collections.namedtuple("Cell", pyte.screens.Char._fields + ("blink",))

COLOURS = {"default": ".", "black": "k", "red": "r", "green": "g", "brown": "y",
           "blue": "b", "magenta": "m", "cyan": "c", "white": "w"}


class BlinkScreen(pyte.Screen):
    def select_graphic_rendition(self, *attrs):
        blink = getattr(self.cursor.attrs, "blink", False)
        for attr in attrs or (0,):
            if attr == 0 or attr == 25:
                blink = False
            elif attr == 5:
                blink = True
        super().select_graphic_rendition(*attrs)
        self.cursor.attrs = Cell(*tuple(self.cursor.attrs)[:len(pyte.screens.Char._fields)], blink)


def main():
    columns, lines = int(sys.argv[1]), int(sys.argv[2])
    screen = BlinkScreen(columns, lines)
    stream = pyte.ByteStream(screen)
    stream.feed(sys.stdin.buffer.read())
    out = []
    out.extend(screen.display)
    out.append("--")
    for y in range(lines):
        row = screen.buffer[y]
        codes = []
        for x in range(columns):
            cell = row[x]
            code = COLOURS.get(cell.fg, "?")
            codes.append(code.upper() if cell.bold else code)
        out.append("".join(codes))
    out.append("--")
    for y in range(lines):
        row = screen.buffer[y]
        out.append("".join("*" if getattr(row[x], "blink", False) else "." for x in range(columns)))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
