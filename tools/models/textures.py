"""Procedural textures for the models: asphalt with lane markings, window facades,
tyre sidewalls and the parking bay's paint. Plain numpy, written as PNG."""
import struct
import zlib

import numpy as np


def write_png(path, rgb):
    """Writes an RGB or RGBA uint8 array (rows top to bottom) as a PNG file."""
    h, w, c = rgb.shape
    colour_type = 6 if c == 4 else 2
    raw = b"".join(b"\x00" + rgb[y].tobytes() for y in range(h))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


def _noise(rng, h, w, scale):
    """Value noise: a coarse random grid blown up smoothly, for grain that tiles."""
    gh, gw = max(2, h // scale), max(2, w // scale)
    grid = rng.random((gh, gw))
    ys = np.linspace(0, gh, h, endpoint=False)
    xs = np.linspace(0, gw, w, endpoint=False)
    y0 = ys.astype(int) % gh
    x0 = xs.astype(int) % gw
    y1 = (y0 + 1) % gh
    x1 = (x0 + 1) % gw
    fy = (ys - np.floor(ys))[:, None]
    fx = (xs - np.floor(xs))[None, :]
    fy = fy * fy * (3 - 2 * fy)
    fx = fx * fx * (3 - 2 * fx)
    a = grid[y0][:, x0] * (1 - fx) + grid[y0][:, x1] * fx
    b = grid[y1][:, x0] * (1 - fx) + grid[y1][:, x1] * fx
    return a * (1 - fy) + b * fy


def asphalt(size=512):
    """A road tile, u across the road and v along it: two lanes, white edge lines and a
    dashed yellow centre line, on grainy dark grey."""
    rng = np.random.default_rng(7)
    grain = 0.6 * _noise(rng, size, size, 4) + 0.4 * rng.random((size, size))
    base = 0.20 + 0.07 * grain
    img = np.stack([base, base, base * 1.04], axis=-1)
    u = np.arange(size)[None, :] / size
    v = np.arange(size)[:, None] / size
    edge = ((np.abs(u - 0.06) < 0.012) | (np.abs(u - 0.94) < 0.012)) & np.ones_like(v, bool)
    dash = (np.abs(u - 0.5) < 0.01) & ((v * 4) % 1.0 < 0.55)
    img[edge] = [0.92, 0.92, 0.90]
    img[dash] = [0.98, 0.80, 0.15]
    return (np.clip(img, 0, 1) * 255).astype(np.uint8)


def facade(size=256, wall=(0.85, 0.78, 0.65), glass=(0.35, 0.55, 0.75), seed=1):
    """One storey by one bay of a building front: a lit or dark window in a frame, to
    repeat over the wall with the texture scale."""
    rng = np.random.default_rng(seed)
    img = np.ones((size, size, 3)) * np.array(wall)
    img *= (0.93 + 0.07 * _noise(rng, size, size, 16))[..., None]
    y, x = np.mgrid[0:size, 0:size] / size
    frame = (x > 0.18) & (x < 0.82) & (y > 0.2) & (y < 0.8)
    pane = (x > 0.22) & (x < 0.78) & (y > 0.24) & (y < 0.76)
    img[frame] = [0.95, 0.95, 0.95]
    shade = 0.75 + 0.35 * (1 - y)  # sky reflected brighter at the top
    img[pane] = (np.array(glass)[None, :] * shade[pane][:, None])
    mullion = pane & (np.abs(x - 0.5) < 0.012)
    img[mullion] = [0.9, 0.9, 0.9]
    sill = (x > 0.16) & (x < 0.84) & (y > 0.8) & (y < 0.84)
    img[sill] = np.array(wall) * 0.7
    return (np.clip(img, 0, 1) * 255).astype(np.uint8)


def pavement(size=256):
    """Square paving slabs with dark joints."""
    rng = np.random.default_rng(3)
    base = 0.66 + 0.08 * _noise(rng, size, size, 8)
    img = np.stack([base, base * 0.98, base * 0.94], axis=-1)
    y, x = np.mgrid[0:size, 0:size]
    joints = ((x % (size // 2)) < 3) | ((y % (size // 2)) < 3)
    img[joints] *= 0.6
    return (np.clip(img, 0, 1) * 255).astype(np.uint8)


def tyre(size=128):
    """Tread blocks for the tyre's running surface."""
    img = np.ones((size, size, 3)) * 0.09
    y, x = np.mgrid[0:size, 0:size] / size
    grooves = ((y * 12) % 1.0 < 0.25) | (np.abs(x - 0.5) < 0.04)
    img[grooves] = 0.04
    return (img * 255).astype(np.uint8)


def _tread_height(size):
    """Raised tread blocks (1) between grooves (0): blocks across the running surface in
    staggered rows, with a groove round the middle."""
    y, x = np.mgrid[0:size, 0:size] / size
    row = np.floor(y * 16)
    shifted = (x + 0.5 * (row % 2) / 4) % 1.0
    across = (y * 16) % 1.0 < 0.22
    between = (shifted * 4) % 1.0 < 0.08
    middle = np.abs(x - 0.5) < 0.035
    h = np.ones((size, size))
    h[across | between | middle] = 0.0
    # A slight slope on the block edges, so the light catches them.
    k = np.array([0.25, 0.5, 0.25])
    for axis in (0, 1):
        h = sum(w * np.roll(h, s, axis=axis) for w, s in zip(k, (-1, 0, 1)))
    return h


def tyre_normal(size=256, depth=6.0):
    """The tread as a tangent-space normal map (+z out of the rubber, x along u, y along v)."""
    h = _tread_height(size)
    dx = (np.roll(h, -1, axis=1) - np.roll(h, 1, axis=1)) * 0.5 * depth
    dy = (np.roll(h, -1, axis=0) - np.roll(h, 1, axis=0)) * 0.5 * depth
    # Rows run top to bottom while v runs up: a step down the picture is a step down in v.
    n = np.dstack([-dx, dy, np.ones_like(h)])
    n /= np.linalg.norm(n, axis=2, keepdims=True)
    return np.clip((n * 0.5 + 0.5) * 255 + 0.5, 0, 255).astype(np.uint8)


def tyre_surface(size=256):
    """Roughness in green (the worn blocks a little smoother than the grooves), metallic in
    blue (none), red unused."""
    h = _tread_height(size)
    img = np.zeros((size, size, 3))
    img[..., 0] = 1.0
    img[..., 1] = 1.0 - 0.3 * h
    return np.clip(img * 255 + 0.5, 0, 255).astype(np.uint8)


ALL = {
    "asphalt.png": asphalt,
    "facade_sand.png": lambda: facade(wall=(0.88, 0.78, 0.6), glass=(0.3, 0.5, 0.75), seed=1),
    "facade_brick.png": lambda: facade(wall=(0.72, 0.33, 0.25), glass=(0.35, 0.6, 0.8), seed=2),
    "facade_white.png": lambda: facade(wall=(0.92, 0.93, 0.95), glass=(0.2, 0.45, 0.7), seed=3),
    "pavement.png": pavement,
    "tyre.png": tyre,
    "tyre_normal.png": tyre_normal,
    "tyre_surface.png": tyre_surface,
}


def build(out_dir):
    import os
    os.makedirs(out_dir, exist_ok=True)
    for name, make in ALL.items():
        write_png(os.path.join(out_dir, name), make())


if __name__ == "__main__":
    import sys
    build(sys.argv[1] if len(sys.argv) > 1 else "assets/models/textures")
