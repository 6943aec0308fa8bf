#!/usr/bin/env python3
"""The three programs end to end on valid input: exact bytes on stdout, exit status 0 and
nothing on stderr."""

import os
import struct

from support import (FLIP, FLIP_PROMPTS, HOST, JOIN, MEET, TWO_PROMPTS, ProgramTest, listed, main,
                     result_lines, run)

# program, input, expected stdout
VALID = [
    ("arrmeet", b"4 1 2 2 3\n4 2 2 2 4\n", TWO_PROMPTS + MEET + "2 \n"),
    ("arrmeet", b"2 -5 3 2 -5 -1", TWO_PROMPTS + MEET + "-5 \n"),
    ("arrmeet", b"0 0", TWO_PROMPTS + MEET + "\n"),
    ("arrmeet", b"3 1 2 3 0", TWO_PROMPTS + MEET + "\n"),
    ("arrmeet", b"3 9 1 5\n3 5 9 2\n", TWO_PROMPTS + MEET + "5 9 \n"),
    ("arrmeet", b"3\n9\n1\n5\n3\n5\n9\n2", TWO_PROMPTS + MEET + "5 9 \n"),
    ("arrmeet", b"1 5 1 5 hello", TWO_PROMPTS + MEET + "5 \n"),
    ("arrmeet", b"1 5 1 5 99999999999999 abc", TWO_PROMPTS + MEET + "5 \n"),
    ("arrmeet", b"2 2147483647 -2147483648 2 -2147483648 2147483647",
     TWO_PROMPTS + MEET + "-2147483648 2147483647 \n"),
    ("arrmeet", b"\t+3\r\n007\v-0\f0003 1 7", TWO_PROMPTS + MEET + "7 \n"),
    ("arrmeet", b"1 " + b"0" * 70000 + b"42 1 42", TWO_PROMPTS + MEET + "42 \n"),
    ("arrjoin", b"3 3 1 3 2 2 1", TWO_PROMPTS + JOIN + "1 2 3 \n"),
    ("arrjoin", b"0 0", TWO_PROMPTS + JOIN + "\n"),
    ("arrjoin", b"0 3 5 -1 5", TWO_PROMPTS + JOIN + "-1 5 \n"),
    ("arrjoin", b"2 4 -4 2 0 4 tail", TWO_PROMPTS + JOIN + "-4 0 4 \n"),
    ("arrflip", b"4 1 2 3 4", FLIP_PROMPTS + FLIP + "4 3 2 1 "),
    ("arrflip", b"3 1 2 3\n", FLIP_PROMPTS + FLIP + "3 2 1 "),
    ("arrflip", b"0", FLIP_PROMPTS + FLIP),
    ("arrflip", b"1 -7 8 9", FLIP_PROMPTS + FLIP + "-7 "),
    ("arrflip", b"1 1e5", FLIP_PROMPTS + FLIP + "1 "),
]


class ValidRuns(ProgramTest):
    def test_exact_output(self):
        for program, data, expected in VALID:
            with self.subTest(program=program, input=data[:60]):
                result = run(program, data)
                self.assertEqual(result.stdout.decode(), result_lines(expected))
                self.assertEqual(result.stderr, b"")
                self.assertEqual(result.returncode, 0)

    def test_arguments_are_ignored(self):
        for program, data, expected in [("arrmeet", b"2 5 1 1 5", TWO_PROMPTS + MEET + "5 \n"),
                                        ("arrjoin", b"1 5 1 4", TWO_PROMPTS + JOIN + "4 5 \n"),
                                        ("arrflip", b"2 1 2", FLIP_PROMPTS + FLIP + "2 1 ")]:
            with self.subTest(program=program):
                result = run(program, data, "--help", "-x", "file", "3")
                self.assertEqual((result.returncode, result.stdout.decode(), result.stderr),
                                 (0, result_lines(expected), b""))

    def test_many_values_match_a_model(self):
        values_a = [(i * 7919) % 20011 - 10000 for i in range(30000)]
        values_b = [(i * 104729) % 30011 - 15000 for i in range(20000)]
        text = " ".join(map(str, [len(values_a), *values_a, len(values_b), *values_b])).encode()
        common = sorted(set(values_a) & set(values_b))
        either = sorted(set(values_a) | set(values_b))
        self.assertEqual(run("arrmeet", text).stdout.decode(),
                         result_lines(TWO_PROMPTS + MEET + listed(common) + "\n"))
        self.assertEqual(run("arrjoin", text).stdout.decode(),
                         result_lines(TWO_PROMPTS + JOIN + listed(either) + "\n"))
        # Values of every length from one digit to ten, with and without a sign, through every
        # path of the reader and the writer.
        wide = [(i * 2654435761) % (1 << 32) - (1 << 31) >> (i % 32) for i in range(30000)]
        for values in [values_a, wide]:
            flip_text = " ".join(map(str, [len(values), *values])).encode()
            self.assertEqual(run("arrflip", flip_text).stdout.decode(),
                             FLIP_PROMPTS + FLIP + listed(reversed(values)))


# What a program may load: the C library, the loader, and on some 32-bit machines GCC's support
# library, for arithmetic their processors lack. Never the C++ runtime, whose loading would cost
# each run more than the run itself on a short input.
ALLOWED_LIBRARIES = ("libc.so.", "ld-linux", "ld.so.", "ld64.so.", "libgcc_s.so.")


def needed_libraries(path):
    """The libraries an ELF executable names in its dynamic section, or None for a file that is
    not ELF."""
    with open(path, "rb") as executable:
        data = executable.read()
    if data[:4] != b"\x7fELF":
        return None
    wide = data[4] == 2
    order = "<" if data[5] == 1 else ">"
    if wide:
        (table,) = struct.unpack_from(order + "Q", data, 0x20)
        entry_size, entries = struct.unpack_from(order + "HH", data, 0x36)
    else:
        (table,) = struct.unpack_from(order + "I", data, 0x1C)
        entry_size, entries = struct.unpack_from(order + "HH", data, 0x2A)
    loads = []
    dynamic = None
    for at in range(table, table + entries * entry_size, entry_size):
        if wide:
            kind, _, offset, address, _, size = struct.unpack_from(order + "IIQQQQ", data, at)
        else:
            kind, offset, address, _, size = struct.unpack_from(order + "IIIII", data, at)
        if kind == 1:  # PT_LOAD
            loads.append((address, offset, size))
        elif kind == 2:  # PT_DYNAMIC
            dynamic = (offset, size)
    if dynamic is None:
        return []
    pair = order + ("QQ" if wide else "II")
    tags = []
    for at in range(dynamic[0], dynamic[0] + dynamic[1], struct.calcsize(pair)):
        tag, value = struct.unpack_from(pair, data, at)
        if tag == 0:  # DT_NULL
            break
        tags.append((tag, value))
    strings = next(value for tag, value in tags if tag == 5)  # DT_STRTAB, an address
    strings = next(offset + strings - address for address, offset, size in loads
                   if address <= strings < address + size)
    return [data[strings + value:data.index(b"\0", strings + value)].decode()
            for tag, value in tags if tag == 1]  # DT_NEEDED


class Libraries(ProgramTest):
    def test_nothing_but_the_c_library_is_loaded(self):
        if HOST.windows:
            self.skipTest("the Windows programs are linked statically: they load no library")
        if HOST.sanitized:
            self.skipTest("a sanitized build loads the sanitizers' runtime")
        for program in ("arrmeet", "arrjoin", "arrflip"):
            needed = needed_libraries(os.path.join(HOST.bin_dir, program))
            if needed is None:
                self.skipTest("the programs are not ELF executables, whose libraries this reads")
            if any(name.startswith("libc++.so.") for name in needed):
                self.skipTest("built with libc++, whose std::to_chars lives in its shared library")
            with self.subTest(program=program):
                self.assertEqual([name for name in needed if not name.startswith(ALLOWED_LIBRARIES)],
                                 [], f"{program} loads {needed}")


if __name__ == "__main__":
    main()
