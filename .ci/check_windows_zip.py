#!/usr/bin/env python3
"""Checks the Windows zip as a Windows user gets it: the programs stripped, with their version
information, and the documents as Windows text files.
Usage: .ci/check_windows_zip.py ZIP OBJDUMP"""

import re
import subprocess
import sys
import tempfile
import zipfile

PROGRAMS = {
    "arrmeet": "Prints the values common to two lists of integers",
    "arrjoin": "Prints the values found in either of two lists of integers",
    "arrflip": "Prints a list of integers in reverse order",
}
DOCUMENTS = ["README.txt", "LICENSE.txt"] + [f"doc/{name}.txt" for name in PROGRAMS]


def utf16(text):
    """A string of a version resource as it is stored: UTF-16, ended by a zero."""
    return (text + "\0").encode("utf-16-le")


def main():
    zip_path, objdump = sys.argv[1:3]
    version = re.search(r"arrtools-(.+)-windows-x86_64\.zip$", zip_path).group(1)
    faults = []
    with zipfile.ZipFile(zip_path) as archive:
        names = sorted(name.split("/", 1)[1] for name in archive.namelist()
                       if not name.endswith("/"))
        expected = sorted([f"{name}.exe" for name in PROGRAMS] + DOCUMENTS)
        if names != expected:
            faults.append(f"the zip holds {names}, not {expected}")
        top = archive.namelist()[0].split("/", 1)[0]
        for name in DOCUMENTS:
            text = archive.read(f"{top}/{name}")
            if b"\r\n" not in text or text.count(b"\n") != text.count(b"\r\n"):
                faults.append(f"{name}: not every line ends in CR LF")
        for program, description in PROGRAMS.items():
            exe = archive.read(f"{top}/{program}.exe")
            with tempfile.NamedTemporaryFile(suffix=".exe") as copy:
                copy.write(exe)
                copy.flush()
                sections = subprocess.run([objdump, "-h", copy.name], check=True,
                                          capture_output=True, text=True).stdout
            debug = sorted(set(re.findall(r"\s(\.debug\w*)\s", sections)))
            if debug:
                faults.append(f"{program}.exe: debug sections {debug}")
            for key, value in [("ProductName", "arrtools"), ("FileVersion", version),
                               ("ProductVersion", version), ("FileDescription", description),
                               ("OriginalFilename", f"{program}.exe")]:
                if utf16(key) not in exe or utf16(value) not in exe:
                    faults.append(f"{program}.exe: no version information {key} {value!r}")
    for fault in faults:
        print(fault)
    print(f"{zip_path}: {'fine' if not faults else f'{len(faults)} faults'}")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
