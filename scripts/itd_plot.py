#!/usr/bin/env python3
"""Plots the interaural time difference of a binaural WAV file over time: the lag of the right
channel behind the left in 20 ms windows, from the peak of their cross-correlation. Positive is a
source on the left. Usage: itd_plot.py IN.wav OUT.png [PASS_SECONDS]"""
import sys
import wave

import numpy as np
from PIL import Image, ImageDraw


def read(path):
    with wave.open(path) as w:
        frames, width, channels, rate = w.readframes(w.getnframes()), w.getsampwidth(), w.getnchannels(), w.getframerate()
    if width == 3:
        raw = np.frombuffer(frames, dtype=np.uint8).reshape(-1, 3)
        ints = (raw[:, 0].astype(np.int32) | (raw[:, 1].astype(np.int32) << 8) | (raw[:, 2].astype(np.int32) << 16))
        ints = np.where(ints >= 1 << 23, ints - (1 << 24), ints)
        data = ints / float(1 << 23)
    else:
        data = np.frombuffer(frames, dtype={2: np.int16, 4: np.int32}[width]) / float(1 << (8 * width - 1))
    return data.reshape(-1, channels), rate


def itds(signal, rate, window_seconds=0.02, most_seconds=0.001):
    window, most = int(window_seconds * rate), int(most_seconds * rate)
    times, values = [], []
    for start in range(most, len(signal) - window - most, window):
        left = signal[start:start + window, 0]
        if np.sqrt(np.mean(left ** 2)) < 1e-4:
            continue
        lags = range(-most, most + 1)
        c = [np.dot(left, signal[start + lag:start + lag + window, 1]) for lag in lags]
        k = int(np.argmax(c))
        offset = 0.0
        if 0 < k < len(c) - 1:
            a, b, d = c[k - 1], c[k], c[k + 1]
            offset = 0.5 * (a - d) / (a - 2 * b + d) if a - 2 * b + d != 0 else 0.0
        times.append((start + window / 2) / rate)
        values.append((lags[k] + offset) / rate * 1e6)
    return np.array(times), np.array(values)


def main():
    signal, rate = read(sys.argv[1])
    times, values = itds(signal, rate)
    width, height, left, top, right, bottom = 1200, 400, 70, 40, 24, 40
    image = Image.new("RGB", (width, height), (22, 24, 29))
    draw = ImageDraw.Draw(image)
    area = (left, top, width - right, height - bottom)
    duration = len(signal) / rate
    x = lambda t: area[0] + (area[2] - area[0]) * t / duration
    y = lambda us: area[1] + (area[3] - area[1]) * (800 - us) / 1600
    for us in range(-800, 801, 400):
        draw.line([(area[0], y(us)), (area[2], y(us))], fill=(50, 52, 58))
        draw.text((8, y(us) - 6), f"{us:+d} µs", fill=(184, 188, 198))
    if len(sys.argv) > 3:
        step = float(sys.argv[3])
        t = step
        while t < duration:
            draw.line([(x(t), area[1]), (x(t), area[3])], fill=(70, 72, 80))
            t += step
    draw.rectangle(area, outline=(80, 82, 90))
    draw.text((left, 12), "Interaural time difference (right ear behind left; + is the source on the left)", fill=(255, 255, 255))
    points = [(x(t), y(v)) for t, v in zip(times, values)]
    if len(points) > 1:
        draw.line(points, fill=(0, 209, 255), width=2)
    image.save(sys.argv[2])


if __name__ == "__main__":
    main()
