#!/usr/bin/python3
"""Times sound at a null sink's monitor around a Start and a Stop.

  monitor_timing.py SINK FORMAT CHANNELS RATE START STOP [PLAY_MS]

prints "START_MS STOP_MS PEAK_KB": milliseconds from the start action to the
first sound sample at the monitor, from the stop action to the last sound
sample before 50 ms of silence (0 when the sound ends before the action
could reach the server), and a spawned player's peak resident size (VmHWM)
just before the stop ("-" for a click: read the program's own). PLAY_MS
(default 500) of sound are let through in between. The monitor is recorded at the sink's own spec (FORMAT u8, s16le
or float32le, as `pactl list sinks` gives it).

Actions, done from this process so that no process start is in the figure
unless the action is one:
  click:X,Y     a click of the first button at root position X,Y through
                XTEST (libXtst), returned once the X server has it
  spawn:CMD     (START only) starts CMD (split on blanks); the player
  signal:NAME   (STOP only) sends signal NAME (INT, TERM) to that player,
                by its PID
Sound samples are dated on the sample clock: sample n of the recording
played at base + n / RATE, with base the earliest that any chunk's arrival
allows (arrival - its end / RATE); a gap in the stream (the sink resumed)
starts the clock again. Exits 1 when nothing happens within 10 s.
"""
import array
import ctypes
import os
import signal
import subprocess
import sys
import time

SILENCE = {"u8": 128, "s16le": 0, "float32le": 0.0}
CODE = {"u8": "B", "s16le": "h", "float32le": "f"}
QUIET_S = 0.050


class Monitor:
    """parec on SINK's monitor, read in small chunks, each sample dated."""

    def __init__(self, sink, fmt, channels, rate):
        self.fmt, self.channels, self.rate = fmt, channels, rate
        self.frame = array.array(CODE[fmt]).itemsize * channels
        self.proc = subprocess.Popen(
            ["parec", "--latency-msec=5", "-d", sink + ".monitor", f"--format={fmt}",
             f"--rate={rate}", f"--channels={channels}", "--raw"], stdout=subprocess.PIPE, bufsize=0)
        self.frames = 0  # frames read so far
        self.base = None
        self.pending = b""

    def read(self):
        """Returns (first frame index, silent flags) of the next chunk."""
        blob = self.proc.stdout.read(256 * self.frame)
        now = time.monotonic()
        if not blob:
            raise EOFError("parec ended")
        blob = self.pending + blob
        whole = len(blob) - len(blob) % self.frame
        blob, self.pending = blob[:whole], blob[whole:]
        values = array.array(CODE[self.fmt])
        values.frombytes(blob)
        first = self.frames
        self.frames += len(values) // self.channels
        estimate = now - self.frames / self.rate
        if self.base is None or estimate < self.base:
            self.base = estimate
        elif estimate > self.base + 0.020:
            # Later than the clock allows: the stream paused (a suspended
            # sink resumed); the clock starts again here.
            self.base = estimate
        silence = SILENCE[self.fmt]
        flags = [all(values[i * self.channels + c] == silence for c in range(self.channels))
                 for i in range(len(values) // self.channels)]
        return first, flags

    def time_of(self, index):
        return self.base + index / self.rate

    def close(self):
        self.proc.terminate()
        self.proc.wait()


class Clicker:
    """Clicks through XTEST on the X server of DISPLAY."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for name in ("XSync", "XCloseDisplay"):
            getattr(self.x11, name).argtypes = [ctypes.c_void_p] + ([ctypes.c_int] if name == "XSync" else [])
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open display")

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x11.XSync(self.display, 0)

    def click(self):
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        self.x11.XSync(self.display, 0)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def wait_sound(monitor, since, deadline):
    while time.monotonic() < deadline:
        first, flags = monitor.read()
        for i, silent in enumerate(flags):
            t = monitor.time_of(first + i)
            if not silent and t >= since:
                return t
    raise TimeoutError("no sound")


def wait_silence(monitor, since, deadline):
    """The time of the last sound sample before QUIET_S of silence."""
    last, quiet = None, 0
    need = int(QUIET_S * monitor.rate)
    while time.monotonic() < deadline:
        first, flags = monitor.read()
        for i, silent in enumerate(flags):
            if silent:
                quiet += 1
                if quiet >= need and monitor.time_of(first + i) > since:
                    return since if last is None else max(since, last)
            else:
                last, quiet = monitor.time_of(first + i), 0
    raise TimeoutError("no silence")


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return line.split()[1]
    return "-"


def main(argv):
    if len(argv) not in (7, 8):
        print(__doc__, file=sys.stderr)
        return 2
    sink, fmt, channels, rate, start, stop = argv[1:7]
    play_s = (int(argv[7]) if len(argv) == 8 else 500) / 1000.0
    monitor = Monitor(sink, fmt, int(channels), int(rate))
    clicker = Clicker() if "click:" in start + stop else None
    player = None
    try:
        settle = time.monotonic() + 0.3
        while time.monotonic() < settle:  # connected, the clock set
            monitor.read()
        if start.startswith("click:"):
            clicker.move(*map(int, start[6:].split(",")))
            t0 = time.monotonic()
            clicker.click()
        else:
            t0 = time.monotonic()
            player = subprocess.Popen(start[6:].split(), stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        t_sound = wait_sound(monitor, t0 - 0.1, t0 + 10)
        end_play = time.monotonic() + play_s
        while time.monotonic() < end_play:
            monitor.read()
        peak = "-" if player is None else peak_kib(player.pid)
        if stop.startswith("click:"):
            clicker.move(*map(int, stop[6:].split(",")))
            t1 = time.monotonic()
            clicker.click()
        else:
            t1 = time.monotonic()
            player.send_signal(getattr(signal, "SIG" + stop[7:]))
        t_silent = wait_silence(monitor, t1, t1 + 10)
        print(f"{(t_sound - t0) * 1000:.1f} {(t_silent - t1) * 1000:.1f} {peak}")
        return 0
    except (TimeoutError, EOFError) as e:
        print(f"monitor_timing: {e}", file=sys.stderr)
        return 1
    finally:
        if player is not None:
            if player.poll() is None:
                player.kill()
            player.wait()
        if clicker is not None:
            clicker.close()
        monitor.close()


if __name__ == "__main__":
    os.environ.setdefault("LC_ALL", "C")
    sys.exit(main(sys.argv))
