#!/usr/bin/env python3
"""Runs every ctest test of a build exactly as ctest runs it (its command,
the launcher of the sanitizer build's programs included, its working
directory and environment), once with each of a range of extra arguments:
an argument of n bytes moves the process's stack and heap as a checkout at
a path n bytes longer would. With --environment the same bytes go into a
variable of the environment instead; with --busy a neighbour process takes
and frees memory the whole time, as another build or test would. A test
that passes at one length and fails at another depends on where it runs;
each is listed with the lengths it fails at.

    tests/layouts.py [--build build] [--lengths 0-64|1-3,5,...] [--jobs N] [-R regex]
                     [--environment] [--busy]
"""
import argparse
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# The variable that pads the environment (--environment).
PAD = "QX_LAYOUT_PAD"

# A neighbour that takes a gibibyte, writes every byte of it and gives it
# back, over and over.
NEIGHBOUR = "while True:\n    block = bytearray(b'\\1') * (1 << 30)\n    del block\n"


def tests_of(build, pattern):
    shown = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], capture_output=True, text=True,
                           check=True)
    for test in json.loads(shown.stdout)["tests"]:
        if pattern and not re.search(pattern, test["name"]):
            continue
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        environment = dict(os.environ)
        for assignment in properties.get("ENVIRONMENT", []):
            name, _, value = assignment.partition("=")
            environment[name] = value
        yield test["name"], test["command"], properties.get("WORKING_DIRECTORY"), environment, properties.get("TIMEOUT", 1500)


def lengths_of(text):
    """The lengths of a list of ranges, as in 0-64 or 1-3,5,7-9."""
    lengths = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        lengths += [n for n in range(int(first), int(last or first) + 1) if n not in lengths]
    return lengths


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--lengths", default="0-64")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("-R", dest="pattern", default="")
    parser.add_argument("--environment", action="store_true", help="pad the environment instead of the arguments")
    parser.add_argument("--busy", action="store_true", help="run beside a neighbour that takes and frees memory")
    args = parser.parse_args()
    lengths = lengths_of(args.lengths)
    tests = list(tests_of(args.build, args.pattern))
    # Length by length, so that a test never runs beside itself (ctest runs
    # a test once at a time, and some write a folder of their own).
    runs = [(test, n) for n in lengths for test in tests]

    def run(item):
        (name, command, directory, environment, timeout), n = item
        if args.environment:
            environment = {**environment, PAD: "x" * n}
        else:
            command = command + ["x" * n]
        try:
            done = subprocess.run(command, cwd=directory, env=environment, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=float(timeout))
            return name, n, done.returncode == 0
        except subprocess.TimeoutExpired:
            return name, n, False

    neighbour = subprocess.Popen([sys.executable, "-c", NEIGHBOUR]) if args.busy else None
    failed = {}
    try:
        with ThreadPoolExecutor(args.jobs) as pool:
            for i, (name, n, passed) in enumerate(pool.map(run, runs), 1):
                if not passed:
                    failed.setdefault(name, []).append(n)
                    print(f"{name} fails with {'a variable' if args.environment else 'an argument'} of {n} bytes",
                          file=sys.stderr, flush=True)
                if i % 1000 == 0:
                    print(f"{i} of {len(runs)} runs, {len(failed)} tests failed", file=sys.stderr, flush=True)
    finally:
        if neighbour:
            neighbour.kill()
    names = {name for (name, *_), _ in runs}
    padded = "environment padded by" if args.environment else "argument lengths"
    print(f"{len(runs)} runs of {len(names)} tests at {padded} {args.lengths}"
          f"{' beside a busy neighbour' if args.busy else ''}: "
          f"{len(names) - len(failed)} pass at every length, {len(failed)} fail at some")
    for name, at in sorted(failed.items()):
        print(f"  {name}: fails at {', '.join(map(str, at))}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
