#!/usr/bin/python3
"""The pulse-train image as the rules describe it, sample by sample: the
expectation the end-to-end tests compare captures with. It shares no code
with the program (neither pulsegen-wav nor the core library), so a fault in
the program's image cannot hide in the expectation.

  train_model.py OUT PAUSE PULSE SIZE RATE

Reads the four field texts as the window reads them, applies Start's
corrections, and writes the WAV image to OUT (exit 2 when no train can be
formed).
"""
import struct
import sys


def read_field(text):
    """Blanks and tabs skipped, one optional sign, digits up to the first
    non-digit, with 32-bit two's-complement wrap-around; no digits read 0."""
    i = 0
    while i < len(text) and text[i] in " \t":
        i += 1
    negative = False
    if i < len(text) and text[i] in "+-":
        negative = text[i] == "-"
        i += 1
    value = 0
    while i < len(text) and "0" <= text[i] <= "9":
        value = (value * 10 + ord(text[i]) - ord("0")) % 2**32
        i += 1
    if negative:
        value = (2**32 - value) % 2**32
    return value - 2**32 if value >= 2**31 else value


def wrap32(value):
    value %= 2**32
    return value - 2**32 if value >= 2**31 else value


def frequency(pause, pulse):
    """round(1000000 / (pause + pulse)) in doubles, halves to even (Python's
    round() on a float); no finite quotient gives -2147483648."""
    total = float(pause) + float(pulse)
    if total == 0:
        return -(2**31)
    rounded = round(1000000.0 / total)
    return rounded if -(2**31) <= rounded < 2**31 else -(2**31)


def image(pause_text, pulse_text, size_text, rate_text):
    pause, pulse = read_field(pause_text), read_field(pulse_text)
    size, rate = read_field(size_text), read_field(rate_text)
    hz = frequency(pause, pulse)  # from the values as read
    if pause <= 0:
        pause = 1000
    if pulse <= 0:
        pulse = 1000
    if size <= 1:
        size = 1000
    if rate < wrap32(2 * hz):
        rate = wrap32(2 * hz)
    if hz < 1 or hz > round(0.6 * rate):
        return None
    period = rate // hz
    divisor = pause / pulse
    if divisor <= 1.0:
        divisor = pause / pulse + 1.0
    high = min(max(round(period / divisor), 0), period)
    data_size = int(size * rate / 1000.0)
    samples = bytes(254 if k % period < high else 1 for k in range(data_size))
    header = b"RIFF" + struct.pack("<I", data_size + 38) + b"WAVEfmt "
    header += struct.pack("<IHHIIHHH", 18, 1, 1, rate, rate, 1, 8, 0)
    header += b"data" + struct.pack("<I", data_size)
    return header + samples


def main(argv):
    if len(argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    wave = image(*argv[2:])
    if wave is None:
        print("train_model: no train can be formed", file=sys.stderr)
        return 2
    with open(argv[1], "wb") as f:
        f.write(wave)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
