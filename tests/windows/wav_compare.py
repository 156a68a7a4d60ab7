#!/usr/bin/env python3
"""pulsegen-wav.exe under Wine against the Linux pulsegen-wav, an independent
reference tested by the Linux suite: for each argument vector of a table both
run in a fresh directory of their own, and the exit status, the bytes on
standard output, the text on standard error (the console's CR LF read as LF)
and the file written must be the same.

Then the cases only Windows has: a file replaced, or kept when its flush or
its move fails (FAULTS_EXE, built with the injected faults), non-ASCII
names, the NUL device, a redirection that appends, and a console on
standard output.

Usage: wav_compare.py WINDOWS_EXE FAULTS_EXE LINUX_EXE
WINEPREFIX must name a prefix made by wine_prefix.sh."""

import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WINE = os.path.join(HERE, "wine.sh")
# Names in messages: the Linux program quotes them as a shell would, its
# characters whole under a UTF-8 locale ('Привет/x.wav'); the Windows one as
# Windows shows names ("Привет/x.wav"). Standard error is compared with the
# Windows program's double quotes read as single ones. Wine itself needs a
# UTF-8 locale to pass non-ASCII arguments on whole.
LINUX_ENV = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
WINDOWS_ENV = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
for env in (LINUX_ENV, WINDOWS_ENV):
    env.pop("LANGUAGE", None)

# (name, arguments, file the run writes or None). Each runs in a directory
# holding a subdirectory "sub" and nothing else.
CASES = [
    ("defaults", [], None),
    ("small", ["--size", "2", "--rate", "8000"], None),
    ("third", ["--pause", "3000", "--pulse", "1000", "--size", "50"], None),
    # A rate of 266 Hz puts a 0x0A byte in the header: a text-mode standard
    # output would write 0x0D 0x0A there.
    ("lineFeedInHeader", ["--pause", "5000", "--pulse", "5000", "--size", "100", "--rate",
                          "266"], None),
    ("fieldText", ["--field-text", "--pause", " 0500", "--size", "1"], None),
    ("fieldTextWraps", ["--field-text", "--pulse", "4294967296001x", "--size", "1"], None),
    ("corrections", ["--pause", "0", "--pulse", "-5", "--size", "1", "--rate", "1"], None),
    ("aboveRateBound", ["--pause", "1", "--pulse", "1", "--rate", "1000", "--size", "2"], None),
    ("abovePlayersRate", ["--size", "2", "--rate", "500000"], None),
    ("tooLarge", ["--size", "48700000"], None),
    ("notWhole", ["--rate", "44.1k"], None),
    ("outOfRange", ["--pause", "99999999999"], None),
    ("nonAsciiText", ["--pause", "пять"], None),
    ("version", ["--version"], None),
    ("unknownLong", ["--bogus"], None),
    ("unknownShort", ["-x"], None),
    ("valueForFlag", ["--help=3"], None),
    ("missingValue", ["--pause"], None),
    ("missingShortValue", ["-o"], None),
    ("twice", ["--pause", "1", "--pause", "2"], None),
    ("emptyOutput", ["-o", ""], None),
    ("stray", ["--size", "2", "stray"], None),
    ("afterDashes", ["--", "--size"], None),
    ("abbreviated", ["--pau", "3000", "--si", "3"], None),
    ("ambiguous", ["--p", "1"], None),
    ("strayThenOptions", ["stray", "--size", "2"], None),
    ("toFile", ["--size", "3", "-o", "out.wav"], "out.wav"),
    ("toFileLong", ["--size", "3", "--output=out.wav"], "out.wav"),
    ("intoSubdirectory", ["--size", "3", "-o", "sub/out.wav"], "sub/out.wav"),
    ("missingDirectory", ["-o", "nodir/x.wav"], None),
    ("directory", ["-o", "sub"], None),
    ("nonAsciiMissingDirectory", ["-o", "Привет/x.wav"], None),
    ("refusedWritesNothing", ["--rate", "x", "-o", "out.wav"], "out.wav"),
]


def run(argv, cwd, env, stdin=subprocess.DEVNULL):
    done = subprocess.run(argv, cwd=cwd, env=env, stdin=stdin, capture_output=True, timeout=120)
    return done.returncode, done.stdout, done.stderr.replace(b"\r\n", b"\n")


def read_or_none(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except (FileNotFoundError, IsADirectoryError):
        return None


def entries(directory):
    return sorted(os.listdir(directory)) + sorted("sub/" + n for n in os.listdir(
        os.path.join(directory, "sub")))


def compare_case(name, args, written, windows, linux, root):
    CHECKED.add(name)
    failures = []
    results = {}
    for side, argv, env in (("linux", [linux] + args, LINUX_ENV),
                            ("windows", [WINE, windows] + args, WINDOWS_ENV)):
        cwd = os.path.join(root, name, side)
        os.makedirs(os.path.join(cwd, "sub"))
        status, out, err = run(argv, cwd, env)
        if side == "windows":
            # Names in double quotes, and an output named as Windows names one.
            err = err.replace(b'"', b"'").replace(b"[--device NAME]", b"[--device SINK]")
        results[side] = (status, out, err, read_or_none(os.path.join(cwd, written))
                         if written else None, entries(cwd))
    for what, index in (("exit status", 0), ("standard output", 1), ("standard error", 2),
                        ("file", 3), ("directory", 4)):
        if results["linux"][index] != results["windows"][index]:
            failures.append(f"{name}: {what} differs:\n  linux:   "
                            f"{results['linux'][index]!r:.300}\n  windows: "
                            f"{results['windows'][index]!r:.300}")
    return failures


CHECKED = set()  # the names of the cases checked


def expect(failures, name, ok, what):
    CHECKED.add(name)
    if not ok:
        failures.append(f"{name}: {what}")


def windows_cases(windows, faults, linux, root):
    """Where Windows writes, as pulsegen-wav promises it on every system."""
    failures = []
    image = run([linux, "--size", "3"], root, LINUX_ENV)[1]

    def fresh(name, old=None):
        cwd = os.path.join(root, "windows-" + name)
        os.makedirs(cwd)
        if old is not None:
            with open(os.path.join(cwd, "old.wav"), "wb") as f:
                f.write(old)
        return cwd

    def wav(cwd, *args, program=windows, env=WINDOWS_ENV, stdout=None):
        argv = [WINE, program, "--size", "3"] + list(args)
        if stdout is None:
            return run(argv, cwd, env)
        done = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                              stderr=subprocess.PIPE, timeout=120)
        return done.returncode, b"", done.stderr.replace(b"\r\n", b"\n")

    cwd = fresh("replace", b"old")
    status, _, err = wav(cwd, "-o", "old.wav")
    expect(failures, "replace", status == 0, f"status {status}: {err!r}")
    expect(failures, "replace", read_or_none(os.path.join(cwd, "old.wav")) == image,
           "the old file is not the new image")
    expect(failures, "replace", os.listdir(cwd) == ["old.wav"], f"left: {os.listdir(cwd)}")

    for fault, reason in (("sync:1", b"Input/output error"), ("rename:1", b"No space left")):
        for target in ("old.wav", "new.wav"):
            name = f"fault {fault} {target}"
            cwd = fresh(name.replace(" ", "-").replace(":", ""), b"old")
            env = dict(WINDOWS_ENV, PULSEGEN_WAV_FAULT=fault)
            status, _, err = wav(cwd, "-o", target, program=faults, env=env)
            expect(failures, name, status == 1 and reason in err, f"status {status}: {err!r}")
            expect(failures, name, read_or_none(os.path.join(cwd, "old.wav")) == b"old",
                   "the old file changed")
            expect(failures, name, os.listdir(cwd) == ["old.wav"], f"left: {os.listdir(cwd)}")

    for target in ("Привет.wav", "日本語 ü.wav"):
        cwd = fresh(target)
        status, _, err = wav(cwd, "-o", target)
        expect(failures, target, status == 0, f"status {status}: {err!r}")
        expect(failures, target, os.listdir(cwd) == [target], f"names: {os.listdir(cwd)}")
        expect(failures, target, read_or_none(os.path.join(cwd, target)) == image, "wrong bytes")

    cwd = fresh("device")
    status, _, err = wav(cwd, "-o", "NUL")
    expect(failures, "NUL", status == 0 and os.listdir(cwd) == [],
           f"status {status}, names {os.listdir(cwd)}: {err!r}")

    # Standard output redirected to a file opened for appending: the image
    # follows what was there, byte for byte.
    cwd = fresh("append", b"log\n")
    with open(os.path.join(cwd, "old.wav"), "ab") as log:
        status, _, err = wav(cwd, stdout=log)
    expect(failures, "append", status == 0, f"status {status}: {err!r}")
    expect(failures, "append", read_or_none(os.path.join(cwd, "old.wav")) == b"log\n" + image,
           "not appended byte for byte")

    failures += help_case(windows, root)
    failures += console_case(windows, fresh("console"))
    return failures


def help_case(windows, root):
    """The help speaks of Windows: its outputs, keys and files, none of Linux's."""
    failures = []
    for name, args in (("help", ["--help"]), ("helpShort", ["-h", "--bogus"])):
        status, out, err = run([WINE, windows] + args, root, WINDOWS_ENV)
        text = out.decode("utf-8")
        expect(failures, name, status == 0 and err == b"", f"status {status}: {err!r}")
        for word in ("--list-devices", "--device=NAME", "Ctrl+C", "NUL", "in any case"):
            expect(failures, name, word in text, f"no {word!r} in the help")
        for linux in ("pactl", "PulseAudio", "PipeWire", "SIGTERM", "SIGHUP", "/dev/fd", "FIFO",
                      "paplay"):
            expect(failures, name, linux not in text, f"the help speaks of {linux!r}")
    return failures


def console_case(windows, cwd):
    """A console on standard output is a terminal: refused, nothing written.
    script(1) gives Wine a terminal, of which it makes the program's console."""
    command = f"'{WINE}' '{windows}' --size 3"
    done = subprocess.run(["script", "-qec", command, "/dev/null"], cwd=cwd, env=WINDOWS_ENV,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    # The console draws through escape sequences, moving the cursor over
    # blanks: the text is compared without them and without blanks.
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\s", b"", done.stdout)
    failures = []
    expect(failures, "console", done.returncode == 2, f"status {done.returncode}: {text!r}")
    expect(failures, "console",
           b"pulsegen-wav:refused:standardoutputisaterminal" in text and b"RIFF" not in text,
           f"output: {text!r:.400}")
    # A name in a message reaches the console whole, in double quotes.
    command = f"'{WINE}' '{windows}' --size 3 -o 'Привет/x.wav'"
    done = subprocess.run(["script", "-qec", command, "/dev/null"], cwd=cwd, env=WINDOWS_ENV,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\s", b"", done.stdout)
    expect(failures, "consoleName", done.returncode == 1, f"status {done.returncode}: {text!r}")
    expect(failures, "consoleName", '"Привет/x.wav"'.encode("utf-8") in text,
           f"output: {text!r:.400}")
    return failures


def main():
    windows, faults, linux = sys.argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory(prefix="wav-compare-") as root:
        for name, args, written in CASES:
            failures += compare_case(name, args, written, windows, linux, root)
        failures += windows_cases(windows, faults, linux, root)
    for f in failures:
        print(f)
    failed = len({f.split(": ", 1)[0] for f in failures})
    print(f"{len(CHECKED) - failed} passed, {failed} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
