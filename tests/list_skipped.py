#!/usr/bin/env python3
"""Prints the tests that skipped themselves in the last CTest run, one line each with its reason:
the reports that the unit tests and the end-to-end suites leave in the folder given. CTest itself
names such tests without their reasons."""

import os
import sys


def main(folder):
    if not os.path.isdir(folder):
        return
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as report:
            for line in report:
                print(f"Not run: {line.rstrip()}")


if __name__ == "__main__":
    main(sys.argv[1])
