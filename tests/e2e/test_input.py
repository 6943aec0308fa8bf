#!/usr/bin/env python3
"""How the input arrives and what is left of it: one byte at a time, left open after its last
byte, the rest of a file handed on, Ctrl-Z on Windows."""

import subprocess
import tempfile

from support import (F1, FLIP, FLIP_PROMPTS, HOST, JOIN, MEET, P1, P3, P4, RUN_WAIT,
                     TWO_PROMPTS, ProgramTest, command, feed, main, posix_only, result_lines, run,
                     within)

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


class PipedInput(ProgramTest):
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


class OffsetLeftOnTheInput(ProgramTest):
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


class EndOfInputMark(ProgramTest):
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
        out, err = on_windows if HOST.windows or on_posix is None else on_posix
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
        if not HOST.windows:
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


if __name__ == "__main__":
    main()
