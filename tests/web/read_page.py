#!/usr/bin/env python3
"""Reads the kingdom's web page with Python's HTML parser and prints what a
visitor would find on it, one fact a line (tab-separated), for the tests to
compare:

    ruler    NAME
    reign    TEXT
    noble    PLACE NAME WEALTH FIEFS
    cell     SQUARE CLASSES HOLDER TEXT      (260 of them, A0 A1 ... Z9 order of the page)
    city     SQUARE NAME HOLDER
    monarch  NAME DATE DAYS
    problem  TEXT                            (markup that a browser would have to repair,
                                              a script, an event handler attribute)

usage: read_page.py < page.html

The same reader is used on the page as written and on the page as a browser
parsed it (chromium --dump-dom), so both are held to one account.
"""
import html.parser
import sys

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []          # (tag, attrs) of the elements open now
        self.facts = []
        self.problems = []
        self.text = None        # collecting text for the element on top when not None
        self.row = None         # cells of the table row being read
        self.cell = None
        self.table = None       # id of the table (or section) the row belongs to

    def section(self):
        for tag, attrs in reversed(self.open):
            if tag in ("section", "table") and attrs.get("id"):
                return attrs["id"]
        return None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "script":
            self.problems.append("a script element")
        for name in attrs:
            if name.startswith("on"):
                self.problems.append("an event handler attribute " + name)
        if tag in VOID:
            return
        self.open.append((tag, attrs))
        if tag == "tr":
            self.row = []
        elif tag in ("td", "th") and self.row is not None:
            self.cell = {"tag": tag, "attrs": attrs, "text": ""}
        elif tag in ("strong", "span") and attrs.get("id") in ("ruler", "reign"):
            self.text = ""

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.handle_endtag(tag)

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.open or self.open[-1][0] != tag:
            self.problems.append("</%s> closes %s" % (tag, self.open[-1][0] if self.open else "nothing"))
            # Recover as a browser would: close up to the matching element.
            names = [t for t, _ in self.open]
            if tag in names:
                while self.open and self.open[-1][0] != tag:
                    self.open.pop()
            else:
                return
        _, attrs = self.open[-1]
        if tag in ("strong", "span") and attrs.get("id") in ("ruler", "reign") and self.text is not None:
            self.facts.append((attrs["id"], self.text.strip()))
            self.text = None
        elif tag in ("td", "th") and self.cell is not None:
            self.row.append(self.cell)
            self.cell = None
        elif tag == "tr" and self.row is not None:
            self.end_row(self.section())
            self.row = None
        self.open.pop()

    def handle_data(self, data):
        if self.cell is not None:
            self.cell["text"] += data
        if self.text is not None:
            self.text += data

    def end_row(self, where):
        cells = self.row
        texts = [c["text"].strip() for c in cells]
        if where == "map":
            for c in cells:
                if c["tag"] == "td":
                    a = c["attrs"]
                    self.facts.append(("cell", a.get("data-square", ""), a.get("class", ""),
                                       a.get("data-holder", ""), c["text"].strip()))
        elif where == "nobles" and cells and cells[0]["tag"] == "td":
            self.facts.append(("noble", texts[0], texts[1], texts[2], texts[3]))
        elif where == "cities" and cells and cells[0]["tag"] == "td":
            self.facts.append(("city", texts[0], texts[1], texts[2]))
        elif where == "rulers" and cells and cells[0]["tag"] == "td":
            self.facts.append(("monarch", texts[0], texts[1], texts[2]))


def main():
    page = Page()
    page.feed(sys.stdin.read())
    page.close()
    for tag, _ in page.open:
        if tag not in ("html", "body"):
            page.problems.append("<%s> is never closed" % tag)
    for fact in page.facts:
        print("\t".join(fact))
    for problem in page.problems:
        print("problem\t" + problem)


if __name__ == "__main__":
    main()
