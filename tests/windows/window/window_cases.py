#!/usr/bin/env python3
"""The window's cases for a Windows program under Wine, driven as a user
drives it: real keys and clicks through the X server (xdotool), judged by
what the window publishes of itself (PULSEGEN_TEST_STATE_FILE, see
src/platform/window_win32/window_win32_publish.cpp) and by what the X
server and the window manager show. Expected values come from the window's
description (sizes, places, order, texts), never from the program.

Usage: window_cases.py PROGRAM.exe CASE WORKDIR
Needs DISPLAY (with metacity), WINEPREFIX (x11_prefix.sh), and for every
case but no_sound a sound server in PULSE_SERVER; the playing cases also
PULSEGEN_SINK_RECORDING (the sink's monitor being recorded, raw) and
PULSEGEN_SINK_SPEC (its "FORMAT CHANNELS RATE"), as window_cases.sh sets.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "..", "e2e")
SOUND = os.path.join(HERE, "..", "sound")
sys.path.insert(0, E2E)
from capture_check import data_of, loop_span  # noqa: E402

WINE = "/usr/lib/wine/wine64"
BOUND = 60  # seconds: against hangs only

# The window's layout at 96 dpi and the default text size: client size and
# each control's (number, kind, x, y, width, height).
CLIENT = (300, 150)
LAYOUT = [
    (0, "label", 20, 10, 50, 30), (1, "field", 20, 50, 50, 20), (2, "field", 80, 50, 50, 20),
    (3, "button", 20, 100, 50, 20), (4, "button", 80, 100, 50, 20),
    (5, "label", 80, 10, 50, 30), (6, "label", 200, 10, 50, 30), (7, "field", 200, 50, 50, 20),
    (8, "label", 140, 10, 50, 30), (9, "field", 140, 50, 50, 20), (10, "check", 200, 70, 100, 20),
    (11, "label", 20, 70, 110, 20),
]
FIELD_PAUSE, FIELD_PULSE, START, STOP, FIELD_SIZE, FIELD_RATE, LOOP, READOUT = 1, 2, 3, 4, 7, 9, 10, 11
TAB_ORDER = [1, 2, 3, 4, 7, 9, 10]  # creation order of the tab stops

TEXTS = {
    "ru": {"caption": "Прямоугольные импульсы", 0: "Пауза, мкс.", 5: "Импульс, мкс.",
           6: "Размер, мс.", 8: "Битрейт, бит/с", 3: "Пуск", 4: "Стоп", 10: "Зациклить",
           "box": ("Ошибка!", "Играть нечем")},
    "en": {"caption": "Rectangular pulses", 0: "Pause, µs", 5: "Pulse, µs", 6: "Length, ms",
           8: "Rate, Hz", 3: "Start", 4: "Stop", 10: "Loop",
           "box": ("Error!", "No sound output to play on")},
}


class Failure(Exception):
    pass


def text(hexed):
    return "" if hexed == "-" else bytes.fromhex(hexed).decode("utf-8")


class State:
    """One reading of the published state."""

    def __init__(self, raw):
        self.raw = raw
        self.controls, self.box, self.tip, self.focus = {}, None, None, None
        self.outer = self.client = self.caption = None
        self.keys = (0, 0)
        self.closes = 0
        for line in raw.splitlines():
            word, *rest = line.split()
            if word == "screen":
                self.screen = tuple(map(int, rest))
            elif word == "dpi":
                self.dpi = int(rest[0])
            elif word == "font":
                self.font, self.face = int(rest[0]), text(rest[1])
            elif word == "outer":
                self.outer = tuple(map(int, rest))
            elif word == "client":
                self.client = tuple(map(int, rest))
            elif word == "caption":
                self.caption = text(rest[0])
            elif word == "focus":
                self.focus = int(rest[0])
            elif word == "keys":
                self.keys = tuple(map(int, rest))
            elif word == "closes":
                self.closes = int(rest[0])
            elif word == "box":
                self.box = (text(rest[0]), text(rest[1]))
            elif word == "tip":
                self.tip = (int(rest[0]), text(rest[1]))
            elif word == "control":
                n, kind, enabled, times, x, y, w, h = rest[:8]
                self.controls[int(n)] = {
                    "kind": kind, "enabled": enabled == "1", "times": int(times),
                    "rect": tuple(map(int, (x, y, w, h))), "text": text(rest[8])}

    def enabled(self):
        return {n: c["enabled"] for n, c in self.controls.items()}


class Program:
    def __init__(self, exe, work, env, args=(), no_console=False):
        self.state_file = os.path.join(work, "state.txt")
        if os.path.exists(self.state_file):
            os.remove(self.state_file)
        env = dict(os.environ, **env)
        env["PULSEGEN_TEST_STATE_FILE"] = "Z:" + self.state_file.replace("/", "\\")
        env.setdefault("WINEDEBUG", "-all")
        env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d")
        self.log = open(os.path.join(work, "program.log"), "wb")
        # Started as from Explorer: no console, and standard handles that
        # lead to no file or pipe (Wine cannot start a program whose
        # descriptors 1 and 2 are closed; /dev/null is a character device).
        out = subprocess.DEVNULL if no_console else self.log
        self.process = subprocess.Popen([WINE, exe, *args], env=env, stdin=subprocess.DEVNULL,
                                        stdout=out, stderr=out)
        self.last = None
        self.closed = False

    def read(self):
        try:
            with open(self.state_file, encoding="utf-8") as f:
                self.last = State(f.read())
        except FileNotFoundError:
            self.last = State("")
        return self.last

    def wait(self, what, predicate):
        deadline = time.monotonic() + BOUND
        while time.monotonic() < deadline:
            state = self.read()
            if predicate(state):
                return state
            if self.process.poll() is not None:
                raise Failure("the program ended (%d) while waiting for %s" %
                              (self.process.returncode, what))
            time.sleep(0.05)
        raise Failure("no %s within %d s; last state:\n%s" % (what, BOUND, self.last.raw))

    def window(self):
        return self.wait("window", lambda s: s.client is not None and len(s.controls) == 12)

    def close_taken(self, before):
        """The program ended, or counted the request, or its window is gone
        (a state without the window publishes no count)."""
        if self.process.poll() is not None:
            return True
        state = self.read()
        return state.closes > before or state.client is None

    def close(self):
        """Alt+F4 to the window (metacity's close request), then exit status 0.

        The window counts the close requests it takes (state "closes"). A
        key that never became one (the display's focus not yet where the
        window manager put it) is the test's input lost, not the program's
        fault: it is sent again, and said. A request the window took must
        end the program within the bound."""
        before = self.read().closes
        self.closed = True
        caption = self.read().caption
        for attempt in range(3):
            # The window manager's focus may still be on the box the case closed.
            xdotool("windowactivate", "--sync", x_window(caption))
            xdotool("key", "alt+F4")
            deadline = time.monotonic() + BOUND / 4
            while not self.close_taken(before) and time.monotonic() < deadline:
                time.sleep(0.05)
            if self.close_taken(before):
                break
            print("Alt+F4 became no close request within %d s: sent again" % (BOUND / 4))
        else:
            raise Failure("three Alt+F4 keys became no close request; last state:\n" +
                          self.last.raw)
        try:
            rc = self.process.wait(BOUND)
        except subprocess.TimeoutExpired:
            # Left running: the failure's log and screenshot show it first.
            raise Failure("the program took the close request and did not end")
        if rc != 0:
            raise Failure("exit status %d after the close request" % rc)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True,
                          text=True).stdout.strip()


def x_window(title):
    out = subprocess.run(["timeout", str(BOUND), "xdotool", "search", "--sync", "--onlyvisible",
                          "--name", "^%s$" % title], capture_output=True, text=True).stdout
    if not out.strip():
        raise Failure("no X window named %r" % title)
    return out.split()[0]


def expect(condition, message):
    if not condition:
        raise Failure(message)


def click(state, control):
    x, y, w, h = state.controls[control]["rect"]
    cx, cy = state.client[0], state.client[1]
    xdotool("mousemove", str(cx + x + w // 2), str(cy + y + h // 2), "click", "1")


def key(program, name, expect_tabs=None):
    """Presses a key; for Tab and Enter waits until the window has taken it."""
    before = program.read().keys
    xdotool("key", name)
    if name.endswith("Tab"):
        return program.wait("Tab taken", lambda s: s.keys[0] == before[0] + 1)
    if name == "Return":
        return program.wait("Enter taken", lambda s: s.keys[1] == before[1] + 1)
    return None


def focused_control(program, name):
    """Presses Tab or Shift+Tab and gives the focused control afterwards."""
    return key(program, name).focus


def scaled_layout(scale):
    return {n: (kind, tuple(round(v * scale) for v in (x, y, w, h)))
            for n, kind, x, y, w, h in LAYOUT}


def check_layout(state, scale):
    """Client size, control places, the frame centred on the screen."""
    want_client = tuple(round(v * scale) for v in CLIENT)
    expect(state.client[2:] == want_client,
           "client area %r, expected %r" % (state.client[2:], want_client))
    for n, (kind, rect) in scaled_layout(scale).items():
        got = state.controls[n]
        expect((got["kind"], got["rect"]) == (kind, rect),
               "control %d is %s at %r, expected %s at %r" % (n, got["kind"], got["rect"], kind,
                                                            rect))
    left, top, right, bottom = state.outer
    width, height = right - left, bottom - top
    sw, sh = state.screen
    expect((left, top) == ((sw - min(width, sw)) // 2, (sh - min(height, sh)) // 2),
           "outer frame %r not centred on the %dx%d screen" % (state.outer, sw, sh))
    expect(left <= state.client[0] and top <= state.client[1] and
           state.client[0] + want_client[0] <= right and state.client[1] + want_client[1] <= bottom,
           "client %r outside the frame %r" % (state.client, state.outer))
    # The X server shows the client area where the window says it is.
    geometry = subprocess.run(["xwininfo", "-id", x_window(state.caption)], capture_output=True,
                              text=True).stdout
    fields = dict(line.strip().split(":", 1) for line in geometry.splitlines() if ":" in line)
    x_rect = tuple(int(fields[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                             "Width", "Height"))
    expect(x_rect == state.client[:2] + want_client,
           "X shows the client at %r, the window says %r" % (x_rect, state.client))


# --- Cases ---------------------------------------------------------------

def case_frame(program):
    """96 dpi, Windows' default text size (a 12 px message font): the exact
    pixels, centred, the controls in the message font; only a close box; a resize from outside refused; no control focused; the idle
    states; the icon; the readout."""
    state = program.window()
    check_layout(state, 1.0)
    # The message font's face, at its size or smaller where a text would not
    # fit whole (Wine's stand-in for Tahoma is wider than Windows' fonts).
    expect(state.face == "Tahoma" and 7 <= state.font <= 12,
           "controls' font %s %d px, expected the message font (Tahoma, 12 px or a little less)" %
           (state.face, state.font))
    expect(state.focus == -1, "control %d has the focus on opening" % state.focus)
    expect(state.enabled() == {n: n != STOP for n in range(12)},
           "enabled states on opening: %r" % state.enabled())
    # Written once the controls are there.
    program.wait("readout f=500 Hz", lambda s: s.controls[READOUT]["text"] == "f=500 Hz")
    window = x_window(state.caption)
    actions = subprocess.run(["xprop", "-id", window, "_NET_WM_ALLOWED_ACTIONS"],
                             capture_output=True, text=True).stdout
    expect("_NET_WM_ACTION_CLOSE" in actions, "cannot be closed: " + actions)
    for forbidden in ("MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE", "FULLSCREEN"):
        expect("_NET_WM_ACTION_" + forbidden not in actions, "offers %s: %s" % (forbidden, actions))
    # The icon reaches the window manager: the sizes Wine hands on from it.
    icon = subprocess.run(["xprop", "-id", window, "-notype", "_NET_WM_ICON"],
                          capture_output=True, text=True).stdout
    expect("Icon (16 x 16)" in icon and "Icon (32 x 32)" in icon,
           "window icon: " + icon[:200])
    xdotool("windowsize", window, "500", "300")
    time.sleep(0.5)  # the request is refused: nothing to wait for
    check_layout(program.read(), 1.0)


def case_tabs(program):
    """Tab and Shift+Tab: from no focus, the order, the wrap; the Tab key not
    typed into a field; with the focused control disabled, Tab does nothing
    and Shift+Tab goes to the last."""
    state = program.window()
    xdotool("windowactivate", "--sync", x_window(state.caption))
    expect(focused_control(program, "shift+Tab") == LOOP, "Shift+Tab from no focus")
    enabled = [n for n in TAB_ORDER if n != STOP]
    walked = [focused_control(program, "Tab") for _ in range(len(enabled) + 1)]
    expect(walked == enabled + enabled[:1], "Tab walk %r, expected %r" % (walked, enabled + enabled[:1]))
    back = [focused_control(program, "shift+Tab") for _ in range(len(enabled) + 1)]
    want = [enabled[(i - 1) % len(enabled)] for i in range(0, -len(enabled) - 1, -1)]
    expect(back == want, "Shift+Tab walk %r, expected %r" % (back, want))
    texts = {n: c["text"] for n, c in program.read().controls.items() if c["kind"] == "field"}
    expect(texts == {1: "1000", 2: "1000", 7: "1000", 9: "44100"}, "fields after Tabs: %r" % texts)
    # A long run, so that Start stays disabled while the keys are tried.
    click(program.read(), FIELD_SIZE)
    program.wait("size focused", lambda s: s.focus == FIELD_SIZE)
    xdotool("key", "ctrl+a")
    xdotool("type", "60000")
    program.wait("size 60000", lambda s: s.controls[FIELD_SIZE]["text"] == "60000")
    while program.read().focus != START:
        focused_control(program, "Tab")
    xdotool("key", "space")
    state = program.wait("playing", lambda s: not s.controls[START]["enabled"])
    expect(state.focus == -1, "focus %d after Start disabled itself" % state.focus)
    expect(key(program, "Tab").focus == -1, "Tab moved the focus from a disabled control")
    expect(focused_control(program, "shift+Tab") == LOOP, "Shift+Tab after a disabled focus")
    expect(focused_control(program, "Tab") == STOP, "Tab from the loop box while playing")
    xdotool("key", "space")
    program.wait("idle", lambda s: s.controls[START]["enabled"] and not s.controls[STOP]["enabled"])


def case_digits(program):
    """Typed: only the digits go in; pasted: the text goes in whole, longer
    than the Edit class's default limit (32767), and the readout reads it up
    to its first non-digit."""
    state = program.window()
    click(state, FIELD_PAUSE)
    program.wait("pause focused", lambda s: s.focus == FIELD_PAUSE)
    xdotool("key", "ctrl+a")
    xdotool("type", "a1b-2.+ ")
    xdotool("key", "alt+x", "super+y")
    key(program, "Tab")  # all keys before it are handled now
    got = program.read().controls[FIELD_PAUSE]["text"]
    expect(got == "12", "pause field reads %r after typing, expected '12'" % got)
    pasted = "34x5" + "9" * 40000
    holder = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                              stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    holder.stdin.write(pasted.encode())
    holder.stdin.close()
    try:
        click(program.read(), FIELD_PULSE)
        program.wait("pulse focused", lambda s: s.focus == FIELD_PULSE)
        xdotool("key", "ctrl+a", "ctrl+v")
        program.wait("the paste", lambda s: s.controls[FIELD_PULSE]["text"] == pasted)
    finally:
        holder.kill()
        holder.wait()
    hz = round(1e6 / (12 + 34))  # the readout reads 34 of "34x5"
    program.wait("readout f=%d Hz" % hz,
                 lambda s: s.controls[READOUT]["text"] == "f=%d Hz" % hz)


def case_refused_tip(program):
    """A Start that plays nothing (no period below 1 Hz) shows the readout's
    tip at once, with why, without the pointer going near the readout."""
    state = program.window()
    click(state, FIELD_PAUSE)
    program.wait("pause focused", lambda s: s.focus == FIELD_PAUSE)
    xdotool("key", "ctrl+a")
    xdotool("type", "2000000")
    program.wait("pause 2000000", lambda s: s.controls[FIELD_PAUSE]["text"] == "2000000")
    expect(program.read().tip is None, "a tip shows before the Start")
    click(program.read(), START)
    state = program.wait("the tip shown", lambda s: s.tip is not None)
    expect(state.tip[0] == READOUT, "the tip of control %d" % state.tip[0])
    expect(state.tip[1].endswith("The last Start played nothing: frequency below 1 Hz "
                                 "(pause + pulse of 2000000 µs or more)"), "tip %r" % state.tip[1])
    expect(state.controls[START]["enabled"], "not idle after the refused Start")


def case_enter(program):
    """Enter in a field and on a button does nothing; Space on the button
    does click it (so the focus was there)."""
    state = program.window()
    xdotool("windowactivate", "--sync", x_window(state.caption))
    expect(focused_control(program, "Tab") == FIELD_PAUSE, "first Tab")
    before = program.read()
    key(program, "Return")
    after = program.read()
    expect(after.controls == before.controls and after.focus == FIELD_PAUSE,
           "Enter in the pause field changed %r to %r" % (before.raw, after.raw))
    focused_control(program, "Tab")
    expect(focused_control(program, "Tab") == START, "third Tab")
    before = program.read()
    key(program, "Return")
    time.sleep(0.5)  # a click would start a run: give it the time to show
    after = program.read()
    expect(after.enabled() == before.enabled() and after.focus == START,
           "Enter on Start: %r" % after.raw)
    xdotool("key", "space")
    program.wait("Start clicked by Space", lambda s: s.controls[START]["times"] >= 1 or
                 not s.controls[START]["enabled"])


def case_no_sound(program):
    """No sound output: the box first, without the window; the window after OK."""
    box_caption, box_text = TEXTS["en"]["box"]
    state = program.wait("the box", lambda s: s.box is not None)
    expect(state.box == (box_caption, box_text), "box %r" % (state.box,))
    expect(state.client is None, "the window is open under the box")
    box = x_window(box_caption)
    xdotool("windowactivate", "--sync", box)
    xdotool("key", "Return")
    state = program.window()
    expect(state.box is None, "the box is still there")
    expect(state.caption == TEXTS["en"]["caption"], "caption %r" % state.caption)


def case_no_sound_stopped(program):
    """A sound server that does not answer (stopped before the program
    starts, as window_cases.sh leaves it): the same box as for none, since
    a service that has not answered by the end of the start-up wait counts
    as none. The server goes on once the window is open, so that the close
    finds a service that answers."""
    case_no_sound(program)
    os.kill(int(os.environ["PULSEGEN_STOPPED_SERVER"]), signal.SIGCONT)


def run_answering(exe, *args):
    """The program's answer through a pipe, as a script reads it."""
    env = dict(os.environ, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    done = subprocess.run([WINE, exe, *args], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=BOUND)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def case_cli_answers(exe, work):
    """--version, --help and /? answer on a redirected standard output, the
    help in Windows' terms; an unknown word on standard error, exit 2."""
    status, out, err = run_answering(exe, "--version")
    expect((status, out, err) == (0, "pulsegen %s\n" % os.environ["PULSEGEN_VERSION"], ""),
           "--version: %r" % ((status, out, err),))
    for word in ("--help", "/?"):
        status, out, err = run_answering(exe, word)
        expect(status == 0 and err == "", "%s: status %d, stderr %r" % (word, status, err))
        expect(out.startswith("Usage: pulsegen\n") and "/?" in out and "pulsegen.html" in out,
               "%s: %r" % (word, out))
        for linux in ("QT-OPTION", "-platform", "-display", "pulsegen(1)"):
            expect(linux not in out, "%s offers %r: %r" % (word, linux, out))
    status, out, err = run_answering(exe, "-style", "Fusion")
    expect((status, out) == (2, "") and 'unknown option "-style"' in err,
           "-style Fusion: %r" % ((status, out, err),))
    # Started from a terminal, which Wine makes the program's console: the
    # answer is written there, not into a box.
    env = dict(os.environ, WINEDEBUG="-all", LANG="C.UTF-8",
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    done = subprocess.run(["script", "-qec", "'%s' '%s' --version" % (WINE, exe), "/dev/null"],
                          env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=BOUND)
    screen = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\s", b"", done.stdout)
    expect(done.returncode == 0 and
           ("pulsegen" + os.environ["PULSEGEN_VERSION"]).encode() in screen,
           "--version in a console: status %d, %r" % (done.returncode, screen))


def case_cli_unknown(exe, work):
    """A word the program does not know (a file dropped on the .exe), with
    no console and nothing redirected, as from Explorer: a message box that
    names it, then exit 2."""
    word = "C:\\Users\\Пользователь\\train.wav"
    # Wine passes non-ASCII arguments on whole under a UTF-8 locale only.
    program = Program(exe, work, {"LANG": "C.UTF-8"}, args=[word], no_console=True)
    program.closed = True
    state = program.wait("the box", lambda s: s.box is not None)
    expect(state.box[0] == "pulsegen" and 'unexpected argument "%s"' % word in state.box[1],
           "box %r" % (state.box,))
    box = x_window("pulsegen")
    xdotool("windowactivate", "--sync", box)
    xdotool("key", "Return")
    try:
        status = program.process.wait(BOUND)
    except subprocess.TimeoutExpired:
        program.process.kill()
        raise Failure("the program did not end after the box")
    expect(status == 2, "exit status %d after the box" % status)


def check_texts(state, language):
    want = TEXTS[language]
    expect(state.caption == want["caption"], "caption %r, expected %r" % (state.caption,
                                                                         want["caption"]))
    for n in (0, 3, 4, 5, 6, 8, 10):
        got = state.controls[n]["text"]
        expect(got == want[n], "control %d reads %r, expected %r" % (n, got, want[n]))


def case_language(program, language):
    check_texts(program.window(), language)


def case_scaled(program, scale, font):
    """The layout scaled, and the text with it: the message font at that
    size, or a pixel or two less where a text would not fit whole (font
    metrics do not scale exactly with the size)."""
    state = program.window()
    check_layout(state, scale)
    expect(font - 2 <= state.font <= font,
           "controls' font %d px, expected %d (or a little less)" % (state.font, font))


def case_tip(program):
    """The readout's tip, computed when it shows: the train of the fields."""
    state = program.window()
    x, y, w, h = state.controls[READOUT]["rect"]
    cx, cy = state.client[0] + x + w // 2, state.client[1] + y + h // 2
    xdotool("mousemove", str(cx - 5), str(cy))
    xdotool("mousemove", str(cx), str(cy))
    state = program.wait("the readout's tip", lambda s: s.tip is not None)
    period = round(44100 / 500)  # samples of a 500 Hz train at 44100 Hz
    line = "period %d samples (%d high) at 44100 Hz = %.2f Hz" % (period, period // 2,
                                                                 44100 / period)
    expect(state.tip[0] == READOUT and line in state.tip[1],
           "tip %r, expected a line %r" % (state.tip, line))


# --- The playing cases: judged at the sink ---------------------------------
#
# The sink's monitor is recorded whole from before the program starts
# (window_cases.sh); what it played is judged against the model's image
# (train_model.py) with the suite's own judge (sink_check.py), never
# against the program. Wine's stream runs dry on a busy machine and the
# server then plays blocks of silence: those are counted, printed and taken
# out (sink_gaps.py, as the sound layer's cases do), and the rest is judged
# exactly. A marker sound played after the program is told to be silent
# (Stop, or the close) shows whether anything of its sound is still played.

MARKER = 200  # the marker's level: no train of the model has it
MARKER_SAMPLES = 4410
IMAGE_MS = 300  # the length the playing cases type, ms


class Sink:
    def __init__(self, work):
        self.recording = os.environ["PULSEGEN_SINK_RECORDING"]
        self.spec = os.environ["PULSEGEN_SINK_SPEC"].split()
        self.work = work
        self.model = os.path.join(work, "model.wav")

    def run(self, tool, *args, what):
        done = subprocess.run([sys.executable, tool, *map(str, args)], capture_output=True,
                              text=True, timeout=BOUND * 2)
        if done.stdout.strip():
            print(done.stdout.strip())
        if done.returncode != 0:
            raise Failure("%s: %s" % (what, (done.stderr or done.stdout).strip()))
        return done.stdout

    def write_model(self, pause, pulse, size):
        rate = self.spec[2]
        self.run(os.path.join(E2E, "train_model.py"), self.model, pause, pulse, size, rate,
                 what="the model")

    def wait_sound(self, seconds):
        self.run(os.path.join(SOUND, "sink_gaps.py"), "wait", self.recording, *self.spec, seconds,
                 what="no %s s of sound at the sink" % seconds)

    def frames(self):
        channels = int(self.spec[1])
        width = {"u8": 1, "s16le": 2}.get(self.spec[0], 4) * channels
        return os.path.getsize(self.recording) // width

    def settle(self):
        self.run(os.path.join(E2E, "sink_check.py"), "settle", self.recording, *self.spec, 200, 60,
                 what="the recording did not settle")

    def play_marker(self):
        """The marker, from a client of the server's own, played whole."""
        path = os.path.join(self.work, "marker.wav")
        self.run(os.path.join(SOUND, "sink_gaps.py"), "marker", path, what="the marker")
        done = subprocess.run(["paplay", path], capture_output=True, text=True, timeout=BOUND)
        if done.returncode != 0:
            raise Failure("paplay: " + done.stderr)

    def split_at_marker(self):
        """The recording before the marker, and the marker on: the latter
        holds the marker whole and nothing else but silence."""
        before = os.path.join(self.work, "before.raw")
        after = os.path.join(self.work, "after.raw")
        self.run(os.path.join(SOUND, "sink_gaps.py"), "split", self.recording, before, after,
                 *self.spec, MARKER, what="the marker never sounded")
        with open(after, "rb") as f:
            blob = f.read()
        foreign = sorted(set(blob) - {MARKER, 128})
        expect(not foreign, "the program's sound still played with the marker (levels %r)" %
               foreign[:5])
        expect(blob.count(MARKER) == MARKER_SAMPLES, "the marker was not whole: %d samples" %
               blob.count(MARKER))
        return before

    def ms_to_silence(self, path, since):
        last = int(self.run(os.path.join(SOUND, "sink_gaps.py"), "last", path, *self.spec,
                            what="the last sound sample"))
        return (last + 1 - since) * 1000.0 / int(self.spec[2])

    def judge(self, mode, path, *passes):
        stripped = path + ".stripped"
        self.run(os.path.join(SOUND, "sink_gaps.py"), "strip", path, stripped, *self.spec,
                 what="the stream was mostly dry")
        self.run(os.path.join(E2E, "sink_check.py"), mode, stripped, *self.spec, self.model,
                 *passes, what="the sink did not get the model's train (%s)" % mode)

    def loop_passes(self, seconds):
        """Whole passes of the model's loop in SECONDS of sound."""
        with open(self.model, "rb") as f:
            samples, _ = data_of(f.read(), self.model, False)
        return int(seconds * int(self.spec[2])) // len(loop_span(samples))


IDLE = {FIELD_PAUSE: True, FIELD_PULSE: True, FIELD_SIZE: True, FIELD_RATE: True, START: True,
        STOP: False}
PLAYING = {n: not on for n, on in IDLE.items()}


def controls(state):
    return {n: state.controls[n]["enabled"] for n in IDLE}


def set_size(program, ms):
    click(program.read(), FIELD_SIZE)
    program.wait("size focused", lambda s: s.focus == FIELD_SIZE)
    xdotool("key", "ctrl+a")
    xdotool("type", str(ms))
    program.wait("size %d" % ms, lambda s: s.controls[FIELD_SIZE]["text"] == str(ms))


def entries(state):
    """How often Start and Stop have been enabled: Stop is enabled once a
    play starts, Start again once it has ended."""
    return state.controls[START]["times"], state.controls[STOP]["times"]


def start_playing(program, sink, loop):
    """Size IMAGE_MS, the loop box as asked, Start; returns the state once
    the controls show the play (Stop enabled once more)."""
    state = program.window()
    sink.write_model(1000, 1000, IMAGE_MS)  # the defaults' pause and pulse
    set_size(program, IMAGE_MS)
    if loop:
        click(program.read(), LOOP)
    starts, stops = entries(program.read())
    click(program.read(), START)
    state = program.wait("the play", lambda s: entries(s)[1] == stops + 1)
    return starts, state


def wait_idle(program, starts):
    state = program.wait("idle", lambda s: entries(s)[0] == starts + 1 and
                         controls(s) == IDLE)
    expect(entries(state)[1] == entries(state)[0], "Start and Stop enabled %r times" %
           (entries(state),))
    return state


def case_play_once(program, work):
    """Start, once: the model's train exactly at the sink, then the controls
    idle again, by themselves, entered once."""
    sink = Sink(work)
    starts, _ = start_playing(program, sink, loop=False)
    wait_idle(program, starts)
    sink.settle()
    sink.judge("once", sink.recording)
    time.sleep(0.5)  # nothing to wait for: a second play would show now
    expect(entries(program.read()) == (starts + 1, starts + 1), "more than one play: %r" %
           (entries(program.read()),))


def case_loop_stop(program, work):
    """Loop, Start: the controls show the play while it loops; Stop: idle,
    and nothing of the loop sounds once a marker does; what did sound is
    whole periods of the model without a seam."""
    sink = Sink(work)
    starts, state = start_playing(program, sink, loop=True)
    seconds = 1.0
    sink.wait_sound(seconds)
    state = program.read()
    expect(controls(state) == PLAYING and entries(state)[0] == starts,
           "while looping after %s s of sound: %r" % (seconds, controls(state)))
    at = sink.frames()
    click(state, STOP)
    wait_idle(program, starts)
    sink.play_marker()
    sink.settle()
    before = sink.split_at_marker()
    print("the recorder heard silence %.1f ms after Stop was clicked" %
          sink.ms_to_silence(before, at))
    sink.judge("loop", before, sink.loop_passes(seconds))


def case_close_playing(program, work):
    """A close request (the window manager's, WM_DELETE_WINDOW) while a loop
    plays: exit status 0 (the bound catches a hang only), and nothing of the
    loop sounds once a marker does; what did sound is whole periods."""
    sink = Sink(work)
    start_playing(program, sink, loop=True)
    seconds = 1.0
    sink.wait_sound(seconds)
    asked = time.monotonic()
    program.close()
    print("close request to exit while looping: %.0f ms" % ((time.monotonic() - asked) * 1000))
    sink.play_marker()
    sink.settle()
    before = sink.split_at_marker()
    sink.judge("loop", before, sink.loop_passes(seconds))


# Each case: (function, extra environment, registry values for the prefix).
LOCALES = {"LOCPATH": os.path.join(os.environ.get("WINEPREFIX", ""), "locales")}
DESKTOP = r"HKCU\Control Panel\Desktop"
METRICS = DESKTOP + r"\WindowMetrics"


def message_font(pixels):
    """A LOGFONTW of the given height, as the registry holds MessageFont."""
    face = "Tahoma".encode("utf-16-le").ljust(64, b"\0")
    head = (-pixels).to_bytes(4, "little", signed=True) + bytes(12) + (400).to_bytes(4, "little")
    return (head + bytes(8) + face).hex()


CASES = {
    "frame": (case_frame, {"LANG": "C"},
              [(METRICS, "MessageFont", "REG_BINARY", message_font(12))]),
    "tabs": (case_tabs, {"LANG": "C"}, []),
    "digits": (case_digits, {"LANG": "C"}, []),
    "enter": (case_enter, {"LANG": "C"}, []),
    "tip": (case_tip, {"LANG": "C"}, []),
    "refused_tip": (case_refused_tip, {"LANG": "C"}, []),
    "no_sound": (case_no_sound,
                 {"LANG": "C", "WINEDLLOVERRIDES":
                  "mscoree,mshtml=;winemenubuilder.exe=d;winepulse.drv,winealsa.drv,wineoss.drv=d"},
                 []),
    "no_sound_stopped": (case_no_sound_stopped, {"LANG": "C"}, []),
    "language_ru": (lambda p: case_language(p, "ru"), dict(LOCALES, LANG="ru_RU.UTF-8"), []),
    "language_de": (lambda p: case_language(p, "en"), dict(LOCALES, LANG="de_DE.UTF-8"), []),
    # The registry holds the font at 96 dpi: 12 px there is 18 px at 144.
    "dpi144": (lambda p: case_scaled(p, 1.5, 18), {"LANG": "C"},
               [(DESKTOP, "LogPixels", "REG_DWORD", "144"),
                (METRICS, "MessageFont", "REG_BINARY", message_font(12))]),
    "text18": (lambda p: case_scaled(p, 1.5, 18), {"LANG": "C"},
               [(METRICS, "MessageFont", "REG_BINARY", message_font(18))]),
}
# The playing cases: a larger stream for the Wine process, so that a busy
# machine seldom starves it (what it does starve is taken out, see Sink).
PLAYING_ENV = {"LANG": "C", "PULSE_LATENCY_MSEC": "200"}
PLAYING_CASES = {"play_once": case_play_once, "loop_stop": case_loop_stop,
                 "close_playing": case_close_playing}
# The command line's cases start the program themselves.
COMMAND_LINE_CASES = {"cli_answers": case_cli_answers, "cli_unknown": case_cli_unknown}


def reg(*args):
    env = dict(os.environ, WINEDEBUG="-all")
    subprocess.run([WINE, "reg", *args], env=env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main(argv):
    names = list(CASES) + list(PLAYING_CASES) + list(COMMAND_LINE_CASES)
    if len(argv) != 4 or argv[2] not in names:
        print(__doc__ + "\nCASE: " + " | ".join(names), file=sys.stderr)
        return 2
    exe, name, work = argv[1:]
    if name in COMMAND_LINE_CASES:
        try:
            COMMAND_LINE_CASES[name](exe, work)
        except Failure as failure:
            print("FAIL (%s): %s" % (name, failure), file=sys.stderr)
            return 1
        print("PASS (%s)" % name)
        return 0
    if name in PLAYING_CASES:
        run, env, values = (lambda p: PLAYING_CASES[name](p, work)), PLAYING_ENV, []
    else:
        run, env, values = CASES[name]
    for key_path, value, kind, data in values:
        reg("add", key_path, "/v", value, "/t", kind, "/d", data, "/f")
    started = time.monotonic()
    program = Program(exe, work, env)
    try:
        run(program)
        if not program.closed:
            program.close()
    except Failure as failure:
        print("FAIL (%s): %s" % (name, failure), file=sys.stderr)
        subprocess.run(["cp", program.log.name, os.path.join(os.getcwd(),
                        "window_%s_failure.log" % name)], check=False)
        subprocess.run(["sh", "-c", "xwininfo -root -tree >> window_%s_failure.log" % name],
                       check=False)
        # Where each thread of the Wine processes stands, for a program that
        # does not end.
        subprocess.run(["sh", "-c", "ps -eLo pid,tid,stat,wchan:24,args | grep -i '[w]ine\\|[.]exe'"
                        " >> window_%s_failure.log" % name], check=False)
        subprocess.run(["import", "-window", "root", os.path.join(os.getcwd(),
                        "window_%s_failure.png" % name)], check=False)
        if os.environ.get("PULSEGEN_SINK_RECORDING"):
            shutil.copy(os.environ["PULSEGEN_SINK_RECORDING"],
                        os.path.join(os.getcwd(), "window_%s_failure_sink.raw" % name))
        if program.process.poll() is None:
            program.process.kill()
        return 1
    finally:
        for key_path, value, _, _ in values:
            reg("delete", key_path, "/v", value, "/f")
    print("PASS (%s) in %.1f s" % (name, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
