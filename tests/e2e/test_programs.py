#!/usr/bin/env python3
"""The three programs end to end: exact bytes on stdout, the exit status and stderr."""

import argparse
import fcntl
import os
import pty
import resource
import select
import shlex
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
    """`text` with its line ends as the programs write them: CR LF on Windows."""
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
    test.assertTrue(text.endswith("\n") and text.count("\n") == 1, err)
    test.assertNotIn(text[-2:-1], "\r. ", err)


def own_memory_unmeasurable(test):
    """Skips `test` where a wrapper, an emulator or a sanitizer adds memory of its own."""
    if WRAPPER or EMULATOR or SANITIZED:
        test.skipTest("a wrapper, an emulator or a sanitizer needs memory of its own, "
                      "which the limit or the measurement would count")


def run(program, data, *args, **kwargs):
    return subprocess.run(command(program, *args), input=data, capture_output=True,
                          timeout=120, check=False, **kwargs)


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
    ("arrflip", b"2 1e5", FLIP_PROMPTS, 'arrflip: element 2 of the array: expected an integer, found "e5"\n'),
    ("arrflip", b"-1", F1, "arrflip: size of the array: found -1, a size cannot be negative\n"),
    ("arrflip", b"5 1 2", FLIP_PROMPTS, "arrflip: element 3 of the array: end of input after 2 of 5 values\n"),
    ("arrflip", b"3.5", FLIP_PROMPTS, 'arrflip: element 1 of the array: expected an integer, found ".5"\n'),
]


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
        result = run("arrflip", b"2 1 2", "--help", "-x", "file")
        self.assertEqual((result.returncode, result.stdout.decode()),
                         (0, FLIP_PROMPTS + FLIP + "2 1 "))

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
        for program, data, expected_out, expected_err in INVALID:
            with self.subTest(program=program, input=data[:60]):
                result = run(program, data)
                self.assertEqual(result.stdout.decode(), expected_out)
                self.assertEqual(result.stderr.decode(errors="replace"), expected_err)
                self.assertEqual(result.returncode, 1)

    def test_a_piped_run_ends_at_the_first_mistake(self):
        for name, program, lines, _, _, expected_out, expected_err in MISTAKES:
            with self.subTest(name):
                result = run(program, b"".join(typed for _, typed in lines if typed != b"\x04"))
                self.assertEqual((result.returncode, result.stdout.decode(), result.stderr.decode()),
                                 (1, expected_out, expected_err))


def feed_slowly(program, data, close_at_end=True):
    """Runs `program` with `data` written one byte at a time through a pipe."""
    with subprocess.Popen(command(program), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE) as process:
        for byte in data:
            process.stdin.write(bytes([byte]))
            process.stdin.flush()
            time.sleep(0.002)
        if close_at_end:
            process.stdin.close()
        out, err = process.stdout.read(), process.stderr.read()
        return process.wait(timeout=60), out, err


class PipedInput(unittest.TestCase):
    def test_one_byte_at_a_time_gives_what_a_file_gives(self):
        for program, data in [("arrmeet", b"4 1 2 2 3\n4 2 2 2 4\n"), ("arrjoin", b"2 -10 0042 1 7"),
                              ("arrflip", b"3 100 -200 300"), ("arrmeet", b"2 1 12x")]:
            with self.subTest(program=program, input=data):
                whole = run(program, data)
                self.assertEqual(feed_slowly(program, data),
                                 (whole.returncode, whole.stdout, whole.stderr))

    def test_no_input_beyond_the_last_value_is_waited_for(self):
        # stdin stays open: a program that waited for more would never finish.
        for program, data, expected in [("arrmeet", b"1 5 1 5 ", TWO_PROMPTS + MEET + "5 \n"),
                                        ("arrflip", b"2 1 2\n", FLIP_PROMPTS + FLIP + "2 1 ")]:
            with self.subTest(program=program):
                status, out, _ = feed_slowly(program, data, close_at_end=False)
                self.assertEqual((status, out.decode()), (0, result_lines(expected)))


    def test_a_bad_token_is_reported_from_what_has_arrived(self):
        # stdin stays open after the token: a program that waited for the rest of it to finish
        # its message would never end.
        for program, data, expected_out, expected_err in [
                ("arrflip", b"3 1 2 x", FLIP_PROMPTS,
                 'arrflip: element 3 of the array: expected an integer, found "x"\n'),
                ("arrflip", b"3 1 2 xyz", FLIP_PROMPTS,
                 'arrflip: element 3 of the array: expected an integer, found "xyz"\n'),
                ("arrjoin", b"1 5 1 +-", P4,
                 'arrjoin: element 1 of the second array: expected an integer, found "+-"\n'),
                ("arrmeet", b"1 5 99999999999", P3, 'arrmeet: size of the second array: found '
                 '"99999999999", outside the 32-bit range -2147483648 to 2147483647\n')]:
            with self.subTest(program=program, input=data):
                with subprocess.Popen(command(program), stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      bufsize=0) as process:
                    process.stdin.write(data)
                    status = process.wait(timeout=60)
                    out, err = process.stdout.read(), process.stderr.read()
                self.assertEqual((status, out.decode(), err.decode()),
                                 (1, expected_out, expected_err))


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
        return 1 if err else 0, result_lines(out), err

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
                    result = subprocess.run(command(program), stdin=file, capture_output=True,
                                            timeout=120, check=False)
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
                self.assertEqual(feed_slowly(program, data, close_at_end=False),
                                 (1 if expected_err else 0, expected_out.encode(),
                                  expected_err.encode()))

    def test_the_null_device_is_an_empty_input(self):
        result = subprocess.run(command("arrflip"), stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=120, check=False)
        self.assertEqual((result.returncode, result.stdout.decode(), result.stderr.decode()),
                         (1, F1, "arrflip: size of the array: end of input, no size given\n"))


def set_non_blocking(fd):
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)


def flip_case(count):
    """Input for arrflip with `count` values, one line each, and the output it must give."""
    values = [(i * 7919) % 2000003 - 1000000 for i in range(count)]
    lines = [f"{count}\n".encode()] + [f"{v}\n".encode() for v in values]
    return lines, (FLIP_PROMPTS + FLIP + "".join(f"{v} " for v in reversed(values))).encode()


def write_slowly(fd, lines):
    """Writes `lines` to `fd` a few at a time, pausing so that the reader finds nothing."""
    time.sleep(0.1)
    try:
        for start in range(0, len(lines), 500):
            os.write(fd, b"".join(lines[start:start + 500]))
            time.sleep(0.01)
    except BrokenPipeError:
        pass  # the program failed before it read all its input


def drain_slowly(fd):
    """Everything read from `fd` until its end, in small reads with pauses between them, so
    that the writer finds it full."""
    time.sleep(0.1)
    received = b""
    while True:
        try:
            chunk = os.read(fd, 16384)
        except OSError:  # a terminal whose other side has closed
            break
        if not chunk:
            break
        received += chunk
        time.sleep(0.001)
    return received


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
            feeder = threading.Thread(target=feed)
            feeder.start()
            out = drain_slowly(process.stdout.fileno())
            feeder.join()
            err = process.stderr.read()
            status = process.wait(timeout=120)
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
            screen = drain_slowly(fd)
        finally:
            _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, screen[-200:])
        self.assertEqual(screen, expected)
        feeder.join()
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
                since = len(screen)
                deadline = time.monotonic() + 10
                while (not screen[since:].endswith(prompt.encode())
                       and time.monotonic() < deadline):
                    ready, _, _ = select.select([fd], [], [], 0.1)
                    if ready:
                        try:
                            screen += os.read(fd, 4096)
                        except OSError:
                            break  # the program has ended
                self.assertTrue(screen[since:].endswith(prompt.encode()), screen)
                os.write(fd, typed)
            while True:
                ready, _, _ = select.select([fd], [], [], 5)
                if not ready:
                    break
                try:
                    chunk = os.read(fd, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                screen += chunk
        finally:
            status = self.wait_or_kill(pid)
            os.close(fd)
        self.assertIsNotNone(status, f"still waiting for input after {screen!r}")
        return os.waitstatus_to_exitcode(status), screen.decode()

    @staticmethod
    def wait_or_kill(pid):
        """The wait status of `pid`, or None after killing it when it has not ended."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                return status
            time.sleep(0.05)
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        return None

    def test_prompts_come_before_each_line_is_typed(self):
        status, screen = self.converse("arrmeet", [
            ("Enter the size of the first array: ", b"3\n"),
            ("Enter the elements of the first array: ", b"1 2 3\n"),
            ("Enter the size of the second array: ", b"2\n"),
            ("Enter the elements of the second array: ", b"3 1\n")])
        self.assertEqual(status, 0)
        self.assertTrue(screen.endswith("Intersection of the two arrays: 1 3 \r\n"), screen)

    def test_an_error_after_a_prompt_starts_a_line_of_its_own(self):
        status, screen = self.converse("arrflip", [("Enter the size of array: ", b"\x04")])
        self.assertEqual(status, 1)
        self.assertIn("Enter the size of array: \r\narrflip: size of the array: end of input",
                      screen)

    def test_a_mistake_is_asked_again(self):
        for name, program, lines, expected_screen, expected_status, _, _ in MISTAKES:
            with self.subTest(name):
                self.assertEqual(self.converse(program, lines), (expected_status, expected_screen))

    def test_an_error_after_a_typed_line_does_not_add_a_blank_line(self):
        status, screen = self.converse("arrflip", [("Enter the size of array: ", b"x\n"),
                                                   ("Enter the size of array: ", b"\x04")])
        self.assertEqual(status, 1)
        self.assertIn('x\r\narrflip: size of the array: expected an integer, found "x"', screen)


def run_with_fds(program, data, stdin, stdout, limit=None):
    """Runs `program` with the given stdin and stdout (None: closed)."""
    def prepare():
        if stdin is None:
            os.close(0)
        if stdout is None:
            os.close(1)
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    with subprocess.Popen(command(program),
                          stdin=stdin if stdin is not None else subprocess.DEVNULL,
                          stdout=stdout if stdout is not None else subprocess.DEVNULL,
                          stderr=subprocess.PIPE, preexec_fn=prepare, bufsize=0) as process:
        if data is not None and stdin == subprocess.PIPE:
            try:
                process.stdin.write(data)
                process.stdin.close()
            except BrokenPipeError:
                pass  # a program whose output failed may end before it reads its input
        err = process.stderr.read()
        return process.wait(timeout=120), err.decode()


class Faults(unittest.TestCase):
    def test_a_full_disk_is_an_error(self):
        with open("/dev/full", "wb") as full:
            for program, data in [("arrmeet", b"1 5 1 5"), ("arrflip", b"2 1 2"), ("arrflip", b"0")]:
                with self.subTest(program=program):
                    status, err = run_with_fds(program, data, subprocess.PIPE, full)
                    self.assertEqual(status, 1)
                    assert_system_error(self, err, f"{program}: cannot write standard output: ",
                                        "No space left on device")

    def test_a_closed_stdout_is_an_error(self):
        status, err = run_with_fds("arrjoin", b"1 5 1 6", subprocess.PIPE, None)
        self.assertEqual(status, 1)
        assert_system_error(self, err, "arrjoin: cannot write standard output: ",
                            "Bad file descriptor")

    def test_a_closed_stdin_is_an_error(self):
        status, err = run_with_fds("arrflip", None, None, subprocess.DEVNULL)
        self.assertEqual(status, 1)
        assert_system_error(self, err, "arrflip: size of the array: cannot read standard input: ",
                            "Bad file descriptor")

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
                result = subprocess.run(command("arrflip"), input=data, capture_output=True,
                                        timeout=60, check=False, env=environment)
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
            result = subprocess.run(command("arrflip"), input=b"".join(lines), stdout=output,
                                    stderr=subprocess.PIPE, preexec_fn=prepare, timeout=120,
                                    check=False)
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
                    result = subprocess.run(command("arrflip"), stdin=connection,
                                            capture_output=True, timeout=60, check=False)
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
                        process.communicate(b"2 1 2", timeout=60)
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
            process.stdout.read1(1)  # the first prompt: the program waits for its input
            before = memory_of(process.pid, "VmHWM")
            process.stdin.write(f"{count} {evens} {count} {odds}".encode())
            process.stdin.close()
            # Once the label is out, the result is made; the rest of the line does not fit
            # the pipe, so the program waits here with its arrays still held.
            shown = b""
            while JOIN.encode() not in shown:
                shown += process.stdout.read1(4096)
            peak = memory_of(process.pid, "VmHWM")
            process.stdout.read()
        self.assertEqual(process.returncode, 0)
        arrays = 4 * count * 4  # bytes: the two inputs and the result, 2 * count values each
        self.assertLess(peak - before, arrays + arrays // 4)

    def test_a_count_far_beyond_the_input_ends_at_the_end_of_input(self):
        # program, input, what is read before the end of input, the array too large to address
        # on a 32-bit machine
        for program, data, prompts, end, array in [
                ("arrmeet", b"2000000000 1 2 3", P2,
                 "element 4 of the first array: end of input after 3 of 2000000000 values",
                 "the first array of 2000000000 values"),
                # the largest second sizes that each program takes after a first of 3
                ("arrjoin", b"3 1 2 3 2147483644 9", P4,
                 "element 2 of the second array: end of input after 1 of 2147483644 values",
                 "the second array of 2147483644 values"),
                ("arrmeet", b"3 1 2 3 2147483647 9", P4,
                 "element 2 of the second array: end of input after 1 of 2147483647 values",
                 "the second array of 2147483647 values")]:
            with self.subTest(program=program, input=data):
                result = run(program, data)
                if POINTER_BITS == 32:
                    prompts = prompts[:prompts.rindex("Enter the elements")]
                    expected = (prompts, f"{program}: {array}: out of memory\n")
                else:
                    expected = (prompts, f"{program}: {end}\n")
                self.assertEqual((result.stdout.decode(), result.stderr.decode()), expected)
                self.assertEqual(result.returncode, 1)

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
        process.stdout.read1(1)
        size = memory_of(process.pid, "VmSize")
        process.kill()
    return size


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
        err = process.stderr.read()
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, err, usage.ru_maxrss


def main():
    global BIN_DIR, WRAPPER, EMULATOR, SANITIZED, POINTER_BITS, ZERO_WRITE_SHIM, WINDOWS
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
    if args.memcheck:
        WRAPPER = ["valgrind", "--quiet", "--error-exitcode=99", "--leak-check=full",
                   "--show-leak-kinds=all", "--errors-for-leak-kinds=all",
                   "--suppressions=" + os.path.join(os.path.dirname(__file__), "valgrind.supp")]
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
