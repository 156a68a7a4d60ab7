#!/usr/bin/python3
"""The end-to-end tests' model of the image, against values worked out by
hand from the rules (the header bytes of the defaults, known trains)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from train_model import image, read_field  # noqa: E402

DEFAULT_HEADER = bytes.fromhex(
    "52494646 6AAC0000 57415645 666D7420 12000000 01000100 44AC0000 44AC0000"
    " 01000800 0000 64617461 44AC0000".replace(" ", ""))

CASES = [
    # pause, pulse, size, rate, data size, first samples
    ("1000", "1000", "1000", "44100", 44100, [254] * 44 + [1] * 44 + [254]),
    ("1000", "3000", "1000", "1500", 1500, [254, 254, 254, 254, 1, 1, 254]),  # 4.5 -> 4
    ("40000", "40000", "1000", "44100", 44100, [254] * 1838 + [1]),  # 1837.5 -> 1838
    ("1000000", "1", "2", "2", 0, []),  # the empty image
    ("1000", "3000", "1000", "500", 500, [254, 254, 254]),  # 1.5 -> 2: all high
    ("0", "1000", "1001", "44100", 44144, [254] * 22 + [1] * 22),  # f from "0", pause corrected
]


def main():
    failures = []
    wave = image("1000", "1000", "1000", "44100")
    if wave[:46] != DEFAULT_HEADER or len(wave) != 44146 or wave[-12:] != bytes([254] * 12):
        failures.append("the defaults' header or tail")
    for pause, pulse, size, rate, data_size, first in CASES:
        wave = image(pause, pulse, size, rate)
        if len(wave) != 46 + data_size or list(wave[46:46 + len(first)]) != first:
            failures.append(f"{pause}/{pulse}/{size}/{rate}")
    for text, value in [(" +25x", 25), ("-7", -7), ("4294967296", 0), ("2147483648", -(2**31)),
                        ("4294966296", -1000), ("", 0), ("\t 42", 42), ("--7", 0)]:
        if read_field(text) != value:
            failures.append(f"field {text!r}")
    if image("0", "0", "1000", "44100") is not None:
        failures.append("a zero sum formed a train")
    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    print(f"{len(failures)} checks failed" if failures else "the model holds")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
