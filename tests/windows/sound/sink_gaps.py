#!/usr/bin/python3
"""Blocks of silence inside the sound of a raw recording made at the sink's
own spec: what a sound server plays when a stream runs dry (behind Wine,
when winepulse's thread misses its deadline on a busy machine, or the
server itself is held up).

  sink_gaps.py strip RECORDING OUT FORMAT CHANNELS RATE
      writes the recording to OUT without the silence inside its sound,
      prints how many blocks there were; exit 1 if they add up to half the
      sound or more (a stream that is mostly dry is a fault, not load)
  sink_gaps.py last RECORDING FORMAT CHANNELS RATE
      prints the frame index of the last sound sample (-1 for none)
  sink_gaps.py split RECORDING BEFORE AFTER FORMAT CHANNELS RATE LEVEL
      cuts the recording at the first frame whose first channel is LEVEL
      (a marker sound), writing what comes before and from there on;
      exit 1 if there is no such frame
  sink_gaps.py wait RECORDING FORMAT CHANNELS RATE SECONDS
      waits until the recording, still being written, holds SECONDS of
      sound from its first sound sample on; exit 1 if not within 60 s (a
      bound against hangs only)
  sink_gaps.py marker FILE
      writes a marker sound: a WAV, u8 mono 44100 Hz, of 100 ms (4410
      samples) at a constant 200, a level no train of the model has
"""
import array
import struct
import sys
import time

SILENCE = {"u8": ("B", 128), "s16le": ("h", 0), "float32le": ("f", 0.0)}


def frames_of(path, fmt, channels):
    code, _ = SILENCE[fmt]
    data = array.array(code)
    blob = open(path, "rb").read()
    data.frombytes(blob[: len(blob) - len(blob) % (data.itemsize * channels)])
    return data


def strip(path, out, fmt, channels, rate):
    data = frames_of(path, fmt, channels)
    silence = SILENCE[fmt][1]
    frames = [data[i : i + channels] for i in range(0, len(data), channels)]
    sound = [i for i, f in enumerate(frames) if f[0] != silence]
    if not sound:
        print("no sound")
        return 1
    first, last = sound[0], sound[-1]
    gaps, run, kept = [], 0, frames[:first]
    for f in frames[first : last + 1]:
        if f[0] == silence:
            run += 1
            continue
        if run:
            gaps.append(run)
            run = 0
        kept.append(f)
    kept += frames[last + 1 :]
    with open(out, "wb") as o:
        for f in kept:
            o.write(f.tobytes())
    inserted = sum(gaps)
    print(f"{len(gaps)} blocks of silence inserted into {last - first + 1 - inserted} samples of "
          f"sound ({inserted} samples, {1000.0 * inserted / rate:.1f} ms): {gaps[:10]}")
    return 1 if inserted * 2 >= last - first + 1 else 0


def wait(path, fmt, channels, rate, seconds):
    silence = SILENCE[fmt][1]
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        data = frames_of(path, fmt, channels)
        first = next((i for i in range(0, len(data), channels) if data[i] != silence), None)
        if first is not None and (len(data) - first) // channels >= seconds * rate:
            return 0
        time.sleep(0.02)
    return 1


def marker(path):
    n = 4410
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + n) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, 1, 1, 44100, 44100, 1, 8) + b"data" +
                struct.pack("<I", n) + bytes([200]) * n)
    return 0


def main(argv):
    mode = argv[1] if len(argv) > 1 else ""
    if mode == "strip" and len(argv) == 7 and argv[4] in SILENCE:
        return strip(argv[2], argv[3], argv[4], int(argv[5]), int(argv[6]))
    if mode == "last" and len(argv) == 6 and argv[3] in SILENCE:
        data, channels = frames_of(argv[2], argv[3], int(argv[4])), int(argv[4])
        silence = SILENCE[argv[3]][1]
        last = max((i // channels for i in range(0, len(data), channels) if data[i] != silence),
                   default=-1)
        print(last)
        return 0
    if mode == "split" and len(argv) == 9 and argv[5] in SILENCE:
        channels = int(argv[6])
        data = frames_of(argv[2], argv[5], channels)
        level = float(argv[8]) if argv[5] == "float32le" else int(argv[8])
        at = next((i for i in range(0, len(data), channels) if data[i] == level), None)
        if at is None:
            print(f"no frame at level {level}", file=sys.stderr)
            return 1
        open(argv[3], "wb").write(data[:at].tobytes())
        open(argv[4], "wb").write(data[at:].tobytes())
        return 0
    if mode == "wait" and len(argv) == 7 and argv[3] in SILENCE:
        return wait(argv[2], argv[3], int(argv[4]), int(argv[5]), float(argv[6]))
    if mode == "marker" and len(argv) == 3:
        return marker(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
