#!/usr/bin/env python3
"""The three programs end to end: exact bytes on stdout, the exit status and stderr."""

import argparse
import contextlib
import fcntl
import os
import pty
import resource
import select
import shlex
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

BIN_DIR = ""
WRAPPER = []  # a command the programs run under, such as valgrind
EMULATOR = []  # for a cross build: the emulator (qemu-user) that runs the programs
SANITIZED = False  # built with sanitizers, which reserve address space and shadow memory
POINTER_BITS = 64  # of the machine the programs are built for
ZERO_WRITE_SHIM = ""  # a library to preload that makes writes to one descriptor take no bytes
WINDOWS = False  # the programs are built for Windows (and run under Wine)
SLOWDOWN = 1  # how many times longer than run directly the programs take here (valgrind, emulator)

# How long a wait may take, run directly: for a prompt, and for a run on a short input to end.
# A program that never gets there fails its test by name, saying what it was waited for.
PROMPT_WAIT = 2
RUN_WAIT = 10

TWO_PROMPTS = ("Enter the size of the first array: Enter the elements of the first array: "
               "Enter the size of the second array: Enter the elements of the second array: ")
FLIP_PROMPTS = "Enter the size of array: Enter the elements of array: "
MEET = "Intersection of the two arrays: "
JOIN = "Union of the two arrays: "
FLIP = "Array after get reversed: "
P1 = "Enter the size of the first array: "
P2 = P1 + "Enter the elements of the first array: "
P3 = P2 + "Enter the size of the second array: "
P4 = TWO_PROMPTS
F1 = "Enter the size of array: "


def command(program, *args):
    name = program + ".exe" if WINDOWS else program
    return WRAPPER + EMULATOR + [os.path.join(BIN_DIR, name), *args]


def result_lines(text):
    """`text` with its line ends as the programs write them, result and error lines alike: CR LF
    on Windows."""
    return text.replace("\n", "\r\n") if WINDOWS else text


def posix_only(test, reason):
    """Skips `test` in a Windows build, for `reason`."""
    if WINDOWS:
        test.skipTest(reason)


def assert_system_error(test, err, line_start, posix_text):
    """`err` is one line: `line_start` and the system's text for the error, which on POSIX
    systems is `posix_text` and on Windows is FormatMessage's (Wine has its own wording)."""
    if not WINDOWS:
        test.assertEqual(err, line_start + posix_text + "\n")
        return
    test.assertTrue(err.startswith(line_start), err)
    text = err[len(line_start):]
    test.assertTrue(text.endswith("\r\n") and text.count("\n") == 1, err)
    test.assertNotIn(text[-3:-2], "\r. ", err)


def own_memory_unmeasurable(test):
    """Skips `test` where a wrapper, an emulator or a sanitizer adds memory of its own."""
    if WRAPPER or EMULATOR or SANITIZED:
        test.skipTest("a wrapper, an emulator or a sanitizer needs memory of its own, "
                      "which the limit or the measurement would count")


def within(seconds):
    """A time limit of `seconds` for a program run directly, scaled for how it runs here."""
    return seconds * SLOWDOWN


def run(program, data, *args, wait=RUN_WAIT, **kwargs):
    """Runs `program` on `data` (None: stdin as given in kwargs); stdout and stderr are captured
    unless given."""
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    limit = within(wait)
    try:
        return subprocess.run(command(program, *args), input=data, timeout=limit, check=False,
                              **kwargs)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"{program} did not finish within {limit} s after its input "
                             "ended") from None


def finish(process, program, after="its input ended", wait=RUN_WAIT):
    """The exit status of `process`, once it has ended; one that does not end in time is killed,
    and the test fails."""
    limit = within(wait)
    try:
        return process.wait(timeout=limit)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise AssertionError(f"{program} did not finish within {limit} s after {after}") from None


def read_until(fd, done, program, what, wait=PROMPT_WAIT, chunk_size=65536, pause=0.0):
    """What is read from `fd` until done(everything read so far) holds, or with `done` None
    until its end, in reads of up to `chunk_size` bytes with `pause` seconds after each. The
    test fails when that does not come in time, or the end comes first."""
    limit = within(wait)
    deadline = time.monotonic() + limit
    received = b""
    while done is None or not done(received):
        ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            raise AssertionError(f"{program} did not write {what} within {limit} s; it wrote "
                                 f"{received[-200:]!r}")
        try:
            chunk = os.read(fd, chunk_size)
        except OSError:  # a terminal whose other side has closed
            chunk = b""
        if not chunk:
            if done is None:
                break
            raise AssertionError(f"{program} ended its output before {what}; it wrote "
                                 f"{received[-200:]!r}")
        received += chunk
        time.sleep(pause)
    return received


def read_to_end(fd, program, wait=RUN_WAIT):
    """Everything read from `fd` until its end, which must come in time."""
    return read_until(fd, None, program, "the end of its output", wait)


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

# program, input, expected stdout, expected stderr
INVALID = [
    ("arrmeet", b"abc", P1, 'arrmeet: size of the first array: expected an integer, found "abc"\n'),
    ("arrmeet", b"-", P1, 'arrmeet: size of the first array: expected an integer, found "-"\n'),
    ("arrmeet", b"+-5", P1, 'arrmeet: size of the first array: expected an integer, found "+-5"\n'),
    ("arrmeet", b"- 5", P1, 'arrmeet: size of the first array: expected an integer, found "-"\n'),
    ("arrmeet", b"", P1, "arrmeet: size of the first array: end of input, no size given\n"),
    ("arrmeet", b"-3 1 2", P1, "arrmeet: size of the first array: found -3, a size cannot be negative\n"),
    ("arrmeet", b"2147483648", P1, 'arrmeet: size of the first array: found "2147483648", '
     "outside the 32-bit range -2147483648 to 2147483647\n"),
    ("arrmeet", b"1 2 " + b"9" * 100, P3, 'arrmeet: size of the second array: found "'
     + "9" * 40 + '...", outside the 32-bit range -2147483648 to 2147483647\n'),
    ("arrmeet", b"2 1 -2147483649", P2, 'arrmeet: element 2 of the first array: found '
     '"-2147483649", outside the 32-bit range -2147483648 to 2147483647\n'),
    ("arrmeet", b"3 1 2", P2, "arrmeet: element 3 of the first array: end of input after 2 of 3 values\n"),
    ("arrmeet", b"1 1 2 5 x", P4, 'arrmeet: element 2 of the second array: expected an integer, found "x"\n'),
    ("arrmeet", b"1 1", P3, "arrmeet: size of the second array: end of input, no size given\n"),
    ("arrjoin", b"2 1 1e5", P3, 'arrjoin: size of the second array: expected an integer, found "e5"\n'),
    ("arrjoin", b"1 7 1 \x01\xff\"\\", P4, "arrjoin: element 1 of the second array: expected an "
     'integer, found "\\x01\\xFF\\"\\\\"\n'),
    ("arrjoin", b"1 7 1 " + b"z" * 100, P4, "arrjoin: element 1 of the second array: expected an "
     'integer, found "' + "z" * 40 + '..."\n'),
    # arrjoin's result has room for both arrays and counts them in 32 bits: a second size that
    # takes the sum past that is refused before any of its values is read. arrmeet's result is
    # never larger than the smaller array.
    ("arrjoin", b"3 1 2 3 2147483645 9", P3, "arrjoin: size of the second array: found "
     "2147483645, but the two arrays together may hold at most 2147483647 values\n"),
    # Inside the input, where the reader's fast path takes a value.
    ("arrflip", b"3 7 2147483648 5 ", FLIP_PROMPTS, 'arrflip: element 2 of the array: found '
     '"2147483648", outside the 32-bit range -2147483648 to 2147483647\n'),
    ("arrflip", b"2 1e5", FLIP_PROMPTS, 'arrflip: element 2 of the array: expected an integer, found "e5"\n'),
    ("arrflip", b"-1", F1, "arrflip: size of the array: found -1, a size cannot be negative\n"),
    ("arrflip", b"5 1 2", FLIP_PROMPTS, "arrflip: element 3 of the array: end of input after 2 of 5 values\n"),
    ("arrflip", b"3.5", FLIP_PROMPTS, 'arrflip: element 1 of the array: expected an integer, found ".5"\n'),
]

# A count far beyond the input: program, input, what is read before the end of input, the array
# too large to address on a 32-bit machine, where it is out of memory before its values.
FAR_BEYOND = [
    ("arrmeet", b"2000000000 1 2 3", P2,
     "element 4 of the first array: end of input after 3 of 2000000000 values",
     "the first array of 2000000000 values"),
    # the largest second sizes that each program takes after a first of 3
    ("arrjoin", b"3 1 2 3 2147483644 9", P4,
     "element 2 of the second array: end of input after 1 of 2147483644 values",
     "the second array of 2147483644 values"),
    ("arrmeet", b"3 1 2 3 2147483647 9", P4,
     "element 2 of the second array: end of input after 1 of 2147483647 values",
     "the second array of 2147483647 values"),
]


def far_beyond_cases():
    """FAR_BEYOND as rows of INVALID, for the machine the programs are built for."""
    for program, data, prompts, end, array in FAR_BEYOND:
        if POINTER_BITS == 32:
            yield (program, data, prompts[:prompts.rindex("Enter the elements")],
                   f"{program}: {array}: out of memory\n")
        else:
            yield program, data, prompts, f"{program}: {end}\n"


# Mistakes at a terminal: program, [(the prompt that ends the screen, what is then typed)], the
# screen at the end (the terminal shows each line end as \r\n), exit status. Piped in, the same
# typing ends the run at the first mistake: then stdout and stderr are the last two fields.
E1 = "Enter the elements of the first array: "
S2 = "Enter the size of the second array: "
E2 = "Enter the elements of the second array: "
FE = "Enter the elements of array: "
X_SIZE_MEET = 'arrmeet: size of the first array: expected an integer, found "x"'
MISTAKES = [
    ("a typo in a size, then a correct run", "arrmeet",
     [(P1, b"x\n"), (P1, b"2\n"), (E1, b"1 2\n"), (S2, b"1\n"), (E2, b"2\n")],
     P1 + "x\r\n" + X_SIZE_MEET + "\r\n" + P1 + "2\r\n" + E1 + "1 2\r\n" + S2 + "1\r\n"
     + E2 + "2\r\n" + MEET + "2 \r\n", 0,
     P1, X_SIZE_MEET + "\n"),
    ("a typo in the middle of a line of values", "arrflip",
     [(F1, b"5\n"), (FE, b"1 2 x 4 5\n"), ("Enter elements 3 to 5 of array: ", b"3 4 5\n")],
     F1 + "5\r\n" + FE + "1 2 x 4 5\r\n"
     'arrflip: element 3 of the array: expected an integer, found "x"\r\n'
     "Enter elements 3 to 5 of array: 3 4 5\r\n" + FLIP + "5 4 3 2 1 ", 0,
     FLIP_PROMPTS, 'arrflip: element 3 of the array: expected an integer, found "x"\n'),
    ("an out-of-range value with one value left", "arrjoin",
     [(P1, b"2\n"), (E1, b"7 -2147483649 9\n"), ("Enter element 2 of the first array: ", b"8\n"),
      (S2, b"1\n"), (E2, b"7\n")],
     P1 + "2\r\n" + E1 + "7 -2147483649 9\r\n"
     'arrjoin: element 2 of the first array: found "-2147483649", outside the 32-bit range '
     "-2147483648 to 2147483647\r\n"
     "Enter element 2 of the first array: 8\r\n" + S2 + "1\r\n" + E2 + "7\r\n"
     + JOIN + "7 8 \r\n", 0,
     P2, 'arrjoin: element 2 of the first array: found "-2147483649", outside the 32-bit range '
     "-2147483648 to 2147483647\n"),
    ("a negative size", "arrflip",
     [(F1, b"-3 1 2 3\n"), (F1, b"1\n"), (FE, b"6\n")],
     F1 + "-3 1 2 3\r\narrflip: size of the array: found -3, a size cannot be negative\r\n"
     + F1 + "1\r\n" + FE + "6\r\n" + FLIP + "6 ", 0,
     F1, "arrflip: size of the array: found -3, a size cannot be negative\n"),
    # Values typed on the size line: the elements prompt is on the screen before the message,
    # which starts a line of its own.
    ("several mistakes in one run", "arrmeet",
     [(P1, b"3 1 x 9\n"), ("Enter elements 2 to 3 of the first array: ", b"2 +\n"),
      ("Enter element 3 of the first array: ", b"3\n"), (S2, b"-1\n"), (S2, b"2\n"),
      (E2, b"3 1\n")],
     P1 + "3 1 x 9\r\n" + E1 + "\r\n"
     'arrmeet: element 2 of the first array: expected an integer, found "x"\r\n'
     "Enter elements 2 to 3 of the first array: 2 +\r\n"
     'arrmeet: element 3 of the first array: expected an integer, found "+"\r\n'
     "Enter element 3 of the first array: 3\r\n"
     + S2 + "-1\r\narrmeet: size of the second array: found -1, a size cannot be negative\r\n"
     + S2 + "2\r\n" + E2 + "3 1\r\n" + MEET + "1 3 \r\n", 0,
     P2, 'arrmeet: element 2 of the first array: expected an integer, found "x"\n'),
    ("Ctrl-D after a mistake", "arrjoin",
     [(P1, b"1\n"), (E1, b"zz\n"), ("Enter element 1 of the first array: ", b"\x04")],
     P1 + "1\r\n" + E1 + "zz\r\n"
     'arrjoin: element 1 of the first array: expected an integer, found "zz"\r\n'
     "Enter element 1 of the first array: \r\n"
     "arrjoin: element 1 of the first array: end of input after 0 of 1 values\r\n", 1,
     P2, 'arrjoin: element 1 of the first array: expected an integer, found "zz"\n'),
]


class ValidRuns(unittest.TestCase):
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
                         result_lines(TWO_PROMPTS + MEET + "".join(f"{v} " for v in common) + "\n"))
        self.assertEqual(run("arrjoin", text).stdout.decode(),
                         result_lines(TWO_PROMPTS + JOIN + "".join(f"{v} " for v in either) + "\n"))
        flip_text = " ".join(map(str, [len(values_a), *values_a])).encode()
        self.assertEqual(run("arrflip", flip_text).stdout.decode(),
                         FLIP_PROMPTS + FLIP + "".join(f"{v} " for v in reversed(values_a)))


class InvalidInput(unittest.TestCase):
    def test_each_error_ends_the_run_with_one_line(self):
        for program, data, expected_out, expected_err in [*INVALID, *far_beyond_cases()]:
            with self.subTest(program=program, input=data[:60]):
                result = run(program, data)
                self.assertEqual(result.stdout.decode(), expected_out)
                self.assertEqual(result.stderr.decode(errors="replace"), result_lines(expected_err))
                self.assertEqual(result.returncode, 1)

    def test_a_piped_run_ends_at_the_first_mistake(self):
        for name, program, lines, _, _, expected_out, expected_err in MISTAKES:
            with self.subTest(name):
                result = run(program, b"".join(typed for _, typed in lines if typed != b"\x04"))
                self.assertEqual((result.returncode, result.stdout.decode(), result.stderr.decode()),
                                 (1, expected_out, result_lines(expected_err)))


def feed(program, data, one_byte_at_a_time=True, close_at_end=True):
    """Runs `program` with `data` written through a pipe, one byte at a time or at once, and
    the pipe closed after it or left open: its exit status, stdout and stderr."""
    with subprocess.Popen(command(program), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, bufsize=0) as process:
        for piece in [bytes([byte]) for byte in data] if one_byte_at_a_time else [data]:
            process.stdin.write(piece)
            time.sleep(0.002)
        if close_at_end:
            process.stdin.close()
        status = finish(process, program, "its input ended" if close_at_end
                        else "the last of its input, with its input left open")
        return status, process.stdout.read(), process.stderr.read()


# Input left open after its last byte: program, input, whether it comes one byte at a time,
# and the exit status, stdout and stderr expected. A program that waited for more input than
# it needs, or for the rest of a bad token to quote it, would never end.
LEFT_OPEN = [
    ("arrmeet", b"1 5 1 5 ", True, 0, TWO_PROMPTS + MEET + "5 \n", ""),
    ("arrflip", b"2 1 2\n", True, 0, FLIP_PROMPTS + FLIP + "2 1 ", ""),
    # A bad token is quoted as far as it has arrived.
    ("arrflip", b"3 1 2 x", False, 1, FLIP_PROMPTS,
     'arrflip: element 3 of the array: expected an integer, found "x"\n'),
    ("arrflip", b"3 1 2 xyz", False, 1, FLIP_PROMPTS,
     'arrflip: element 3 of the array: expected an integer, found "xyz"\n'),
    ("arrjoin", b"1 5 1 +-", False, 1, P4,
     'arrjoin: element 1 of the second array: expected an integer, found "+-"\n'),
    ("arrmeet", b"1 5 99999999999", False, 1, P3, 'arrmeet: size of the second array: found '
     '"99999999999", outside the 32-bit range -2147483648 to 2147483647\n'),
]


class PipedInput(unittest.TestCase):
    def test_one_byte_at_a_time_gives_what_a_file_gives(self):
        for program, data in [("arrmeet", b"4 1 2 2 3\n4 2 2 2 4\n"), ("arrjoin", b"2 -10 0042 1 7"),
                              ("arrflip", b"3 100 -200 300"), ("arrmeet", b"2 1 12x")]:
            with self.subTest(program=program, input=data):
                whole = run(program, data)
                self.assertEqual(feed(program, data),
                                 (whole.returncode, whole.stdout, whole.stderr))

    def test_input_left_open_is_read_no_further_than_needed(self):
        for program, data, one_byte_at_a_time, *expected in LEFT_OPEN:
            with self.subTest(program=program, input=data):
                status, out, err = feed(program, data, one_byte_at_a_time, close_at_end=False)
                expected_status, expected_out, expected_err = expected
                self.assertEqual((status, out.decode(), err.decode()),
                                 (expected_status, result_lines(expected_out),
                                  result_lines(expected_err)))


def run_then_cat(program, stdin=None, data=None):
    """`{ program; cat; }` with `stdin` (a file; None: a pipe with `data`) shared by both, as a
    shell runs it: the program's exit status and stderr, and what the program and cat wrote."""
    script = '"$@"; status=$?; cat; exit $status'
    return subprocess.run(["sh", "-c", script, "sh", *command(program)], input=data, stdin=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=within(RUN_WAIT),
                          check=False)


# A complete run with standard input from a file: program, input, what the program writes, and
# what it leaves of the file to the next reader: everything after its last value.
MANY_SEVENS = b" 7" * 150000  # larger than the reader's buffer: it refills on the way
LEFT_TO_THE_NEXT = [
    ("arrflip", b"2 1 2\nthe rest\n", FLIP_PROMPTS + FLIP + "2 1 ", b"\nthe rest\n"),
    ("arrmeet", b"1 5 1 5 tail", TWO_PROMPTS + MEET + "5 \n", b" tail"),
    ("arrjoin", b"1 5 1 6", TWO_PROMPTS + JOIN + "5 6 \n", b""),
    ("arrflip", b"0 0042", FLIP_PROMPTS + FLIP, b" 0042"),
    ("arrflip", b"3 1 2 3" + MANY_SEVENS, FLIP_PROMPTS + FLIP + "3 2 1 ", MANY_SEVENS),
    ("arrflip", b"150000" + MANY_SEVENS + b" 8 end",
     FLIP_PROMPTS + FLIP + "7 " * 150000, b" 8 end"),
]


class OffsetLeftOnTheInput(unittest.TestCase):
    """As POSIX asks of its utilities, a complete run leaves a file on standard input with its
    offset just past the last byte used, so that `{ arrflip; cat; } < file` hands the rest to
    cat. A failed run, and a pipe, are left as the reading left them."""

    def setUp(self):
        posix_only(self, "handing the rest of an input file on is a POSIX convention")

    def test_a_complete_run_leaves_the_rest_of_a_file(self):
        for program, data, expected_out, rest in LEFT_TO_THE_NEXT:
            with self.subTest(program=program, input=data[:40]):
                with tempfile.TemporaryFile() as file:
                    file.write(data)
                    file.seek(0)
                    result = run_then_cat(program, file)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, expected_out.encode() + rest)

    def test_a_failed_run_and_a_pipe_keep_what_was_read(self):
        with tempfile.TemporaryFile() as file:
            file.write(b"2 1 x tail")
            file.seek(0)
            result = run_then_cat("arrflip", file)
        self.assertEqual((result.returncode, result.stdout.decode(), result.stderr.decode()),
                         (1, FLIP_PROMPTS, 'arrflip: element 2 of the array: expected an '
                                           'integer, found "x"\n'))
        result = run_then_cat("arrflip", data=b"2 1 2 tail")
        self.assertEqual((result.returncode, result.stdout.decode(), result.stderr),
                         (0, FLIP_PROMPTS + FLIP + "2 1 ", b""))


class EndOfInputMark(unittest.TestCase):
    """Ctrl-Z (0x1A) ends the input on Windows, piped in or from a file, wherever it arrives,
    as the C runtime's text mode reads it; elsewhere it is a byte like any other, so not an
    integer. CR is a blank everywhere."""

    # program, input, expected stdout and stderr on Windows, on POSIX systems (None: as on
    # Windows)
    CASES = [
        ("arrflip", b"3 1 2\x1a3", (FLIP_PROMPTS, "arrflip: element 3 of the array: end of input "
                                                  "after 2 of 3 values\n"),
         (FLIP_PROMPTS, 'arrflip: element 3 of the array: expected an integer, found "\\x1A3"\n')),
        ("arrflip", b"2 1 2\x1a", (FLIP_PROMPTS + FLIP + "2 1 ", ""), None),
        ("arrmeet", b"\x1a1 1 1 1", (P1, "arrmeet: size of the first array: end of input, "
                                        "no size given\n"),
         (P1, 'arrmeet: size of the first array: expected an integer, found "\\x1A1"\n')),
        ("arrjoin", b"2\r\n1\r\n2\r\n1\r\n3\r\n\x1a\r\n", (TWO_PROMPTS + JOIN + "1 2 3 \n", ""),
         None),
        ("arrjoin", b"1\r\n5\r\n2\r\n6\x1a\r\n7\r\n", (P4, "arrjoin: element 2 of the second "
                                                             "array: end of input after 1 of 2 "
                                                             "values\n"),
         (P4, 'arrjoin: element 2 of the second array: expected an integer, found "\\x1A"\n')),
    ]

    def expected(self, on_windows, on_posix):
        out, err = on_windows if WINDOWS or on_posix is None else on_posix
        return 1 if err else 0, result_lines(out), result_lines(err)

    def test_from_a_pipe(self):
        for program, data, on_windows, on_posix in self.CASES:
            with self.subTest(program=program, input=data):
                result = run(program, data)
                self.assertEqual((result.returncode, result.stdout.decode(), result.stderr.decode()),
                                 self.expected(on_windows, on_posix))

    def test_from_a_file(self):
        for program, data, on_windows, on_posix in self.CASES:
            with self.subTest(program=program, input=data):
                with tempfile.TemporaryFile() as file:
                    file.write(data)
                    file.seek(0)
                    result = run(program, None, stdin=file)
                self.assertEqual((result.returncode, result.stdout.decode(), result.stderr.decode()),
                                 self.expected(on_windows, on_posix))

    def test_in_pieces_through_a_pipe_that_stays_open(self):
        # A program that read on past the mark would wait for ever. Nothing follows the mark: the
        # program may have ended before a byte after it could be written.
        if not WINDOWS:
            self.skipTest("Ctrl-Z ends the input on Windows only")
        for program, data, expected_out, expected_err in [
                ("arrflip", b"3 1 2\x1a", FLIP_PROMPTS,
                 "arrflip: element 3 of the array: end of input after 2 of 3 values\n"),
                ("arrflip", b"2 1 2\x1a", FLIP_PROMPTS + FLIP + "2 1 ", "")]:
            with self.subTest(program=program, input=data):
                self.assertEqual(feed(program, data, close_at_end=False),
                                 (1 if expected_err else 0, expected_out.encode(),
                                  result_lines(expected_err).encode()))

    def test_the_null_device_is_an_empty_input(self):
        result = run("arrflip", None, stdin=subprocess.DEVNULL)
        self.assertEqual((result.returncode, result.stdout.decode(), result.stderr.decode()),
                         (1, F1, result_lines("arrflip: size of the array: end of input, no size "
                                              "given\n")))


def set_non_blocking(fd):
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)


def flip_case(count):
    """Input for arrflip with `count` values, one line each, and the output it must give."""
    values = [(i * 7919) % 2000003 - 1000000 for i in range(count)]
    lines = [f"{count}\n".encode()] + [f"{v}\n".encode() for v in values]
    return lines, (FLIP_PROMPTS + FLIP + "".join(f"{v} " for v in reversed(values))).encode()


def write_in_background(process, data):
    """Writes `data` to the stdin of `process` and closes it, from a thread, so that the test
    can bound its waits; killing the process ends the thread."""
    def write():
        try:
            process.stdin.write(data)
            process.stdin.close()
        except BrokenPipeError:
            pass  # the program ended before it read all its input
    thread = threading.Thread(target=write, daemon=True)
    thread.start()
    return thread


def write_slowly(fd, lines):
    """Writes `lines` to `fd` a few at a time, pausing so that the reader finds nothing."""
    time.sleep(0.1)
    try:
        for start in range(0, len(lines), 500):
            os.write(fd, b"".join(lines[start:start + 500]))
            time.sleep(0.01)
    except BrokenPipeError:
        pass  # the program failed before it read all its input


def drain_slowly(fd, program, wait):
    """Everything read from `fd` until its end, in small reads with pauses between them, so
    that the writer finds it full. The end must come within `wait` seconds."""
    time.sleep(0.1)
    return read_until(fd, None, program, "the end of its output", wait, chunk_size=16384,
                      pause=0.001)


def wait_or_kill(pid, wait=RUN_WAIT):
    """The wait status of `pid`, or None after killing it when it has not ended in time."""
    deadline = time.monotonic() + within(wait)
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return status
        time.sleep(0.01)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return None


class NonBlocking(unittest.TestCase):
    """Standard input and output left non-blocking by another program, with a peer that writes
    slowly and reads slowly: the program waits for them and gives the same bytes."""

    def test_pipes(self):
        lines, expected = flip_case(100000)

        def prepare():
            set_non_blocking(0)
            set_non_blocking(1)
        with subprocess.Popen(command("arrflip"), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, preexec_fn=prepare) as process:
            def feed():
                write_slowly(process.stdin.fileno(), lines)
                process.stdin.close()
            feeder = threading.Thread(target=feed, daemon=True)
            feeder.start()
            try:
                out = drain_slowly(process.stdout.fileno(), "arrflip", wait=60)
                status = finish(process, "arrflip", "its output ended")
            finally:
                process.kill()  # if it has not ended: the feeder then meets a broken pipe
                feeder.join(within(RUN_WAIT))
            err = process.stderr.read()
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(out, expected)

    def test_terminal(self):
        if WRAPPER:
            self.skipTest("run directly only")
        posix_only(self, "a pseudo-terminal is not a Windows console")
        # A terminal's lines are read whole, and its output buffer is small.
        lines, expected = flip_case(30000)
        pid, fd = pty.fork()
        if pid == 0:
            # Standard input, output and error share the terminal and its non-blocking flag.
            # No echo, so that the screen shows the program's output alone.
            settings = termios.tcgetattr(0)
            settings[3] &= ~termios.ECHO
            termios.tcsetattr(0, termios.TCSANOW, settings)
            set_non_blocking(0)
            argv = command("arrflip")
            os.execvp(argv[0], argv)
        # A program that failed leaves the feeder waiting for room on the terminal for good.
        feeder = threading.Thread(target=write_slowly, args=(fd, lines), daemon=True)
        try:
            feeder.start()
            screen = drain_slowly(fd, "arrflip", wait=60)
        except BaseException:
            os.kill(pid, signal.SIGKILL)
            raise
        finally:
            status = wait_or_kill(pid)
        self.assertIsNotNone(status, f"arrflip did not finish within {within(RUN_WAIT)} s after "
                                     "it closed its terminal")
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, screen[-200:])
        self.assertEqual(screen, expected)
        feeder.join(within(RUN_WAIT))
        os.close(fd)


class Terminal(unittest.TestCase):
    """A person at a terminal: each prompt is on the screen before anything is typed."""

    def setUp(self):
        if WRAPPER:
            self.skipTest("run directly only")
        posix_only(self, "a pseudo-terminal is not a Windows console")

    def converse(self, program, lines):
        """Types each line once its prompt ends what the program wrote since the line before."""
        pid, fd = pty.fork()
        if pid == 0:
            argv = command(program)
            os.execvp(argv[0], argv)
        screen = b""
        try:
            for prompt, typed in lines:
                screen += read_until(fd, lambda shown, end=prompt.encode(): shown.endswith(end),
                                     program, f"the prompt {prompt!r}")
                os.write(fd, typed)
            screen += read_to_end(fd, program)
        except BaseException:
            os.kill(pid, signal.SIGKILL)
            raise
        finally:
            status = wait_or_kill(pid)
            os.close(fd)
        self.assertIsNotNone(status, f"{program} did not finish within {within(RUN_WAIT)} s after "
                                     "it closed its terminal")
        return os.waitstatus_to_exitcode(status), screen.decode()

    def test_prompts_come_before_each_line_is_typed(self):
        status, screen = self.converse("arrmeet", [
            ("Enter the size of the first array: ", b"3\n"),
            ("Enter the elements of the first array: ", b"1 2 3\n"),
            ("Enter the size of the second array: ", b"2\n"),
            ("Enter the elements of the second array: ", b"3 1\n")])
        self.assertEqual(status, 0)
        self.assertTrue(screen.endswith("Intersection of the two arrays: 1 3 \r\n"), screen)

    def test_an_error_starts_a_line_of_its_own_and_no_more(self):
        # After a prompt the message starts a new line; after a typed line, which ended the line
        # on the screen, it adds no blank one.
        for lines, expected in [
                ([(F1, b"\x04")], F1 + "\r\narrflip: size of the array: end of input"),
                ([(F1, b"x\n"), (F1, b"\x04")],
                 F1 + 'x\r\narrflip: size of the array: expected an integer, found "x"')]:
            with self.subTest(typed=b"".join(typed for _, typed in lines)):
                status, screen = self.converse("arrflip", lines)
                self.assertEqual(status, 1)
                self.assertIn(expected, screen)

    def test_a_mistake_is_asked_again(self):
        for name, program, lines, expected_screen, expected_status, _, _ in MISTAKES:
            with self.subTest(name):
                self.assertEqual(self.converse(program, lines), (expected_status, expected_screen))


    def test_ctrl_d_in_the_middle_of_a_line_ends_what_is_dropped(self):
        # Ctrl-D sends what was typed of a line without a line end. After a mistake in it the
        # program asks again at once, and the line typed next answers that prompt: nothing of
        # it is dropped.
        for name, program, lines, expected_screen in [
                ("a size", "arrmeet",
                 [(P1, b"abc\x04"), (P1, b"1\n"), (E1, b"4\n"), (S2, b"1\n"), (E2, b"4\n")],
                 P1 + "abc\r\narrmeet: size of the first array: expected an integer, found "
                 '"abc"\r\n' + P1 + "1\r\n" + E1 + "4\r\n" + S2 + "1\r\n" + E2 + "4\r\n"
                 + MEET + "4 \r\n"),
                ("values", "arrflip",
                 [(F1, b"2\n"), (FE, b"1 x\x04"), ("Enter element 2 of array: ", b"7\n")],
                 F1 + "2\r\n" + FE + "1 x\r\narrflip: element 2 of the array: expected an "
                 'integer, found "x"\r\nEnter element 2 of array: 7\r\n' + FLIP + "7 1 ")]:
            with self.subTest(name):
                self.assertEqual(self.converse(program, lines), (0, expected_screen))

    def test_a_message_after_lines_typed_ahead_starts_a_line_of_its_own(self):
        # Both lines are typed before the elements prompt appears, so their echo comes before
        # it, and the message must not follow the prompt on its line.
        status, screen = self.converse("arrflip", [(F1, b"2\n1 x\n"),
                                                   ("Enter element 2 of array: ", b"5\n")])
        self.assertEqual((status, screen),
                         (0, F1 + "2\r\n1 x\r\n" + FE + "\r\narrflip: element 2 of the array: "
                             'expected an integer, found "x"\r\nEnter element 2 of array: 5\r\n'
                             + FLIP + "5 1 "))


def run_with_fds(program, data, stdin, stdout, limit=None, ignore_sigpipe=False):
    """Runs `program` with the given stdin and stdout (None: closed): its exit status and
    stderr."""
    def prepare():
        if stdin is None:
            os.close(0)
        if stdout is None:
            os.close(1)
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        if ignore_sigpipe:
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)
    with subprocess.Popen(command(program),
                          stdin=stdin if stdin is not None else subprocess.DEVNULL,
                          stdout=stdout if stdout is not None else subprocess.DEVNULL,
                          stderr=subprocess.PIPE, preexec_fn=prepare) as process:
        # A program whose output failed may end before it reads its input: communicate() lets
        # the broken pipe pass.
        wait = within(RUN_WAIT)
        try:
            _, err = process.communicate(data if stdin == subprocess.PIPE else None,
                                         timeout=wait)
        except subprocess.TimeoutExpired:
            process.kill()
            raise AssertionError(f"{program} did not finish within {wait} s after its input "
                                 "ended") from None
        return process.returncode, err.decode()


@contextlib.contextmanager
def output_of_kind(kind):
    """A standard output for run_with_fds: "/dev/full", "/dev/null", "closed", or "a pipe with
    no reader"."""
    if kind == "closed":
        yield None
    elif kind == "/dev/null":
        yield subprocess.DEVNULL
    elif kind == "/dev/full":
        with open("/dev/full", "wb") as full:
            yield full
    else:
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            yield write_end
        finally:
            os.close(write_end)


# Standard input or output that cannot be used: program, input (None: stdin closed), stdout,
# whether SIGPIPE is ignored, exit status, and stderr: the start of its one line and the
# system's text for the error on POSIX systems (None: nothing on stderr). A reader of standard
# output that has gone ends the program by SIGPIPE, as it ends cat, so that `arrflip | head`
# says nothing; with SIGPIPE ignored that is a failed write like any other. Windows has no
# SIGPIPE: there it is always a failed write.
WRITE_FAILED = "cannot write standard output: "
UNUSABLE_STREAMS = [
    ("arrmeet", b"1 5 1 5", "/dev/full", False, 1, WRITE_FAILED, "No space left on device"),
    ("arrflip", b"2 1 2", "/dev/full", False, 1, WRITE_FAILED, "No space left on device"),
    ("arrflip", b"0", "/dev/full", False, 1, WRITE_FAILED, "No space left on device"),
    ("arrjoin", b"1 5 1 6", "closed", False, 1, WRITE_FAILED, "Bad file descriptor"),
    ("arrflip", None, "/dev/null", False, 1, "size of the array: cannot read standard input: ",
     "Bad file descriptor"),
    ("arrflip", b"2 1 2", "a pipe with no reader", False, -signal.SIGPIPE, None, None),
    ("arrmeet", b"1 5 1 5", "a pipe with no reader", True, 1, WRITE_FAILED, "Broken pipe"),
]


class Faults(unittest.TestCase):
    def test_streams_that_cannot_be_used(self):
        for program, data, stdout, ignore_sigpipe, *expected in UNUSABLE_STREAMS:
            with self.subTest(program=program, stdin="closed" if data is None else "a pipe",
                              stdout=stdout, sigpipe="ignored" if ignore_sigpipe else "default"):
                with output_of_kind(stdout) as output:
                    status, err = run_with_fds(program, data,
                                               None if data is None else subprocess.PIPE,
                                               output, ignore_sigpipe=ignore_sigpipe)
                expected_status, line_start, posix_text = expected
                if WINDOWS and stdout == "a pipe with no reader":
                    expected_status, line_start, posix_text = 1, WRITE_FAILED, "Broken pipe"
                if line_start is None:
                    if WRAPPER:
                        err = ""  # valgrind's account of what a killed program still held
                    self.assertEqual((status, err), (expected_status, ""))
                else:
                    self.assertEqual(status, expected_status, err)
                    assert_system_error(self, err, f"{program}: {line_start}", posix_text)

    def test_output_that_fails_before_a_read_ends_the_run_without_waiting(self):
        # The prompt cannot be written: the program must not go on to wait for input that
        # nobody will type, here on a pipe that stays open and empty.
        with open("/dev/full", "wb") as full:
            with subprocess.Popen(command("arrflip"), stdin=subprocess.PIPE, stdout=full,
                                  stderr=subprocess.PIPE) as process:
                wait = within(RUN_WAIT)
                try:
                    status = process.wait(timeout=wait)
                except subprocess.TimeoutExpired:
                    process.kill()
                    raise AssertionError(f"arrflip went on to wait for input for {wait} s after "
                                         "its prompt could not be written") from None
                err = process.stderr.read().decode()
                process.stdin.close()
        self.assertEqual(status, 1, err)
        assert_system_error(self, err, "arrflip: " + WRITE_FAILED, "No space left on device")

    def test_a_write_that_takes_no_bytes_is_an_error(self):
        posix_only(self, "preloading a library is for the dynamic linker of POSIX systems")
        if not ZERO_WRITE_SHIM:
            self.skipTest("no library given to preload")
        if SANITIZED:
            self.skipTest("a sanitizer's runtime must come first among preloaded libraries")
        # Writes that made no progress used to be tried again for ever. On standard error only
        # the exit status is left to tell.
        for fd, data, expected_out, expected_err in [
                ("1", b"2 1 2", b"", "arrflip: cannot write standard output: a write made no "
                                     "progress\n"),
                ("2", b"1 x", FLIP_PROMPTS.encode(), "")]:
            with self.subTest(descriptor=fd):
                environment = dict(os.environ, LD_PRELOAD=ZERO_WRITE_SHIM,
                                   ARRTOOLS_ZERO_WRITE_FD=fd)
                result = run("arrflip", data, env=environment)
                self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                                 (1, expected_out, expected_err))

    def test_a_file_size_limit_is_a_write_error(self):
        # Output past the limit fails with EFBIG rather than ending the program by SIGXFSZ;
        # what fit stays in the file.
        posix_only(self, "a file-size limit (setrlimit) is for POSIX systems")
        lines, expected = flip_case(1000)
        limit = 1024

        def prepare():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        with tempfile.TemporaryFile() as output:
            result = run("arrflip", b"".join(lines), stdout=output, preexec_fn=prepare)
            output.seek(0)
            written = output.read()
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (1, "arrflip: cannot write standard output: File too large\n"))
        self.assertEqual(written, expected[:limit])

    def test_memory_short_from_the_start_is_an_error(self):
        own_memory_unmeasurable(self)
        for program in ["arrmeet", "arrjoin", "arrflip"]:
            with self.subTest(program=program):
                # Room for the program as it is at its first prompt, less than its console's
                # buffers take: it starts, but cannot have them.
                limit = address_space_at_first_prompt(program) - (384 << 10)
                status, err = run_with_fds(program, b"1 1 1 1", subprocess.PIPE,
                                           subprocess.DEVNULL, limit)
                self.assertEqual((status, err), (1, f"{program}: buffers for standard input and "
                                                    "output: out of memory\n"))

    def test_every_address_space_limit_ends_in_a_run_or_one_line(self):
        # From the limit at which the loader can start a program to one at which everything
        # fits: a complete run, or one line and status 1, whichever of the buffers, the arrays
        # and the result cannot be had. Never an abort because the runtime had no memory for
        # an exception, as at the limits just above the start once.
        own_memory_unmeasurable(self)
        values = [(i * 7919) % 50021 - 25000 for i in range(30000)]
        others = [(i * 104729) % 50021 - 25000 for i in range(30000)]
        two_lists = " ".join(map(str, [len(values), *values, len(others), *others])).encode()

        def listed(result):
            return "".join(f"{v} " for v in result)
        for program, data, expected in [
                ("arrmeet", two_lists,
                 TWO_PROMPTS + MEET + listed(sorted(set(values) & set(others))) + "\n"),
                ("arrjoin", two_lists,
                 TWO_PROMPTS + JOIN + listed(sorted(set(values) | set(others))) + "\n"),
                ("arrflip", " ".join(map(str, [len(values), *values])).encode(),
                 FLIP_PROMPTS + FLIP + listed(reversed(values)))]:
            with self.subTest(program=program):
                # The loader starts a program with about 1 MiB less than it has at its first
                # prompt, and the arrays and the result of this input take under 1 MiB more.
                at_prompt = address_space_at_first_prompt(program) >> 10
                limits = range(max(at_prompt - 2000, 1000), at_prompt + 1500, 25)  # KiB
                outcomes = run_under_address_space_limits(program, data, limits)
                self.assertEqual(outcomes[limits[-1]][0], 0, "the sweep ends below a complete run")
                started = [limit for limit in limits if outcomes[limit][0] != 127]
                for limit in limits:
                    status, out, err = outcomes[limit]
                    if status == 127 and limit < started[0]:
                        continue  # the loader could not map the program and its libraries
                    with self.subTest(limit_kib=limit):
                        if status == 0:
                            self.assertEqual((out.decode(), err), (expected, b""))
                        else:
                            self.assertEqual(status, 1, err)
                            self.assertRegex(err.decode(), rf"\A{program}: [^\n]+\n\Z")
                            self.assertTrue(expected.startswith(out.decode()), out[-100:])

    def test_a_read_error_inside_a_token_is_a_read_error(self):
        # A connection that delivers the bytes and then is reset: wherever the token stops, the
        # failed read is what is reported.
        for data in [b"5 1 ", b"5 1 -", b"5 1 +", b"5 1 12", b"5 1 00", b"5 1 x", b"5 1 -x",
                     b"5 1 99999999999"]:
            with self.subTest(input=data):
                if WINDOWS and data in [b"5 1 x", b"5 1 -x", b"5 1 99999999999"]:
                    # Known bad before the reset, these tokens are quoted as far as they have
                    # arrived: on Windows that is as far as one read went, since Wine gives a
                    # socket no way to ask whether more has arrived.
                    self.skipTest("Wine cannot tell whether a socket has more input")
                with reset_after(data) as connection:
                    result = run("arrflip", None, stdin=connection)
                self.assertEqual((result.returncode, result.stdout.decode()), (1, FLIP_PROMPTS))
                assert_system_error(self, result.stderr.decode(), "arrflip: element 2 of the "
                                    "array: cannot read standard input: ", "Connection reset by peer")

    def test_the_callers_pipe_is_only_enlarged(self):
        posix_only(self, "a Windows pipe keeps the size it was made with")
        if not hasattr(fcntl, "F_GETPIPE_SZ"):
            self.skipTest("pipes cannot be resized here")
        for preset in [4096, 1 << 20]:
            with self.subTest(pipe_size=preset):
                read_end, write_end = os.pipe()
                with os.fdopen(read_end, "rb") as reader:
                    try:
                        fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, preset)
                    except PermissionError:
                        os.close(write_end)
                        self.skipTest("pipes of 1 MiB are over this user's limit")
                    with subprocess.Popen(command("arrflip"), stdin=subprocess.PIPE,
                                          stdout=write_end) as process:
                        os.close(write_end)
                        process.stdin.write(b"2 1 2")
                        process.stdin.close()
                        finish(process, "arrflip")
                    self.assertEqual(reader.read(), (FLIP_PROMPTS + FLIP + "2 1 ").encode())
                    size = fcntl.fcntl(reader, fcntl.F_GETPIPE_SZ)
                if preset == 1 << 20:
                    self.assertEqual(size, preset)
                else:
                    self.assertGreater(size, preset)

    def test_arrays_beyond_the_memory_limit_are_an_error(self):
        own_memory_unmeasurable(self)
        limit = 256 << 20
        for program, data, message in [
                ("arrflip", b"1000000000 1 2", "arrflip: the array of 1000000000 values: out of memory\n"),
                ("arrmeet", b"1 1 500000000 1", "arrmeet: the second array of 500000000 values: "
                                                "out of memory\n")]:
            with self.subTest(program=program):
                status, err = run_with_fds(program, data, subprocess.PIPE, subprocess.DEVNULL, limit)
                self.assertEqual((status, err), (1, message))

    def test_a_count_larger_than_the_input_costs_only_the_input(self):
        own_memory_unmeasurable(self)
        status, err, peak = run_measured("arrmeet", b"2000000000 1 2 3")
        self.assertEqual(status, 1)
        self.assertIn(b"end of input after 3 of 2000000000 values", err)
        # The peak includes the pages of this script that the child had before exec.
        _, _, baseline = run_measured("arrmeet", b"0 0")
        self.assertLess(peak - baseline, 8 * 1024)  # KiB

    def test_arrjoin_holds_its_inputs_and_result_only(self):
        own_memory_unmeasurable(self)
        # Sorted arrays merge straight into the result: no third array of all their values.
        count = 1 << 20
        evens = " ".join(str(2 * i) for i in range(count))
        odds = " ".join(str(2 * i + 1) for i in range(count))
        with subprocess.Popen(command("arrjoin"), stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE) as process:
            out = process.stdout.fileno()
            try:
                # At the first prompt the program waits for its input.
                read_until(out, bool, "arrjoin", "its first prompt")
                before = memory_of(process.pid, "VmHWM")
                feeder = write_in_background(process, f"{count} {evens} {count} {odds}".encode())
                # Once the label is out, the result is made; the rest of the line does not fit
                # the pipe, so the program waits here with its arrays still held.
                read_until(out, lambda shown: JOIN.encode() in shown, "arrjoin", "its label",
                           wait=RUN_WAIT)
                peak = memory_of(process.pid, "VmHWM")
                read_to_end(out, "arrjoin")
                status = finish(process, "arrjoin", "its output ended")
            finally:
                process.kill()  # if it has not ended: the feeder then meets a broken pipe
            feeder.join(within(RUN_WAIT))
        self.assertEqual(status, 0)
        arrays = 4 * count * 4  # bytes: the two inputs and the result, 2 * count values each
        self.assertLess(peak - before, arrays + arrays // 4)

    def test_arrays_beyond_a_32_bit_address_space_are_out_of_memory(self):
        if POINTER_BITS != 32:
            self.skipTest("only a 32-bit build cannot address an array of 2^29 values or more")
        for program, data, message in [
                ("arrflip", b"536870912 1 2", "arrflip: the array of 536870912 values: "
                                              "out of memory\n"),
                ("arrjoin", b"0 2147483647 1", "arrjoin: the second array of 2147483647 values: "
                                               "out of memory\n")]:
            with self.subTest(program=program):
                result = run(program, data)
                self.assertEqual((result.returncode, result.stderr.decode()), (1, message))


def memory_of(pid, field):
    """A memory figure of a running process in bytes, such as its peak resident memory
    ("VmHWM") or its address space ("VmSize")."""
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        fields = dict(line.split(":", 1) for line in status)
    kib, unit = fields[field].split()
    assert unit == "kB"
    return int(kib) << 10


def address_space_at_first_prompt(program):
    """The address space in bytes that `program` has while it waits for its first input."""
    with subprocess.Popen(command(program), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL) as process:
        try:
            read_until(process.stdout.fileno(), bool, program, "its first prompt")
            size = memory_of(process.pid, "VmSize")
        finally:
            process.kill()
    return size


def run_under_address_space_limits(program, data, limits, parallel=4):
    """Runs `program` on `data` under each limit of its address space (KiB), a few at a time:
    {limit: (exit status, stdout, stderr)}. The processes are started from this thread alone,
    as preexec_fn is not safe while other threads run."""
    outcomes = {}
    with tempfile.NamedTemporaryFile() as source:
        source.write(data)
        source.flush()
        pending = list(limits)
        running = []
        while pending or running:
            while pending and len(running) < parallel:
                limit = pending.pop()
                with open(source.name, "rb") as stdin:
                    running.append((limit, subprocess.Popen(
                        command(program), stdin=stdin, stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE,
                        preexec_fn=lambda kib=limit: resource.setrlimit(
                            resource.RLIMIT_AS, (kib << 10, kib << 10)))))
            limit, process = running.pop(0)
            wait = within(RUN_WAIT)
            try:
                out, err = process.communicate(timeout=wait)
            except subprocess.TimeoutExpired:
                for _, other in running + [(limit, process)]:
                    other.kill()
                    other.wait()
                raise AssertionError(f"{program} did not finish within {wait} s under an "
                                     f"address-space limit of {limit} KiB") from None
            outcomes[limit] = (process.returncode, out, err)
    return outcomes


def reset_after(data):
    """A TCP connection from which `data` can be read, and then a reset (ECONNRESET)."""
    with socket.create_server(("127.0.0.1", 0)) as listener:
        with socket.create_connection(listener.getsockname()) as peer:
            connection, _ = listener.accept()
            peer.sendall(data)
            # Closing with a zero linger time resets the connection instead of ending it.
            peer.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    return connection


def run_measured(program, data):
    """Runs `program` on `data`: its exit status, stderr and peak resident memory in KiB."""
    with subprocess.Popen(command(program), stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE) as process:
        process.stdin.write(data)
        process.stdin.close()
        err = read_to_end(process.stderr.fileno(), program)
        deadline = time.monotonic() + within(RUN_WAIT)
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                process.kill()
                raise AssertionError(f"{program} did not finish within {within(RUN_WAIT)} s "
                                     "after it closed its standard error")
            time.sleep(0.01)
        process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, err, usage.ru_maxrss


def main():
    global BIN_DIR, WRAPPER, EMULATOR, SANITIZED, POINTER_BITS, ZERO_WRITE_SHIM, SLOWDOWN, \
        WINDOWS
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--memcheck", action="store_true",
                        help="run the programs under valgrind's memcheck")
    parser.add_argument("--sanitized", action="store_true",
                        help="the programs are built with sanitizers")
    parser.add_argument("--emulator", default="",
                        help="a command the programs run under, for a cross build")
    parser.add_argument("--pointer-bits", type=int, default=64,
                        help="the pointer width of the machine the programs are built for")
    parser.add_argument("--zero-write-shim", default="",
                        help="a library to preload that makes writes to one descriptor take "
                             "no bytes")
    parser.add_argument("--windows", action="store_true",
                        help="the programs are built for Windows")
    args, rest = parser.parse_known_args()
    BIN_DIR = args.bin_dir
    SANITIZED = args.sanitized
    EMULATOR = shlex.split(args.emulator)
    POINTER_BITS = args.pointer_bits
    ZERO_WRITE_SHIM = args.zero_write_shim
    WINDOWS = args.windows
    # Valgrind's memcheck and an emulator take many times as long as a direct run; sanitizers
    # a few.
    SLOWDOWN = 10 if args.memcheck or EMULATOR else 3 if SANITIZED else 1
    if args.memcheck:
        WRAPPER = ["valgrind", "--quiet", "--error-exitcode=99", "--leak-check=full",
                   "--show-leak-kinds=all", "--errors-for-leak-kinds=all",
                   "--suppressions=" + os.path.join(os.path.dirname(__file__), "valgrind.supp")]
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
