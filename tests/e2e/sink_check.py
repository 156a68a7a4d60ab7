#!/usr/bin/python3
"""Judges what a sound server's sink received: a raw recording of the sink's
monitor, made at the sink's own sample spec (parec --raw --format=F
--channels=C --rate=R, as tests/support/sound_server.sh records it), against
the image of the model (train_model.py), never against the program.

  sink_check.py once RECORDING FORMAT CHANNELS RATE IMAGE
      the image played once, whole
  sink_check.py loop RECORDING FORMAT CHANNELS RATE IMAGE [MIN_PASSES]
      the image's whole periods repeated without a seam (cut anywhere at the
      end), at least MIN_PASSES (default 2) passes of them
  sink_check.py loop_ends RECORDING FORMAT CHANNELS RATE IMAGE [MIN_PASSES]
      a loop turned to once: whole passes of the image's whole periods, at
      least MIN_PASSES (default 1), then the image's own end (its partial
      period), without a seam, and nothing after

  sink_check.py settle RECORDING FORMAT CHANNELS RATE TAIL_MS [SECONDS]
      waits (at most SECONDS, default 60) until the recording holds sound
      followed by TAIL_MS of silence: all of a play has been recorded

FORMAT is u8, s16le or float32le. What must hold:
  - every channel carries the same samples (mono mapped onto each);
  - from the first sound sample to the last, only the image's two levels at
    full scale: 254/1 (u8), +32256/-32512 (s16le), +0.984375/-0.9921875
    (float32le); no silence inside, no overshoot, no ringing;
  - at the image's rate: runs of exactly the image's lengths, sample for
    sample;
  - at another rate: every edge within one sink sample of its true time
    (edge k of the image at k * RATE / image rate sink samples after the
    first sound sample), in the image's order; a once play as many periods
    as the image and its length within one sink sample of the true one.
Exit status 0 when all holds (one line saying what was found), 1 with the
first failure on standard error, 2 for bad usage.
"""
import array
import sys
import time

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from capture_check import Failure, data_of, loop_span  # noqa: E402

# high, low and silence as each sink format stores the image's 254, 1 and 128
LEVELS = {
    "u8": (254, 1, 128),
    "s16le": (32256, -32512, 0),
    "float32le": (0.984375, -0.9921875, 0.0),
}
FULL_SCALE = {"u8": 128.0, "s16le": 32768.0, "float32le": 1.0}
TYPECODE = {"u8": "B", "s16le": "h", "float32le": "f"}


def decode(blob, fmt, channels):
    """The recording as one list per channel (a partial last frame is
    dropped: parec may be stopped in the middle of one)."""
    values = array.array(TYPECODE[fmt])
    frame = values.itemsize * channels
    values.frombytes(blob[: len(blob) - len(blob) % frame])
    if sys.byteorder != "little":
        values.byteswap()
    return [values[c::channels] for c in range(channels)]


def mono(chans):
    first = chans[0]
    for c, other in enumerate(chans[1:], 2):
        if other != first:
            i = next(i for i, (a, b) in enumerate(zip(first, other)) if a != b)
            raise Failure(f"channel {c} differs from channel 1 at frame {i}: {other[i]} against {first[i]}")
    return first


def sound_body(samples, fmt):
    """The samples from the first sound sample to the last."""
    hi, lo, silence = LEVELS[fmt]
    start = next((i for i, v in enumerate(samples) if v != silence), None)
    if start is None:
        raise Failure("no sound in the recording")
    end = len(samples)
    while samples[end - 1] == silence:
        end -= 1
    body = samples[start:end]
    off = [v for v in body if v != hi and v != lo]
    if off:
        gaps = sum(1 for v in off if v == silence)
        peak = max(abs((v - 128) if fmt == "u8" else v) for v in body) / FULL_SCALE[fmt]
        raise Failure(
            f"{len(off)} of {len(body)} samples ({100.0 * len(off) / len(body):.2f}%) off the two "
            f"levels {hi}/{lo} ({gaps} of them silence inside the sound), peak {peak:.4f} of full "
            f"scale, first off-level values {sorted(set(off))[:4]}")
    return [v == hi for v in body]


def edges(bits):
    """Positions where the level changes, with the new level."""
    return [(i, bits[i]) for i in range(1, len(bits)) if bits[i] != bits[i - 1]]


def runs(bits):
    out, count = [], 1
    for i in range(1, len(bits)):
        if bits[i] == bits[i - 1]:
            count += 1
        else:
            out.append(count)
            count = 1
    return out + [count] if bits else []


def same_rate(got, want, what):
    if got == want:
        return
    got_runs, want_runs = runs(got), runs(want)
    n = next((i for i, (a, b) in enumerate(zip(got_runs, want_runs)) if a != b),
             min(len(got_runs), len(want_runs)))
    raise Failure(f"{what}: run {n + 1} differs (runs there {got_runs[n:n + 4]}, the image's "
                  f"{want_runs[n:n + 4]}); {len(got)} samples against {len(want)}")


def other_rate(got, want, ratio, is_loop, what):
    """Every level change of got within one sink sample of the image's at
    ratio sink samples per image sample."""
    if got[0] != want[0]:
        raise Failure(f"{what}: starts {'high' if got[0] else 'low'}, the image does not")
    got_edges = edges(got)
    want_edges = [(k * ratio, level) for k, level in edges(want) if k * ratio <= len(got) + 1]
    for n, ((j, level), (t, want_level)) in enumerate(zip(got_edges, want_edges)):
        if level != want_level or abs(j - t) > 1.0:
            raise Failure(f"{what}: edge {n + 1} at sink sample {j}, its true time is {t:.3f} "
                          f"({j - t:+.3f} samples)")
    missing = want_edges[len(got_edges):]
    if len(got_edges) > len(want_edges) or (missing and (not is_loop or missing[0][0] < len(got) - 1)):
        raise Failure(f"{what}: {len(got_edges)} edges, the image has {len(want_edges)} in that time")
    if not is_loop and abs(len(got) - len(want) * ratio) > 1.0:
        raise Failure(f"{what}: {len(got)} sink samples long, the image lasts {len(want) * ratio:.3f}")


def check(blob, fmt, channels, rate, image, image_rate, passes=None, ends=False):
    """passes None: a once play; else a loop of at least that many passes,
    which with `ends` was turned to once and ended with the image's end.
    Returns the summary line; raises Failure."""
    got = sound_body(mono(decode(blob, fmt, channels)), fmt)
    want_once = [v == 254 for v in image]
    ratio = rate / image_rate
    if passes is None:
        want, what = want_once, "the play"
    elif ends:
        span = [v == 254 for v in loop_span(image)]
        end = want_once[len(span):]
        whole = max(0, round((len(got) / ratio - len(end)) / len(span)))
        if whole < passes:
            raise Failure(f"{whole} passes before the end, at least {passes} wanted")
        want, what = span * whole + end, f"{whole} passes and the image's end"
        if rate == image_rate:
            same_rate(got, want, what)
        else:
            other_rate(got, want, ratio, False, what)
        return f"{len(got)} samples of sound at {rate} Hz ({fmt}, {channels} ch), {what}"
    else:
        span = [v == 254 for v in loop_span(image)]
        length = int(len(got) / ratio) + 2
        want, what = (span * (length // len(span) + 1))[:length], "the loop"
        if len(got) < passes * len(span) * ratio - 1:
            raise Failure(f"the loop lasts {len(got)} sink samples, {passes} passes take "
                          f"{passes * len(span) * ratio:.0f}")
    if rate == image_rate:
        same_rate(got, want if passes is None else want[: len(got)], what)
    else:
        other_rate(got, want, ratio, passes is not None, what)
    periods = sum(1 for _, level in edges(got) if level) + (1 if got[0] else 0)
    summary = f"{len(got)} samples of sound at {rate} Hz ({fmt}, {channels} ch), {periods} periods"
    if passes is None:
        image_periods = sum(1 for _, level in edges(want_once) if level) + (1 if want_once[0] else 0)
        if periods != image_periods:
            raise Failure(f"{periods} periods, the image has {image_periods}")
        return summary + ", as the image"
    return summary + f", {len(got) / ratio / len(span):.2f} passes of {len(span)} image samples"


def settled(path, fmt, channels, tail):
    """True once the recording holds sound and then tail frames of silence."""
    with open(path, "rb") as f:
        samples = decode(f.read(), fmt, channels)[0]
    silence = LEVELS[fmt][2]
    end = len(samples)
    while end > 0 and samples[end - 1] == silence:
        end -= 1
    return end > 0 and len(samples) - end >= tail


def settle(path, fmt, channels, rate, tail_ms, limit):
    deadline = time.monotonic() + limit
    while not settled(path, fmt, channels, rate * tail_ms // 1000):
        if time.monotonic() > deadline:
            raise Failure(f"no sound followed by {tail_ms} ms of silence after {limit} s")
        time.sleep(0.05)


def main(argv):
    if len(argv) in (8, 9) and argv[1] == "settle" and argv[3] in LEVELS:
        limit = float(argv[8]) if len(argv) == 9 else 60.0
        try:
            settle(argv[2], argv[3], int(argv[4]), int(argv[5]), int(argv[6]), limit)
        except (Failure, OSError) as e:
            print(f"FAIL: {argv[2]}: {e}", file=sys.stderr)
            return 1
        return 0
    if len(argv) not in (7, 8) or argv[1] not in ("once", "loop", "loop_ends") or argv[3] not in LEVELS:
        print(__doc__, file=sys.stderr)
        return 2
    mode, recording, fmt, channels, rate, image_path = argv[1:7]
    default_passes = 1 if mode == "loop_ends" else 2
    passes = None if mode == "once" else int(argv[7]) if len(argv) == 8 else default_passes
    try:
        image, image_rate = read_image_any_rate(image_path)
        with open(recording, "rb") as f:
            blob = f.read()
        print(check(blob, fmt, int(channels), int(rate), image, image_rate, passes,
                    mode == "loop_ends"))
    except Failure as e:
        print(f"FAIL: {recording}: {e}", file=sys.stderr)
        return 1
    return 0


def read_image_any_rate(path):
    """The image's samples and rate (any rate: a sink takes any)."""
    with open(path, "rb") as f:
        samples, rate = data_of(f.read(), path, False)
    if any(v not in (254, 1) for v in samples):
        raise Failure(f"{path}: the image holds values other than 254 and 1")
    return samples, rate


if __name__ == "__main__":
    sys.exit(main(sys.argv))
