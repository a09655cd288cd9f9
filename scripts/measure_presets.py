#!/usr/bin/env python3
"""Renders a steady 440 Hz tone through each factory preset with flyvane-render and measures what
the preset does to it over its first pass: how long the pass is, how far the level falls at the
ends, where the sound sits left and right, how far the pitch glides and how much room follows.

Usage: scripts/measure_presets.py [BUILD_DIR] [PRESET ...]   (default: build, every factory preset)

The presets are read from their table in src/plugin/FactoryPresets.cpp. Level, pan and pitch are
read from a tone through the moving signal alone (mix 100, verb 0) at 8 %, 50 % and 92 % of the
first pass; the average level and the room from a hiss through the preset as it is, the room 0.2 s
after the hiss stops at mid-pass. The host tempo is 120. Only the Python standard library
is needed.
"""

import math
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 48000
TONE_HZ = 440.0
WINDOW = 480  # 10 ms
NOISE_PEAK = 30000


def write_stereo(path, seconds, sample):
    """Writes sample(i), faded in and out over 10 ms, to both channels as 16-bit WAV."""
    frames = int(seconds * RATE)
    data = bytearray()
    for i in range(frames):
        fade = min(1.0, i / 480.0, (frames - i) / 480.0)
        v = int(fade * sample(i))
        data += struct.pack("<hh", v, v)
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(data))


def write_tone(path, seconds):
    write_stereo(path, seconds, lambda i: 12000 * math.sin(2.0 * math.pi * TONE_HZ * i / RATE))


def write_noise(path, seconds):
    """A steady broadband hiss, gently low-passed: unlike the tone, it sets no room resonance ringing."""
    generator = random.Random(7)
    lowpassed = 0.0

    def sample(_):
        nonlocal lowpassed
        lowpassed += 0.3 * (generator.uniform(-1.0, 1.0) - lowpassed)
        return NOISE_PEAK * lowpassed

    write_stereo(path, seconds, sample)


def read(path):
    with wave.open(path, "rb") as f:
        n = f.getnframes()
        raw = f.readframes(n)
    samples = struct.unpack("<%dh" % (2 * n), raw)
    return samples[0::2], samples[1::2]


def render(build, preset, tone, out, extra):
    command = [os.path.join(build, "tools", "flyvane-render"), "--force", "--preset", preset] + extra + [tone, out]
    subprocess.run(command, check=True)


def db(x):
    return 20.0 * math.log10(max(x, 1e-9))


def rms(channel, start, count):
    part = channel[start:start + count]
    return math.sqrt(sum(s * s for s in part) / max(1, len(part)))


def frequency(channel, start, count):
    """Rising zero crossings, interpolated, over a stretch: the tone's frequency there."""
    crossings = []
    for i in range(start + 1, min(start + count, len(channel))):
        a, b = channel[i - 1], channel[i]
        if a < 0 <= b and b != a:
            crossings.append(i - 1 + (-a) / (b - a))
    if len(crossings) < 3:
        return None
    return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])


def semitones(hz):
    return None if hz is None else 12.0 * math.log2(hz / TONE_HZ)


NOTE_BEATS = [1 / 24, 1 / 16, 3 / 32, 1 / 12, 1 / 8, 3 / 16, 1 / 6, 1 / 4, 3 / 8, 1 / 3, 1 / 2, 3 / 4,
              2 / 3, 1, 3 / 2, 4 / 3, 2, 3, 4, 8, 16, 32]


def table(root):
    """The factory presets as the table in src/plugin/FactoryPresets.cpp holds them."""
    rows = []
    pattern = re.compile(r'^\s*\{ "([^"]+)",\s*(.*) \},\s*$')
    with open(os.path.join(root, "src", "plugin", "FactoryPresets.cpp")) as source:
        for line in source:
            match = pattern.match(line)
            if match:
                fields = [f.strip().rstrip("f") for f in match.group(2).split(",")]
                rows.append({"name": match.group(1), "note": int(fields[1]), "free": float(fields[2]),
                             "sync": fields[3] == "true", "start": fields[10]})
    return rows


def pass_seconds(preset, tempo=120.0):
    return NOTE_BEATS[preset["note"]] * 60.0 / tempo if preset["sync"] else preset["free"] / 1000.0


def measure(build, preset, workdir):
    tone = os.path.join(workdir, "tone.wav")
    # A preset that waits for cues gets one at the start; the others run from the transport's start,
    # which is also the start of a bar.
    extra = ["--cue", "0"] if preset["start"] == "cue" else []
    span = int(pass_seconds(preset) * RATE)

    # The moving signal alone, for the level, the pan and the glide over the first pass.
    moving = os.path.join(workdir, "moving.wav")
    render(build, preset["name"], tone, moving, extra + ["--set", "mix=100", "--set", "verb=0"])
    left, right = read(moving)
    both = [a + b for a, b in zip(left, right)]
    size = min(4 * WINDOW, span // 8)
    points = {"start": int(0.08 * span), "mid": span // 2 - size // 2, "end": int(0.92 * span) - size}
    report = {"pass s": span / RATE}
    levels = {}
    for name, at in points.items():
        levels[name] = (rms(left, at, size), rms(right, at, size))
        report["pitch " + name] = semitones(frequency(both, at, size))
    mid = levels["mid"][0] + levels["mid"][1]
    ends = (levels["start"][0] + levels["start"][1] + levels["end"][0] + levels["end"][1]) / 2.0
    report["ends dB"] = db(ends) - db(mid)
    report["L-R start dB"] = db(levels["start"][0]) - db(levels["start"][1])
    report["L-R end dB"] = db(levels["end"][0]) - db(levels["end"][1])

    # The preset as it is, on the hiss: the average level over the first pass (two seconds at
    # least) against the hiss's own, which the output gain can even out between presets.
    noise = os.path.join(workdir, "noise.wav")
    whole = os.path.join(workdir, "whole.wav")
    render(build, preset["name"], noise, whole, extra)
    left, right = read(whole)
    source, _ = read(noise)
    count = max(span, 2 * RATE)
    report["level dB"] = db(rms(left, 0, count) + rms(right, 0, count)) - db(2 * rms(source, 0, count))

    # And with the hiss stopping at mid-pass: how loud the room rings on 0.2 s later, against the
    # hiss's last 40 ms at full level.
    burst = os.path.join(workdir, "burst.wav")
    write_noise(burst, span / 2 / RATE)
    full = os.path.join(workdir, "full.wav")
    render(build, preset["name"], burst, full, extra + ["--tail", "1"])
    left, right = read(full)
    stop = len(left) - RATE
    before = rms(left, stop - 5 * WINDOW, 4 * WINDOW) + rms(right, stop - 5 * WINDOW, 4 * WINDOW)
    after = rms(left, stop + 20 * WINDOW, 10 * WINDOW) + rms(right, stop + 20 * WINDOW, 10 * WINDOW)
    report["room dB"] = db(after) - db(before) if before > 0 else None
    return report


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    wanted = sys.argv[2:]
    presets = [p for p in table(root) if not wanted or p["name"] in wanted]
    columns = ["pass s", "level dB", "ends dB", "L-R start dB", "L-R end dB", "pitch start", "pitch mid", "pitch end", "room dB"]
    print("| preset | " + " | ".join(columns) + " |")
    print("|---" * (len(columns) + 1) + "|")
    with tempfile.TemporaryDirectory() as workdir:
        longest = max(pass_seconds(p) for p in presets)
        write_tone(os.path.join(workdir, "tone.wav"), max(4.0, longest + 0.5))
        write_noise(os.path.join(workdir, "noise.wav"), max(4.0, longest + 0.5))
        for preset in presets:
            values = measure(build, preset, workdir)
            # A room that never rang (Verb 0) reads as silence, shown as a dash.
            digits = {c: 2 if c == "pass s" else 1 for c in columns}
            cells = ["-" if values[c] is None or values[c] < -120.0 else
                     "%.*f" % (digits[c], round(values[c], digits[c]) + 0.0) for c in columns]
            print("| " + preset["name"] + " | " + " | ".join(cells) + " |", flush=True)


if __name__ == "__main__":
    main()
