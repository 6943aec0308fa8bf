#!/usr/bin/env python3
"""Bad input end to end: piped in, the first mistake ends the run with one line on stderr;
typed at a terminal, it is asked again."""

from support import (E1, E2, F1, FE, FLIP, FLIP_PROMPTS, HOST, JOIN, MEET, P1, P2, P3, P4, S2,
                     ProgramTest, at_a_terminal_only, converse, main, result_lines, run)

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
        if HOST.pointer_bits == 32:
            yield (program, data, prompts[:prompts.rindex("Enter the elements")],
                   f"{program}: {array}: out of memory\n")
        else:
            yield program, data, prompts, f"{program}: {end}\n"


# Mistakes at a terminal: program, [(the prompt that ends the screen, what is then typed)], the
# screen at the end (the terminal shows each line end as \r\n), exit status. Piped in, the same
# typing ends the run at the first mistake: then stdout and stderr are the last two fields.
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


class Piped(ProgramTest):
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



class AtATerminal(ProgramTest):
    """The same mistakes typed at a terminal: each is reported, and what is still needed is
    asked for again."""

    def setUp(self):
        at_a_terminal_only(self)

    def test_a_mistake_is_asked_again(self):
        for name, program, lines, expected_screen, expected_status, _, _ in MISTAKES:
            with self.subTest(name):
                self.assertEqual(converse(self, program, lines), (expected_status,
                                                                  expected_screen))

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
                self.assertEqual(converse(self, program, lines), (0, expected_screen))

    def test_a_message_after_lines_typed_ahead_starts_a_line_of_its_own(self):
        # Both lines are typed before the elements prompt appears, so their echo comes before
        # it, and the message must not follow the prompt on its line.
        status, screen = converse(self, "arrflip", [(F1, b"2\n1 x\n"),
                                                    ("Enter element 2 of array: ", b"5\n")])
        self.assertEqual((status, screen),
                         (0, F1 + "2\r\n1 x\r\n" + FE + "\r\narrflip: element 2 of the array: "
                             'expected an integer, found "x"\r\nEnter element 2 of array: 5\r\n'
                             + FLIP + "5 1 "))


if __name__ == "__main__":
    main()
