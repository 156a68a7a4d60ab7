#!/usr/bin/python3
"""A peer that plays an image exactly: writes to standard output the raw
stream a sound client sends for it, for `pacat --raw`.

  sink_peer.py IMAGE RATE FORMAT [PASSES]

IMAGE is an 8-bit mono WAV (pulsegen-wav's output). Without PASSES the
image once; with PASSES its whole periods repeated PASSES times (what a
seamless loop sends). RATE other than the image's converts by sample and
hold (sink sample j takes image sample floor(j * image rate / RATE)), the
conversion that keeps a rectangle rectangular. FORMAT: u8 (the image's
bytes) or s16le ((v - 128) * 256, exact), mono.
"""
import array
import sys

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from capture_check import data_of, loop_span  # noqa: E402


def stream(samples, image_rate, rate, fmt, passes):
    if passes is not None:
        samples = loop_span(samples) * passes
    if rate != image_rate:
        n = len(samples) * rate // image_rate
        samples = bytes(samples[j * image_rate // rate] for j in range(n))
    if fmt == "u8":
        return bytes(samples)
    out = array.array("h", ((v - 128) * 256 for v in samples))
    if sys.byteorder != "little":
        out.byteswap()
    return out.tobytes()


def main(argv):
    if len(argv) not in (4, 5) or argv[3] not in ("u8", "s16le"):
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        samples, image_rate = data_of(f.read(), argv[1], False)
    passes = int(argv[4]) if len(argv) == 5 else None
    sys.stdout.buffer.write(stream(samples, image_rate, int(argv[2]), argv[3], passes))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
