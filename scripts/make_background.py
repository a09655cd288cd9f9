#!/usr/bin/env python3
"""Generate the editor background picture (resources/background.png).

A dark night sky: a smooth deep blue/violet field with faint nebula clouds,
a sparse star field and one bright soft glow. The editor draws the picture
scaled by 0.25 into its 800 x 500 window, so the picture is 3200 x 2000.
The window areas where the controls sit are kept dark: the glow and the
clouds fade out before reaching them and only tiny, dim stars are allowed
inside them.

The output is deterministic: the same script run with the same numpy and
Pillow gives the same bytes.

Usage: make_background.py [OUTPUT_PATH]
    OUTPUT_PATH defaults to resources/background.png in the repository root.

Needs numpy and Pillow (Debian: python3-numpy, python3-pil).
"""

import os
import sys

import numpy as np
from PIL import Image

WIDTH, HEIGHT = 3200, 2000
SCALE = 4  # picture pixels per window pixel (window is 800 x 500)

GLOW_CENTRE = (1595.0, 900.0)  # picture pixels

# Window rectangles (x, y, w, h) where controls are drawn; kept dark.
CONTROL_RECTS_WINDOW = [
    (55, 168, 100, 130),
    (644, 168, 100, 160),
    (291, 366, 220, 60),
    (16, 450, 767, 45),
]

SEED = 20240611

# 4x4 ordered-dither matrix: hides 8-bit banding in the smooth gradients
# while staying periodic, so it compresses well and averages out exactly
# when the picture is drawn at a quarter of its size.
BAYER4 = (np.array([[0, 8, 2, 10],
                    [12, 4, 14, 6],
                    [3, 11, 1, 9],
                    [15, 7, 13, 5]], dtype=np.float32) + 0.5) / 16.0 - 0.5


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def control_rects():
    return [(x * SCALE, y * SCALE, w * SCALE, h * SCALE)
            for (x, y, w, h) in CONTROL_RECTS_WINDOW]


def rect_distance(xx, yy, rect):
    """Distance from each point to the rectangle (0 inside)."""
    x, y, w, h = rect
    dx = np.maximum(np.maximum(x - xx, 0.0), xx - (x + w))
    dy = np.maximum(np.maximum(y - yy, 0.0), yy - (y + h))
    return np.sqrt(dx * dx + dy * dy)


def protection_mask(xx, yy, margin, feather):
    """1 inside the (expanded) control rectangles, fading to 0 outside."""
    m = np.zeros(xx.shape, dtype=np.float32)
    for r in control_rects():
        d = rect_distance(xx, yy, r)
        m = np.maximum(m, 1.0 - smoothstep(margin, margin + feather, d))
    return m


def in_protected(x, y, margin):
    for (rx, ry, rw, rh) in control_rects():
        if rx - margin <= x <= rx + rw + margin and ry - margin <= y <= ry + rh + margin:
            return True
    return False


def value_noise(rng, cells_x, cells_y):
    """Smooth noise: a coarse random grid upsampled with bicubic filtering."""
    grid = rng.random((cells_y + 3, cells_x + 3)).astype(np.float32)
    img = Image.fromarray(grid, mode="F")
    big = img.resize((WIDTH + 3 * WIDTH // cells_x, HEIGHT + 3 * HEIGHT // cells_y),
                     Image.BICUBIC)
    ox = WIDTH // cells_x
    oy = HEIGHT // cells_y
    arr = np.asarray(big, dtype=np.float32)[oy:oy + HEIGHT, ox:ox + WIDTH]
    return arr


def fractal_noise(rng, base_cells, octaves):
    total = np.zeros((HEIGHT, WIDTH), dtype=np.float32)
    amp, norm = 1.0, 0.0
    cells = base_cells
    for _ in range(octaves):
        total += amp * value_noise(rng, cells, max(2, cells * HEIGHT // WIDTH))
        norm += amp
        amp *= 0.5
        cells *= 2
    return total / norm


def make_sky(rng, xx, yy):
    """Background field: vertical gradient, faint nebula clouds, vignette."""
    v = yy / HEIGHT
    top = np.array([4.0, 5.0, 16.0], dtype=np.float32)
    mid = np.array([8.0, 8.0, 26.0], dtype=np.float32)
    bottom = np.array([6.0, 4.0, 15.0], dtype=np.float32)
    t1 = smoothstep(0.0, 0.45, v)[..., None]
    t2 = smoothstep(0.45, 1.0, v)[..., None]
    sky = top * (1 - t1) + mid * t1
    sky = sky * (1 - t2) + bottom * t2

    # Nebula clouds: two layers of fractal noise, violet and blue, thresholded
    # so they form patches rather than a uniform haze.
    n1 = fractal_noise(rng, 5, 5)
    n2 = fractal_noise(rng, 7, 5)
    c1 = smoothstep(0.50, 0.78, n1)
    c2 = smoothstep(0.52, 0.80, n2)

    # Clouds are strongest in a band around the glow, weaker far away.
    gx, gy = GLOW_CENTRE
    dx = (xx - gx) / 1500.0
    dy = (yy - gy) / 650.0
    band = np.exp(-(dx * dx + dy * dy))
    keep = 1.0 - 0.85 * protection_mask(xx, yy, 40.0, 260.0)
    w1 = (c1 * (0.35 + 0.65 * band) * keep)[..., None]
    w2 = (c2 * (0.30 + 0.70 * band) * keep)[..., None]
    violet = np.array([26.0, 10.0, 40.0], dtype=np.float32)
    blue = np.array([6.0, 16.0, 38.0], dtype=np.float32)
    sky = sky + w1 * violet + w2 * blue

    # Soft vignette towards the corners.
    cx = (xx - WIDTH / 2) / (WIDTH / 2)
    cy = (yy - HEIGHT / 2) / (HEIGHT / 2)
    vig = 1.0 - 0.35 * smoothstep(0.5, 1.5, np.sqrt(cx * cx + cy * cy))
    return sky * vig[..., None]


def make_glow(xx, yy):
    """The bright soft glow: white core, cyan halo, blue haze."""
    gx, gy = GLOW_CENTRE
    dx = xx - gx
    dy = yy - gy
    # Slightly flattened, and a little tighter below the centre.
    sy = np.where(dy > 0, 1.30, 1.12).astype(np.float32)
    r = np.sqrt(dx * dx + (dy * sy) ** 2)

    core = np.exp(-(r / 26.0) ** 2)
    inner = np.exp(-(r / 85.0) ** 2)
    halo = np.exp(-r / 120.0)
    haze = np.exp(-(r / 360.0) ** 2)
    fade = 1.0 - smoothstep(380.0, 720.0, r)

    white = np.array([1.00, 1.00, 1.00], dtype=np.float32)
    pale = np.array([0.75, 0.95, 1.00], dtype=np.float32)
    cyan = np.array([0.25, 0.80, 1.00], dtype=np.float32)
    blue = np.array([0.12, 0.30, 0.85], dtype=np.float32)

    light = (core[..., None] * white * 3.2
             + inner[..., None] * pale * 1.1
             + halo[..., None] * cyan * 0.9
             + (haze * fade)[..., None] * blue * 0.40)

    # Faint four-pointed rays through the core.
    adx = np.abs(dx)
    ady = np.abs(dy)
    ray_h = np.exp(-(ady / 3.0) ** 2) * np.exp(-adx / 260.0)
    ray_v = np.exp(-(adx / 3.0) ** 2) * np.exp(-ady / 170.0)
    light = light + ((ray_h + ray_v) * 0.55)[..., None] * pale
    return light


def splat_star(acc, x, y, sigma, colour, peak, spikes=0.0):
    """Add one star (a Gaussian, optionally with a soft halo and spikes)."""
    rad = int(np.ceil(max(sigma * 9.0, 100.0 * spikes) + 2))
    x0, x1 = max(0, int(x) - rad), min(WIDTH, int(x) + rad + 1)
    y0, y1 = max(0, int(y) - rad), min(HEIGHT, int(y) + rad + 1)
    if x0 >= x1 or y0 >= y1:
        return
    px = np.arange(x0, x1, dtype=np.float32)[None, :] - x
    py = np.arange(y0, y1, dtype=np.float32)[:, None] - y
    r2 = px * px + py * py
    f = np.exp(-r2 / (2.0 * sigma * sigma)) + 0.08 * np.exp(-r2 / (2.0 * (3.0 * sigma) ** 2))
    if spikes:
        ax, ay = np.abs(px), np.abs(py)
        sp = (np.exp(-(ay / 1.2) ** 2) * np.exp(-ax / (14.0 * spikes))
              + np.exp(-(ax / 1.2) ** 2) * np.exp(-ay / (14.0 * spikes)))
        f = f + 0.35 * sp
    acc[y0:y1, x0:x1] += (f * peak)[..., None] * colour


STAR_COLOURS = np.array([
    [0.78, 0.86, 1.00],  # blue-white
    [0.90, 0.94, 1.00],  # white
    [1.00, 1.00, 1.00],  # white
    [1.00, 0.95, 0.84],  # pale yellow
    [1.00, 0.86, 0.70],  # orange
    [0.70, 0.90, 1.00],  # cyan-white
], dtype=np.float32)
STAR_COLOUR_WEIGHTS = np.array([0.22, 0.28, 0.20, 0.15, 0.07, 0.08])


def make_stars(rng):
    acc = np.zeros((HEIGHT, WIDTH, 3), dtype=np.float32)
    gx, gy = GLOW_CENTRE

    def colour():
        return STAR_COLOURS[rng.choice(len(STAR_COLOURS), p=STAR_COLOUR_WEIGHTS)]

    # Tiers: (count, sigma range, peak range, spike strength)
    tiers = [
        (5200, (0.55, 0.9), (0.10, 0.45), 0.0),   # faint dust of tiny stars
        (1300, (0.9, 1.5), (0.30, 0.80), 0.0),    # small stars
        (260, (1.5, 2.6), (0.55, 1.00), 0.0),     # medium stars
        (34, (2.6, 3.8), (0.90, 1.30), 1.0),      # bright stars with halo
        (7, (3.8, 5.0), (1.20, 1.60), 1.8),       # a few brilliant stars
    ]
    for count, (s0, s1), (p0, p1), spikes in tiers:
        for _ in range(count):
            x = rng.uniform(0, WIDTH)
            y = rng.uniform(0, HEIGHT)
            sigma = rng.uniform(s0, s1)
            peak = rng.uniform(p0, p1)
            col = colour()
            big = sigma > 1.5
            # Inside the control areas (and a margin around them) only stars
            # smaller than one window pixel are kept, and they are dimmed.
            if in_protected(x, y, 40.0 + 12.0 * sigma * (1.0 + 4.0 * spikes)):
                if big:
                    continue
                peak *= 0.35
            # Leave the glow's core clean.
            if (x - gx) ** 2 + (y - gy) ** 2 < 140.0 ** 2 and big:
                continue
            splat_star(acc, x, y, sigma, col, peak, spikes)
    return acc


def tonemap(x):
    """Soft-clip linear light (0..inf) to 0..1."""
    return 1.0 - np.exp(-x)


def build():
    rng = np.random.default_rng(SEED)
    yy, xx = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float32)

    sky = make_sky(rng, xx, yy) / 255.0            # already display values
    glow = make_glow(xx, yy)
    stars = make_stars(rng)

    light = tonemap(glow + stars * 1.6)
    img = 1.0 - (1.0 - sky) * (1.0 - light)        # screen blend
    del glow, stars, light, sky

    dither = np.tile(BAYER4, (HEIGHT // 4, WIDTH // 4))[..., None]
    rgb = np.clip(np.floor(img * 255.0 + 0.5 + dither), 0, 255).astype(np.uint8)
    alpha = np.full((HEIGHT, WIDTH, 1), 255, dtype=np.uint8)
    return np.concatenate([rgb, alpha], axis=2)


def main(argv):
    if len(argv) > 2:
        sys.stderr.write(__doc__)
        return 2
    if len(argv) == 2:
        out = argv[1]
    else:
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        out = os.path.join(root, "resources", "background.png")
    rgba = build()
    img = Image.fromarray(rgba, mode="RGBA")
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    img.save(out, format="PNG", optimize=False, compress_level=9)
    print("wrote %s (%dx%d)" % (out, WIDTH, HEIGHT))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
