#!/usr/bin/python3
"""Times sound at a PulseAudio sink's monitor around an action.

  monitor_timing.py start SINK -- COMMAND...
      runs COMMAND (without waiting for it) and prints the milliseconds until
      the first sample that is not silence (128) reaches the monitor
  monitor_timing.py stop SINK -- COMMAND...
      sound must be playing; runs COMMAND and prints the milliseconds until
      the last sound sample before 50 ms of silence reaches the monitor

The monitor is read by parec with a 5 ms latency, so both figures include
the monitor's own delay; compare programs measured the same way, not the
figures with a device's latency. Exits 1 when nothing happens within 10 s.
"""
import subprocess
import sys
import time

SILENCE = 128
QUIET = 2205  # 50 ms at 44100 Hz


def main(argv):
    if len(argv) < 5 or argv[1] not in ("start", "stop") or argv[3] != "--":
        print(__doc__, file=sys.stderr)
        return 2
    mode, sink, command = argv[1], argv[2], argv[4:]
    parec = subprocess.Popen(
        ["parec", "--latency-msec=5", "-d", sink + ".monitor", "--format=u8", "--rate=44100",
         "--channels=1", "--raw"], stdout=subprocess.PIPE, bufsize=0)
    try:
        time.sleep(0.3)  # connected and reading
        t0 = time.monotonic()
        subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        last_sound, quiet = None, 0
        while time.monotonic() - t0 < 10:
            chunk = parec.stdout.read(256)
            now = time.monotonic()
            if not chunk:
                break
            loud = [b for b in chunk if b != SILENCE]
            if mode == "start" and loud:
                print(f"{(now - t0) * 1000:.1f}")
                return 0
            if mode == "stop":
                if loud:
                    last_sound, quiet = now, 0
                    # silence at the chunk's end counts towards the quiet run
                    tail = len(chunk) - max(i for i, b in enumerate(chunk) if b != SILENCE) - 1
                    quiet = tail
                else:
                    quiet += len(chunk)
                    if quiet >= QUIET and now - t0 > 0.005:
                        end = last_sound if last_sound is not None else t0
                        print(f"{max(0.0, end - t0) * 1000:.1f}")
                        return 0
        return 1
    finally:
        parec.terminate()
        parec.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
