#!/usr/bin/env python3
"""Runs one benchmark program (normally with --quick) and checks the form of what it prints.

It checks the form only, never a figure: the header with the load average first and the processor
count, the source check when the program times on source pictures, and on every row a condition, a
figure with its unit, a peer or a limit, a ratio for each, a goal and a verdict ("met", "missed:
<reason>" or "no goal: <why>"), a reason on every miss, and the rows a program must print.

usage: check_bench_form.py [--source] [--rows "NAME|NAME..."] -- PROGRAM [ARGUMENTS...]
"""

import argparse
import os
import re
import subprocess
import sys

FIGURE = re.compile(r"^-?[0-9][0-9.e+-]* \S+$")
RATIO = re.compile(r"^ratio (n/a|[0-9][0-9.e+-]*x)$")


def check_row(line):
    """The problems of one row line; empty when its form is right."""
    fields = line.split(" | ")
    problems = []
    if len(fields) < 6:
        return ["too few fields"]
    name = fields[0][len("row "):]
    if not name.strip():
        problems.append("no name")
    if fields[1] not in ("A", "B"):
        problems.append("no condition")
    if not FIGURE.match(fields[2]):
        problems.append("no figure with its unit")
    goal_at = next((i for i, f in enumerate(fields) if f.startswith("goal ")), None)
    if goal_at is None or goal_at + 1 >= len(fields):
        return problems + ["no goal and verdict"]
    comparisons = fields[3:goal_at]
    if not any(f.startswith(("peer ", "limit ")) for f in comparisons):
        problems.append("neither a peer nor a limit")
    for i, f in enumerate(comparisons):
        if f.startswith(("peer ", "limit ")):
            if i + 1 >= len(comparisons) or not RATIO.match(comparisons[i + 1]):
                problems.append("no ratio after '%s'" % f)
    verdict = fields[goal_at + 1]
    peer_missing = any(f.startswith("peer ") and f.endswith(" missing") for f in comparisons)
    if peer_missing and "peer" in fields[goal_at] and verdict != "missed: peer missing":
        problems.append("a missing peer that does not make the row 'missed: peer missing'")
    if verdict == "met":
        pass
    elif verdict.startswith("missed: "):
        reason = verdict[len("missed: "):].strip()
        if not reason or reason == "no reason given":
            problems.append("a miss without a reason")
    elif verdict.startswith("no goal: "):
        if not verdict[len("no goal: "):].strip():
            problems.append("no goal without saying why")
    else:
        problems.append("no verdict")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", action="store_true", help="the program must check its source pictures")
    parser.add_argument("--rows", default="", help='row names the program must print, separated by "|"')
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command and args.command[0] == "--" else args.command
    if not command:
        parser.error("no program")
    # A computing test of scripts/run_tests.sh: the program runs at the lower priority it asks for.
    nice = int(os.environ.get("KD_TEST_NICE", "0") or 0)
    if nice > 0:
        os.nice(nice)
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    lines = run.stdout.splitlines()
    problems = []
    if run.returncode != 0:
        problems.append("exit status %d; standard error:\n%s" % (run.returncode, run.stderr[-2000:]))
    if not lines or not lines[0].startswith("# load average ") or " processors " not in lines[0]:
        problems.append("the first line is not the load average with the processors")
    if args.source:
        checks = [l for l in lines if l.startswith("# source check: ")]
        if not checks:
            problems.append("no source check")
        elif not all(l.endswith(": ok") for l in checks):
            problems.append("a source check failed: " + "; ".join(checks))
    rows = [l for l in lines if l.startswith("row ")]
    if not rows:
        problems.append("no rows")
    for line in rows:
        for problem in check_row(line):
            problems.append("%s: %s" % (problem, line))
    names = {l.split(" | ")[0][len("row "):] for l in rows}
    for wanted in filter(None, args.rows.split("|")):
        if wanted not in names:
            problems.append("the row '%s' is missing" % wanted)
    if not any(l.startswith("# rows: ") for l in lines):
        problems.append("no closing count of the rows")
    if problems:
        print("\n".join(problems))
        print("--- output ---")
        print(run.stdout[-4000:])
        return 1
    print("%d rows in the form" % len(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
