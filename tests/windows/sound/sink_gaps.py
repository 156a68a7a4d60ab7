#!/usr/bin/python3
"""Silence inside the sound of a raw recording at the sink's own spec: the
blocks a server plays when a stream runs dry.

  sink_gaps.py RECORDING FORMAT CHANNELS RATE
      prints the count and sizes; exit 1 if there is any
  sink_gaps.py --last RECORDING FORMAT CHANNELS RATE
      prints the frame index of the last sound sample (-1 for none)
"""
import array
import sys

SILENCE = {"u8": ("B", 128), "s16le": ("h", 0), "float32le": ("f", 0.0)}


def first_channel(path, fmt, channels):
    code, _ = SILENCE[fmt]
    data = array.array(code)
    blob = open(path, "rb").read()
    data.frombytes(blob[: len(blob) - len(blob) % (data.itemsize * channels)])
    return data[0::channels]


def main(argv):
    last = argv[1:2] == ["--last"]
    args = argv[2:] if last else argv[1:]
    if len(args) != 4 or args[1] not in SILENCE:
        print(__doc__, file=sys.stderr)
        return 2
    samples = first_channel(args[0], args[1], int(args[2]))
    silence = SILENCE[args[1]][1]
    sound = [i for i, v in enumerate(samples) if v != silence]
    if last:
        print(sound[-1] if sound else -1)
        return 0
    if not sound:
        print("no sound")
        return 1
    gaps, run = [], 0
    for v in samples[sound[0] : sound[-1] + 1]:
        if v == silence:
            run += 1
        elif run:
            gaps.append(run)
            run = 0
    rate = int(args[3])
    print(f"{len(gaps)} blocks of silence inside {sound[-1] - sound[0] + 1} samples of sound "
          f"({sum(gaps)} samples, {1000.0 * sum(gaps) / rate:.1f} ms): {gaps[:10]}")
    return 1 if gaps else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
