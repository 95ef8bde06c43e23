#!/usr/bin/env python3
"""Draws the bundled promotion server's icons (assets/promo/icons/*.png): flat
rounded tiles with a simple mark, written with the standard library only."""
import math
import os

from rgba_png import write_rgba_png

SIZE = 96
ICONS = {
    "boats": ((40, 120, 200), "wave"),
    "farm": ((70, 160, 60), "sun"),
    "city": ((200, 120, 40), "bars"),
    "snow": ((120, 150, 210), "flake"),
    "hidden": ((90, 90, 90), "sun"),
    "self": ((200, 40, 40), "bars"),
}


def mark(kind, x, y):
    cx, cy = x - SIZE / 2, y - SIZE / 2
    if kind == "wave":
        return abs(cy - 10 * math.sin(cx / 8)) < 5
    if kind == "sun":
        return cx * cx + cy * cy < 22 * 22
    if kind == "bars":
        return -30 < cx < 30 and cy > 25 - 15 * (int((cx + 30) // 15) % 4)
    if kind == "flake":
        a = math.atan2(cy, cx)
        return math.hypot(cx, cy) < 34 and abs(math.sin(3 * a)) < 0.25
    return False


def png(path, colour, kind):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            dx = max(abs(x - SIZE / 2 + 0.5) - SIZE / 2 + 14, 0)
            dy = max(abs(y - SIZE / 2 + 0.5) - SIZE / 2 + 14, 0)
            inside = dx * dx + dy * dy < 14 * 14
            if not inside:
                row += bytes((0, 0, 0, 0))
            elif mark(kind, x, y):
                row += bytes((250, 250, 240, 255))
            else:
                row += bytes(colour + (255,))
        rows.append(bytes(row))
    write_rgba_png(path, SIZE, rows)


if __name__ == "__main__":
    out = os.path.join(os.path.dirname(__file__), "..", "assets", "promo", "icons")
    os.makedirs(out, exist_ok=True)
    for name, (colour, kind) in ICONS.items():
        png(os.path.join(out, name + ".png"), colour, kind)
