#!/usr/bin/python3
"""bound_report.py on a fixed CTest run (bound_report/: its JUnit output and
its --show-only=json-v1 list): which cases it names, in which order, with
which bound (their own TIMEOUT or the run's default), and that it only
reports, whatever its input."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "bound_report.py")
JUNIT = os.path.join(HERE, "bound_report", "junit.xml")
TESTS = os.path.join(HERE, "bound_report", "tests.json")
HEADER = "Cases that used more than a third of their CTest bound:"

# Worked by hand from the fixture: time / bound, more than a third only
# (20 of 60 is exactly a third and stays out; an unbounded case, TIMEOUT 0,
# and a disabled one never show), largest share first, then by name.
WITH_600 = [
    HEADER,
    "  e2e_wayland_frame_scale2            180.1 s of 180 s (100%)",
    "  e2e_wayland_frame_scale1            172.0 s of 180 s (96%)",
    "  gui_settings.Cases/Reads.Value/2     30.0 s of 60 s (50%)",
    "  not_in_the_list                     300.0 s of 600 s (50%)",
    "  stress_default_bound                250.0 s of 600 s (42%)",
    "  e2e_skipped_late                     70.2 s of 180 s (39%)",
    "  gui_window.Window.JustOverAThird     20.1 s of 60 s (34%)",
]
# A larger default: the two cases without a TIMEOUT of their own go.
WITH_1000 = [line for line in WITH_600 if "of 600 s" not in line]

failures = []


def run(*args):
    result = subprocess.run([SCRIPT, *args], capture_output=True, text=True)
    return result.returncode, result.stdout.splitlines(), result.stderr


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}:\n  got  {got!r}\n  want {want!r}")


expect("default bound 600 s", run(JUNIT, TESTS, "600"), (0, WITH_600, ""))
expect("default bound 1000 s", run(JUNIT, TESTS, "1000"), (0, WITH_1000, ""))

with tempfile.TemporaryDirectory() as scratch:
    quiet = os.path.join(scratch, "quiet.xml")
    with open(quiet, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="x" tests="2">\n'
                '\t<testcase name="sound_server.start" classname="sound_server.start" '
                'time="19.9" status="run"/>\n'
                '\t<testcase name="stress_default_bound" classname="stress_default_bound" '
                'time="199.9" status="run"/>\n</testsuite>\n')
    expect("no case over a third", run(quiet, TESTS, "600"),
           (0, ["No case used more than a third of its CTest bound."], ""))
    broken = os.path.join(scratch, "broken.xml")
    with open(broken, "w") as f:
        f.write("<testsuite><testcase name=")
    for what, args in (("a missing JUnit file", (os.path.join(scratch, "none.xml"), TESTS, "600")),
                       ("a cut JUnit file", (broken, TESTS, "600")),
                       ("a missing test list", (JUNIT, os.path.join(scratch, "none.json"), "600")),
                       ("a default that is no number", (JUNIT, TESTS, "ten"))):
        status, out, _ = run(*args)
        expect(what, (status, len(out), out[0].startswith("No bound report: ")), (0, 1, True))

status, out, err = run(JUNIT, TESTS)
expect("too few arguments", (status, out, "DEFAULT_SECONDS" in err), (2, [], True))

if failures:
    print("FAIL:\n" + "\n".join(failures))
    sys.exit(1)
print("bound_report.py: the fixed run's report holds")
