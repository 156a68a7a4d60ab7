#!/usr/bin/python3
"""sink_check.py against small synthetic recordings: a good one for each sink
kind, and a bad one for each check (the faults sound servers and layers
were seen to make: ringing, a stereo pan, float mixing to u8, a dropped or
shifted edge, drift across a loop's seam, a gap, the drain's padding)."""
import array
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from capture_check import Failure  # noqa: E402
from sink_check import check  # noqa: E402
from train_model import image  # noqa: E402

# 100 ms at the defaults: 88-sample periods, 44 high; 4410 samples, so a
# loop repeats 50 whole periods (4400 samples).
IMAGE = image("1000", "1000", "100", "44100")[46:]
HIGH = {"u8": 254, "s16le": 32256, "float32le": 0.984375}
LOW = {"u8": 1, "s16le": -32512, "float32le": -0.9921875}
SILENT = {"u8": 128, "s16le": 0, "float32le": 0.0}
CODE = {"u8": "B", "s16le": "h", "float32le": "f"}


def held(samples, rate, per_pass=None):
    """Sample-and-hold from 44100 Hz to rate; per_pass rounds each pass of
    that many image samples to whole sink samples (a seam that drifts)."""
    if rate == 44100:
        return list(samples)
    if per_pass is None:
        return [samples[j * 44100 // rate] for j in range(len(samples) * rate // 44100)]
    out, span = [], samples[:per_pass]
    for _ in range(len(samples) // per_pass):
        out += held(span, rate)
    return out


def recording(levels, fmt, channels=1, lead=300, tail=300, right=None):
    """levels: True/False (high/low) or raw values; silence around them."""
    values = [SILENT[fmt]] * lead
    values += [(HIGH[fmt] if v else LOW[fmt]) if isinstance(v, bool) else v for v in levels]
    values += [SILENT[fmt]] * tail
    frames = array.array(CODE[fmt])
    for i, v in enumerate(values):
        frames.append(v)
        for _ in range(channels - 1):
            frames.append(right[i] if right is not None else v)
    return frames.tobytes()


def bits(samples):
    return [v == 254 for v in samples]


LOOP_SPAN = IMAGE[:4400]
once44 = bits(IMAGE)
once48 = bits(held(IMAGE, 48000))
loop44 = bits(LOOP_SPAN * 6)
loop48 = bits(held(LOOP_SPAN * 6, 48000))
# A loop turned to once: three passes, then the image's end (its last 10
# samples, a partial period).
ends44 = bits(LOOP_SPAN * 3 + IMAGE[4400:])
ends48 = bits(held(LOOP_SPAN * 3 + IMAGE[4400:], 48000))


def shifted_edge(levels, edge_no, by):
    """Moves the edge_no-th level change by `by` samples."""
    out = list(levels)
    changes = [i for i in range(1, len(out)) if out[i] != out[i - 1]]
    i = changes[edge_no]
    if by > 0:
        out[i:i + by] = [out[i - 1]] * by
    else:
        out[i + by:i] = [out[i]] * -by
    return out


def edited(levels, at, values):
    out = list(levels)
    out[at:at + len(values)] = values
    return out


# name, recording, format, channels, rate, passes (None: once), expect pass
CASES = [
    ("u8 mono 44100, exact", recording(once44, "u8"), "u8", 1, 44100, None, True),
    ("s16le stereo 44100, exact", recording(once44, "s16le", 2), "s16le", 2, 44100, None, True),
    ("float32 stereo 48000, held", recording(once48, "float32le", 2), "float32le", 2, 48000, None, True),
    ("48000, an edge one sample early", recording(shifted_edge(once48, 3, -1), "float32le"),
     "float32le", 1, 48000, None, True),
    ("loop at 44100, seamless", recording(loop44[:-37], "u8"), "u8", 1, 44100, 5, True),
    ("loop at 48000, seamless", recording(loop48[:-37], "float32le", 2), "float32le", 2, 48000, 5, True),
    # bad: one per check
    ("no sound", recording([], "u8"), "u8", 1, 44100, None, False),
    ("stereo panned (x 0.5957)", recording([19215 if v else -19368 for v in once44], "s16le", 2),
     "s16le", 2, 44100, None, False),
    ("u8 mixed in float (253/2)", recording([253 if v else 2 for v in once44], "u8"), "u8", 1, 44100,
     None, False),
    ("ringing at an edge (1.23)", recording(edited(once48, 47, [1.2274882793426514]), "float32le", 2),
     "float32le", 2, 48000, None, False),
    ("drain padded with u8 0 (-1.0)", recording(once48 + [-1.0] * 128, "float32le"), "float32le", 1,
     48000, None, False),
    ("right channel silent", recording(once44, "s16le", 2, right=[0] * (len(once44) + 600)), "s16le", 2,
     44100, None, False),
    ("a gap inside the sound", recording(edited(once44, 1000, [128] * 5), "u8"), "u8", 1, 44100, None,
     False),
    ("44100, one run a sample long", recording(shifted_edge(once44, 10, 1), "u8"), "u8", 1, 44100, None,
     False),
    ("44100, first samples lost", recording(once44[882:], "u8"), "u8", 1, 44100, None, False),
    ("48000, an edge two samples late", recording(shifted_edge(once48, 3, 2), "float32le"), "float32le",
     1, 48000, None, False),
    ("48000, an edge two samples early", recording(shifted_edge(once48, 40, -2), "float32le"),
     "float32le", 1, 48000, None, False),
    ("48000, a period missing", recording(once48[:48 * 20] + once48[48 * 20 + 96:], "float32le"),
     "float32le", 1, 48000, None, False),
    ("48000, cut short by two samples", recording(once48[:-2], "float32le"), "float32le", 1, 48000,
     None, False),
    ("loop at 44100, a sample lost at the seam", recording(loop44[:4400] + loop44[4401:], "u8"), "u8", 1,
     44100, 5, False),
    ("loop at 48000, each pass rounded (drift)",
     recording(bits(held(LOOP_SPAN * 20, 48000, per_pass=4400)), "float32le"), "float32le", 1, 48000, 5,
     False),
    ("loop shorter than its passes", recording(loop44[:4400 * 2], "u8"), "u8", 1, 44100, 5, False),
    # a loop turned to once (passes given as ("ends", n))
    ("loop ended at 44100", recording(ends44, "u8"), "u8", 1, 44100, ("ends", 2), True),
    ("loop ended at 48000", recording(ends48, "float32le", 2), "float32le", 2, 48000, ("ends", 2), True),
    ("loop ended without the image's end", recording(loop44[:4400 * 3], "u8"), "u8", 1, 44100,
     ("ends", 2), False),
    ("loop ended in the middle of a pass", recording(loop44[:4400 * 2 + 2000], "u8"), "u8", 1, 44100,
     ("ends", 2), False),
    ("loop ended, then a pass begun again", recording(ends44 + loop44[:300], "u8"), "u8", 1, 44100,
     ("ends", 2), False),
    ("loop ended after too few passes", recording(bits(LOOP_SPAN + IMAGE[4400:]), "u8"), "u8", 1, 44100,
     ("ends", 2), False),
]


def main():
    failures = []
    for name, blob, fmt, channels, rate, passes, good in CASES:
        try:
            ends = isinstance(passes, tuple)
            check(blob, fmt, channels, rate, IMAGE, 44100, passes[1] if ends else passes, ends)
            if not good:
                failures.append(f"{name}: accepted")
        except Failure as e:
            if good:
                failures.append(f"{name}: rejected: {e}")
            else:
                print(f"ok, rejected: {name}: {e}")
    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    print(f"{len(failures)} of {len(CASES)} cases failed" if failures else f"all {len(CASES)} cases hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
