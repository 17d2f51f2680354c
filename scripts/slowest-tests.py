#!/usr/bin/env python3
"""Prints the slowest tests of one ctest pass from its JUnit file (ctest --output-junit).

    scripts/slowest-tests.py FILE [COUNT]
    scripts/slowest-tests.py --failed FILE
    scripts/slowest-tests.py --skipped FILE

Also prints how many tests ran and their summed time, which is what a pass costs on one core. With
--failed it prints instead each failed test with the end of its output: CI shows only the end of a
run's log, so the summary repeats them there. With --skipped it prints each test CTest reported as
skipped (SKIP_RETURN_CODE, SKIP_REGULAR_EXPRESSION) and exits with 1 when there is one: every test a
pass selects is one the README says runs there, so a skip hides a test that did not run.
"""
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


def print_skips(root):
    skipped = 0
    for case in root.iter("testcase"):
        skip = case.find("skipped")
        if case.get("status", "") != "notrun" or skip is None:
            continue
        skipped += 1
        print(f"-- skipped: {case.get('name', '?')} ({skip.get('message', '')})")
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
