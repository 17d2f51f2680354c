#!/usr/bin/env python3
"""Prints the slowest tests of one ctest pass from its JUnit file (ctest --output-junit).

    scripts/slowest-tests.py FILE [COUNT]
    scripts/slowest-tests.py --failed FILE
    scripts/slowest-tests.py --skipped FILE

Also prints how many tests ran and their summed time, which is what a pass costs on one core. With
--failed it prints instead each failed test with the end of its output: CI shows only the end of a
run's log, so the summary repeats them there. With --skipped it prints each test CTest reported as
skipped (SKIP_RETURN_CODE, SKIP_REGULAR_EXPRESSION) and each case that skipped itself inside an entry
that ran (GoogleTest's "[  SKIPPED ]", Qt Test's "SKIP   :" and its totals line, read from the
entry's output, which scripts/test.sh keeps whole enough for that), and exits with 1 when there is
one: every test a pass selects is one the README says runs there, so a skip hides a test that did
not run. A pass that cannot run a case leaves it out by name (ctest -E).
"""
import re
import sys
import xml.etree.ElementTree as ElementTree


FAILED_OUTPUT_LINES = 25


def print_failures(root):
    for case in root.iter("testcase"):
        if case.get("status", "") != "fail":
            continue
        print(f"-- {case.get('name', '?')}, the end of its output:")
        output = (case.findtext("system-out") or "").rstrip().splitlines()
        for line in output[-FAILED_OUTPUT_LINES:]:
            print(f"   {line[:300]}")


# GoogleTest: "[  SKIPPED ] Suite.Case (0 ms)" as the case ends and again in the closing list, which
# its "[  SKIPPED ] 2 tests, listed below:" line opens.
GTEST_SKIP = re.compile(r"^\[  SKIPPED \] (\S+)")
GTEST_SKIP_LIST = re.compile(r"^\[  SKIPPED \] \d+ tests?, listed below")
# Qt Test: "SKIP   : TestClass::function(tag) reason", and "Totals: 3 passed, 0 failed, 1 skipped, ...".
QTEST_SKIP = re.compile(r"^SKIP\s+: (\S+?\(.*?\))")
QTEST_TOTALS = re.compile(r"^Totals: .*?\b(\d+) skipped")


def skips_inside(output):
    """The cases an entry's output says skipped, in order; "?" where only a totals line tells."""
    names = []
    counted = 0
    for line in output.splitlines():
        line = line.strip()
        if GTEST_SKIP_LIST.match(line):
            continue
        match = GTEST_SKIP.match(line) or QTEST_SKIP.match(line)
        if match:
            if match.group(1) not in names:
                names.append(match.group(1))
            continue
        totals = QTEST_TOTALS.match(line)
        if totals:
            counted += int(totals.group(1))
    # A truncated output may have lost the SKIP lines but kept the totals.
    names += ["?"] * max(0, counted - len([name for name in names if "::" in name]))
    return names


def print_skips(root):
    skipped = 0
    for case in root.iter("testcase"):
        skip = case.find("skipped")
        if case.get("status", "") == "notrun" and skip is not None:
            skipped += 1
            print(f"-- skipped: {case.get('name', '?')} ({skip.get('message', '')})")
            continue
        for name in skips_inside(case.findtext("system-out") or ""):
            skipped += 1
            print(f"-- skipped inside {case.get('name', '?')}: {name}")
    return 1 if skipped else 0


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 and sys.argv[1] in ("--failed", "--skipped") else ""
    failed_only = mode == "--failed"
    if mode:
        del sys.argv[1]
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    path = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print(f"{path}: {error}", file=sys.stderr)
        return 1
    if failed_only:
        print_failures(root)
        return 0
    if mode == "--skipped":
        return print_skips(root)
    cases = []
    for case in root.iter("testcase"):
        try:
            seconds = float(case.get("time", "0"))
        except ValueError:
            seconds = 0.0
        cases.append((seconds, case.get("name", "?"), case.get("status", "")))
    cases.sort(reverse=True)
    total = sum(seconds for seconds, _, _ in cases)
    print(f"{len(cases)} tests, {total:.0f} s of test time; the {min(count, len(cases))} slowest:")
    for seconds, name, status in cases[:count]:
        mark = "" if status in ("run", "") else f"  [{status}]"
        print(f"{seconds:8.2f} s  {name}{mark}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
