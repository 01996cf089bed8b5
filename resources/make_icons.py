#!/usr/bin/env python3
"""Draws the monitor's notification-area icons and the control panel's button
pictures, and writes them as .ico files.

Every icon is drawn here, pixel by pixel, so the set stays consistent:
a vertical battery whose fill shows the charge band, green with a plug on
mains, amber without one on battery; the fault icons use shapes and colours
of their own (red cross, red triangle, crossed battery ...) so that none of
them can be taken for a charge icon at tray size.  The button pictures
(GLYPH_*) are shapes on a transparent ground: a button that is disabled
draws only the shape, embossed, and never a grey square.  The log page's
pictures of the record kinds (LOG_*) are signs of their own on a transparent
ground, and LOG_NONE (the separator's) is all ground.

usage: make_icons.py OUTDIR
"""
import struct
import sys
from pathlib import Path

T = None  # transparent
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GREY = (128, 128, 128)
DARK = (40, 40, 40)
LIGHT = (200, 200, 200)
GREEN = (0, 170, 0)
AMBER = (255, 150, 0)
RED = (220, 0, 0)
BLUE = (0, 70, 200)
YELLOW = (255, 220, 0)


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[T] * size for _ in range(size)]

    def put(self, x, y, c):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.put(x, y0, c)
            self.put(x, y1, c)
        for y in range(y0, y1 + 1):
            self.put(x0, y, c)
            self.put(x1, y, c)

    def line(self, x0, y0, x1, y1, c, width=1):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            x = round(x0 + (x1 - x0) * i / n)
            y = round(y0 + (y1 - y0) * i / n)
            for d in range(width):
                self.put(x + d, y, c)

    def glyph(self, rows, x0, y0, c):
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch == "#":
                    self.put(x0 + dx, y0 + dy, c)


def battery(cv, fill_rows, fill_colour, body=DARK):
    """Battery body x 4..11, y 2..15 with the cap on top; fill_rows of 12 inner rows."""
    cv.rect(6, 0, 9, 1, body)
    cv.frame(4, 2, 11, 15, body)
    cv.rect(5, 3, 10, 14, WHITE)
    if fill_rows:
        cv.rect(5, 15 - fill_rows, 10, 14, fill_colour)


PLUG = ["#.#", "#.#", "###", "###", ".#.", ".#."]

BANDS = {"000": 0, "025": 3, "050": 6, "075": 9, "100": 12}


def charge_icon(mains, band):
    cv = Canvas(16)
    rows = BANDS[band]
    if mains:
        battery(cv, rows, GREEN)
        cv.glyph(PLUG, 0, 5, BLACK)
    else:
        battery(cv, rows, AMBER)
        if rows == 0:
            cv.rect(5, 13, 10, 14, RED)  # empty battery: a red floor
    return cv


def test_icon():
    cv = Canvas(16)
    cv.rect(1, 1, 14, 14, BLUE)
    cv.rect(4, 4, 11, 5, WHITE)
    cv.rect(7, 6, 8, 12, WHITE)
    return cv


def down_icon():
    cv = Canvas(16)
    cv.rect(1, 1, 14, 14, LIGHT)
    cv.frame(1, 1, 14, 14, DARK)
    cv.rect(6, 3, 9, 8, RED)
    for i in range(5):
        cv.rect(3 + i, 9 + i, 12 - i, 9 + i, RED)
    return cv


def bedbatt_icon():
    cv = Canvas(16)
    battery(cv, 12, LIGHT, body=DARK)
    cv.line(2, 3, 13, 14, RED, width=2)
    cv.line(13, 3, 2, 14, RED, width=2)
    return cv


def over_icon():
    cv = Canvas(16)
    for y in range(1, 15):
        half = (y - 1) // 2
        cv.rect(7 - half, y, 8 + half, y, RED)
    cv.rect(7, 5, 8, 10, WHITE)
    cv.rect(7, 12, 8, 13, WHITE)
    return cv


def fail_icon():
    cv = Canvas(16)
    for y in range(16):
        for x in range(16):
            if (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 7.6 ** 2:
                cv.put(x, y, RED)
    cv.line(4, 4, 10, 10, WHITE, width=2)
    cv.line(10, 4, 4, 10, WHITE, width=2)
    return cv


def nc_icon():
    cv = Canvas(16)
    battery(cv, 0, GREY, body=GREY)
    cv.glyph([".###.", "#...#", "...#.", "..#..", "..#..", ".....", "..#.."], 6, 5, DARK)
    cv.line(0, 15, 15, 0, RED)
    return cv


def main_icon():
    cv = Canvas(32)
    cv.rect(12, 1, 19, 3, DARK)
    cv.frame(7, 4, 24, 30, DARK)
    cv.frame(8, 5, 23, 29, DARK)
    cv.rect(9, 6, 22, 28, WHITE)
    cv.rect(9, 16, 22, 28, GREEN)
    bolt = [(18, 7), (17, 8), (16, 9), (15, 10), (14, 11), (13, 12), (12, 13), (12, 14), (13, 14),
            (14, 14), (15, 14), (16, 14), (17, 14), (17, 15), (16, 16), (15, 17), (14, 18),
            (13, 19), (12, 20)]
    for x, y in bolt:
        cv.rect(x, y, x + 2, y, YELLOW)
        cv.put(x - 1, y, BLACK)
        cv.put(x + 3, y, BLACK)
    return cv


def arrow_glyph(up):
    """A filled arrow, 13 pixels wide, pointing up or down."""
    cv = Canvas(16)
    for i in range(7):
        y = 4 + i if up else 11 - i
        cv.rect(7 - i, y, 7 + i, y, BLACK)
    return cv


def range_glyph():
    """A leaf of a calendar: which days the statistics cover."""
    cv = Canvas(16)
    cv.rect(1, 2, 14, 14, WHITE)
    cv.frame(1, 2, 14, 14, DARK)
    cv.rect(2, 3, 13, 5, RED)
    cv.rect(4, 1, 4, 3, DARK)
    cv.rect(11, 1, 11, 3, DARK)
    for y in (7, 9, 11):
        for x in (3, 6, 9):
            cv.rect(x, y, x + 1, y, GREY)
    cv.rect(9, 9, 10, 9, BLUE)
    return cv


def show_glyph():
    """Two filled chevrons pointing right: draw the diagram for the stretch."""
    cv = Canvas(16)
    for x0 in (2, 8):
        for i in range(6):
            cv.rect(x0, 2 + i, x0 + i, 2 + i, GREEN)
            cv.rect(x0, 13 - i, x0 + i, 13 - i, GREEN)
    return cv


VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def nearest(c):
    return min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(VGA[i], c)))


def and_mask(cv):
    stride = ((cv.size + 31) // 32) * 4
    out = bytearray()
    for y in reversed(range(cv.size)):
        row = bytearray(stride)
        for x in range(cv.size):
            if cv.px[y][x] is T:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def dib(cv, bits):
    n = cv.size
    if bits == 24:
        stride = ((n * 3 + 3) // 4) * 4
        xor = bytearray()
        for y in reversed(range(n)):
            row = bytearray()
            for x in range(n):
                r, g, b = cv.px[y][x] or BLACK
                row += bytes((b, g, r))
            xor += row + bytes(stride - len(row))
        palette = b""
    else:
        stride = ((n * 4 + 31) // 32) * 4
        xor = bytearray()
        for y in reversed(range(n)):
            row = bytearray(stride)
            for x in range(n):
                i = nearest(cv.px[y][x] or BLACK)
                row[x // 2] |= i << (4 if x % 2 == 0 else 0)
            xor += row
        palette = b"".join(bytes((b, g, r, 0)) for r, g, b in VGA)
    mask = and_mask(cv)
    header = struct.pack("<IiiHHIIiiII", 40, n, n * 2, 1, bits, 0, len(xor) + len(mask), 0, 0,
                         16 if bits == 4 else 0, 0)
    return header + palette + bytes(xor) + mask


def write_ico(path, cv, bits):
    image = dib(cv, bits)
    colours = 16 if bits == 4 else 0
    entry = struct.pack("<BBBBHHII", cv.size, cv.size, colours, 0, 1, bits, len(image), 6 + 16)
    path.write_bytes(struct.pack("<HHH", 0, 1, 1) + entry + image)


# The log's kinds: information, warning, error and the user's own message.
LOG_BLUE = (0, 70, 200)
LOG_RED = (210, 0, 0)
LOG_AMBER = (150, 100, 0)
LOG_YELLOW = (255, 210, 0)
LOG_GREEN = (0, 140, 60)


def disc(cv, c):
    for y in range(cv.size):
        for x in range(cv.size):
            if (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 49:
                cv.put(x, y, c)


def boxes(cv, c, *rects):
    for x0, y0, x1, y1 in rects:
        cv.rect(x0, y0, x1, y1, c)


def info_picture():
    """A blue disc with a white i."""
    cv = Canvas(16)
    disc(cv, LOG_BLUE)
    boxes(cv, WHITE, (7, 3, 8, 4), (6, 6, 8, 6), (7, 7, 8, 11), (6, 12, 9, 12))
    return cv


def warning_picture():
    """A yellow triangle with a black exclamation mark."""
    cv = Canvas(16)
    for y in range(1, 15):
        w = (y + 1) // 2
        cv.rect(8 - w, y, 7 + w, y, LOG_YELLOW)
        cv.put(8 - w, y, LOG_AMBER)
        cv.put(7 + w, y, LOG_AMBER)
    boxes(cv, LOG_AMBER, (1, 14, 14, 14))
    boxes(cv, BLACK, (7, 5, 8, 9), (7, 11, 8, 12))
    return cv


def error_picture():
    """A red disc with a white cross."""
    cv = Canvas(16)
    disc(cv, LOG_RED)
    cv.line(4, 4, 10, 10, WHITE, width=2)
    cv.line(10, 4, 4, 10, WHITE, width=2)
    return cv


def user_picture():
    """A green-edged note with lines of text: a message of the user's rule."""
    cv = Canvas(16)
    boxes(cv, LOG_GREEN, (1, 2, 14, 10), (4, 11, 5, 11), (4, 12, 4, 13))
    boxes(cv, WHITE, (2, 3, 13, 9))
    boxes(cv, BLACK, (3, 4, 12, 4), (3, 6, 10, 6), (3, 8, 8, 8))
    return cv


def all_icons():
    icons = {}
    for band in BANDS:
        icons["AC_" + band] = charge_icon(True, band)
        icons["DC_" + band] = charge_icon(False, band)
    icons.update(TEST=test_icon(), DOWN=down_icon(), BEDBATT=bedbatt_icon(), OVER=over_icon(),
                 FAIL=fail_icon(), NC=nc_icon())
    icons.update(GLYPH_UP=arrow_glyph(True), GLYPH_DOWN=arrow_glyph(False), GLYPH_RANGE=range_glyph(),
                 GLYPH_SHOW=show_glyph())
    icons.update(LOG_NONE=Canvas(16), LOG_INFO=info_picture(), LOG_WARNING=warning_picture(),
                 LOG_ERROR=error_picture(), LOG_USER=user_picture())
    return icons


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, cv in all_icons().items():
        write_ico(out / (name + ".ico"), cv, 24)
    write_ico(out / "MAINICON.ico", main_icon(), 4)


if __name__ == "__main__":
    main()
