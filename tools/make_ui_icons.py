#!/usr/bin/env python3
"""Draws the HUD's and the menus' small icons (assets/ui/*.png): white shapes on clear,
tinted by the image that shows them, smoothed by sampling each pixel 4 x 4 times.
Written with the standard library only."""
import math
import os

from rgba_png import write_rgba_png

SIZE = 64


def inside_polygon(points, x, y):
    hit = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def star_points():
    pts = []
    for i in range(10):
        r = 30 if i % 2 == 0 else 12.5
        a = math.pi * i / 5
        pts.append((32 + r * math.sin(a), 33 - r * math.cos(a)))
    return pts


# Each shape: is (x, y) (pixels, y down, 0..64) inside? All point "up" where they point.
SHAPES = {
    # The edge arrow toward a target off the screen.
    "arrow": lambda x, y: inside_polygon([(32, 4), (60, 58), (32, 44), (4, 58)], x, y),
    # The player on the minimap: a narrower chevron.
    "player": lambda x, y: inside_polygon([(32, 2), (54, 60), (32, 48), (10, 60)], x, y),
    "star": lambda x, y: inside_polygon(star_points(), x, y),
    # A padlock: a shackle ring over a body.
    "lock": lambda x, y: (12 <= x <= 52 and 28 <= y <= 60) or (y <= 30 and 11 <= math.hypot(x - 32, y - 24) <= 18),
    # Page dots, the chase target on the map.
    "dot": lambda x, y: math.hypot(x - 32, y - 32) <= 28,
    # The bay's marker: a ring with a dot in its middle.
    "ring": lambda x, y: 20 <= math.hypot(x - 32, y - 32) <= 29 or math.hypot(x - 32, y - 32) <= 9,
    # A slider's knob and other round plates.
    "disc": lambda x, y: math.hypot(x - 32, y - 32) <= 30,
}


def coverage(shape, px, py):
    hits = 0
    for sy in range(4):
        for sx in range(4):
            if shape(px + (sx + 0.5) / 4, py + (sy + 0.5) / 4):
                hits += 1
    return hits * 255 // 16


def png(path, shape):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            a = coverage(shape, x, y)
            row += bytes((255, 255, 255, a))
        rows.append(bytes(row))
    write_rgba_png(path, SIZE, rows)


if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "ui")
    os.makedirs(out, exist_ok=True)
    for name, shape in SHAPES.items():
        png(os.path.join(out, name + ".png"), shape)
