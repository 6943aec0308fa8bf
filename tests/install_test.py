#!/usr/bin/env python3
"""Installs the build into a temporary prefix and runs the installed programs there."""

import argparse
import os
import shlex
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--emulator", default="",
                        help="a command the programs run under, for a cross build")
    parser.add_argument("--windows", action="store_true",
                        help="a Windows build: programs and documents side by side, the manual "
                             "pages as text")
    args = parser.parse_args()
    source_dir = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with tempfile.TemporaryDirectory(prefix="arrtools-install-") as prefix:
        subprocess.run(["cmake", "--install", args.build_dir, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        if args.windows:
            documents = [os.path.join(prefix, "doc", f"{page}.txt")
                         for page in ("arrmeet", "arrjoin", "arrflip")]
            documents.append(os.path.join(prefix, "README.txt"))
            if os.path.isfile(os.path.join(source_dir, "LICENSE")):
                documents.append(os.path.join(prefix, "LICENSE.txt"))
        else:
            documents = [os.path.join(prefix, "share", "man", "man1", f"{page}.1")
                         for page in ("arrmeet", "arrjoin", "arrflip")]
        for path in documents:
            if not os.path.isfile(path):
                sys.exit(f"missing {path}")
        line_end = b"\r\n" if args.windows else b"\n"
        runs = [
            ("arrmeet", b"4 1 2 2 3\n4 2 2 2 4\n",
             b"Enter the size of the first array: Enter the elements of the first array: "
             b"Enter the size of the second array: Enter the elements of the second array: "
             b"Intersection of the two arrays: 2 " + line_end),
            ("arrjoin", b"3 3 1 3 2 2 1",
             b"Enter the size of the first array: Enter the elements of the first array: "
             b"Enter the size of the second array: Enter the elements of the second array: "
             b"Union of the two arrays: 1 2 3 " + line_end),
            ("arrflip", b"4 1 2 3 4",
             b"Enter the size of array: Enter the elements of array: "
             b"Array after get reversed: 4 3 2 1 "),
        ]
        for program, data, expected in runs:
            program_path = (os.path.join(prefix, f"{program}.exe") if args.windows
                            else os.path.join(prefix, "bin", program))
            result = subprocess.run([*shlex.split(args.emulator), program_path], input=data,
                                    capture_output=True, check=False, timeout=60)
            if (result.returncode, result.stdout, result.stderr) != (0, expected, b""):
                sys.exit(f"installed {program}: status {result.returncode}, "
                         f"stdout {result.stdout!r}, stderr {result.stderr!r}")


if __name__ == "__main__":
    main()
