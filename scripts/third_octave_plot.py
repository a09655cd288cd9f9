#!/usr/bin/env python3
"""Plots binaural output against stereo in third octaves, raw set and diffuse-field equalised, from
the lines binaural_test prints. Usage:

  build/tests/plugin/binaural_test --gtest_filter='*Orbit*BuiltIn' | scripts/third_octave_plot.py OUT.png
"""
import math
import re
import sys

from PIL import Image, ImageDraw

WIDTH, HEIGHT, MARGIN = 900, 420, 60
LOW_HZ, HIGH_HZ, RANGE_DB = 100.0, 16000.0, 15.0


def curves(lines):
    found = {}
    for line in lines:
        match = re.match(r"\[\w+\] (raw set, )?binaural - stereo, dB:(.*)", line.strip())
        if match:
            points = [tuple(float(v) for v in pair.split(":")) for pair in match.group(2).split()]
            found["raw" if match.group(1) else "equalised"] = points
    return found


def x_of(hz):
    return MARGIN + (WIDTH - 2 * MARGIN) * math.log(hz / LOW_HZ) / math.log(HIGH_HZ / LOW_HZ)


def y_of(db):
    return HEIGHT / 2 - (HEIGHT / 2 - MARGIN / 2) * db / RANGE_DB


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = curves(sys.stdin)
    if len(found) != 2:
        sys.exit("no raw and equalised lines in the input")

    image = Image.new("RGB", (WIDTH, HEIGHT), "white")
    draw = ImageDraw.Draw(image)
    # The tests' bounds: 1.5 dB to 4 kHz, 4 dB to 12.5 kHz.
    draw.rectangle([x_of(125), y_of(1.5), x_of(4000), y_of(-1.5)], fill=(225, 240, 225))
    draw.rectangle([x_of(4000), y_of(4), x_of(12500), y_of(-4)], fill=(235, 245, 235))
    for db in range(-15, 16, 5):
        draw.line([x_of(LOW_HZ), y_of(db), x_of(HIGH_HZ), y_of(db)], fill=(200, 200, 200) if db else "black")
        draw.text((8, y_of(db) - 6), f"{db:+d} dB" if db else "0 dB", fill="black")
    for hz in (125, 250, 500, 1000, 2000, 4000, 8000, 16000):
        draw.line([x_of(hz), y_of(RANGE_DB), x_of(hz), y_of(-RANGE_DB)], fill=(200, 200, 200))
        draw.text((x_of(hz) - 12, HEIGHT - MARGIN / 2 + 4), f"{hz / 1000:g}k" if hz >= 1000 else str(hz), fill="black")
    for name, colour in (("raw", (200, 60, 40)), ("equalised", (30, 90, 200))):
        points = [(x_of(hz), y_of(db)) for hz, db in found[name]]
        draw.line(points, fill=colour, width=3)
        for x, y in points:
            draw.ellipse([x - 3, y - 3, x + 3, y + 3], fill=colour)
    draw.text((MARGIN + 10, 10), "Binaural - Stereo, pink noise around an orbit, third octaves", fill="black")
    draw.text((MARGIN + 10, 26), "red: raw set    blue: diffuse-field EQ", fill="black")
    image.save(sys.argv[1])


if __name__ == "__main__":
    main()
