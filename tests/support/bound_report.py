#!/usr/bin/python3
"""Prints every case of a CTest run that used more than a third of its time
bound, so that a bound that is closing in shows before it fails.

  bound_report.py JUNIT TESTS_JSON DEFAULT_SECONDS

JUNIT: the run's `ctest --output-junit FILE` (each case's time in seconds).
TESTS_JSON: `ctest --show-only=json-v1` of the same tree (each case's
TIMEOUT property). DEFAULT_SECONDS: the run's `--timeout`, the bound of a
case without a TIMEOUT of its own. A case skipped by its return code counts
with the time it ran; one that never started has a time of 0. A case whose
bound is 0 (none) is left out.
The cases come largest share first. It only reports: its exit status is 0
even when an input is missing or unreadable (it says so instead).
"""
import json
import sys
import xml.etree.ElementTree as ElementTree

def bounds(path):
    """{name: TIMEOUT} for the cases that have one."""
    with open(path, encoding="utf-8") as f:
        tests = json.load(f)["tests"]
    found = {}
    for test in tests:
        for prop in test.get("properties", []):
            if prop["name"] == "TIMEOUT":
                found[test["name"]] = float(prop["value"])
    return found


def times(path):
    """[(name, seconds)] of every case in the run."""
    cases = ElementTree.parse(path).getroot().iter("testcase")
    return [(c.get("name"), float(c.get("time"))) for c in cases]


def report(junit, tests_json, default):
    own = bounds(tests_json)
    rows = []
    for name, seconds in times(junit):
        bound = own.get(name, default)
        if bound > 0 and seconds * 3 > bound:
            rows.append((seconds / bound, name, seconds, bound))
    if not rows:
        return ["No case used more than a third of its CTest bound."]
    rows.sort(key=lambda r: (-r[0], r[1]))
    width = max(len(r[1]) for r in rows)
    lines = ["Cases that used more than a third of their CTest bound:"]
    for share, name, seconds, bound in rows:
        lines.append(f"  {name:<{width}}  {seconds:7.1f} s of {bound:g} s ({share:.0%})")
    return lines


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        lines = report(argv[1], argv[2], float(argv[3]))
    except (OSError, ValueError, KeyError, TypeError, ElementTree.ParseError) as e:
        lines = [f"No bound report: {e}"]
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
