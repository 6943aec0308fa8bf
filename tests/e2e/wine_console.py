#!/usr/bin/env python3
"""The Windows programs at a console, under Wine: a person typing into a pseudo-terminal, which
Wine makes the program's console. Wine draws the console on the terminal with escape sequences;
the screen is compared once those are turned back into the text they draw."""

import argparse
import os
import pty
import re
import select
import shlex
import signal
import subprocess
import sys
import termios
import time
import unittest

BIN_DIR = ""
WINE = []  # the command that runs a Windows program

# Wine takes seconds to start a program, the first time most; each wait is bounded all the same.
START_WAIT = 30
PROMPT_WAIT = 10
ECHO_WAIT = 5

F1 = "Enter the size of array: "
FE = "Enter the elements of array: "
FLIP = "Array after get reversed: "
P1 = "Enter the size of the first array: "
E1 = "Enter the elements of the first array: "
S2 = "Enter the size of the second array: "
E2 = "Enter the elements of the second array: "
HOLD = "Press Enter to close this window."
CTRL_Z = b"\x1a"


def screen_text(raw):
    """The text that Wine's escape sequences draw: the cursor hidden and shown, a line cleared
    to its end, the cursor moved right over blanks. A typed line end shows as \\r\\r\\n."""
    text = raw.decode(errors="replace")
    text = re.sub(r"\x1b\[\?25[hl]|\x1b\[K", "", text)
    text = re.sub(r"\x1b\[(\d*)C", lambda blanks: " " * int(blanks.group(1) or 1), text)
    return text.replace("\r\r\n", "\n").replace("\r\n", "\n")


class WineTimeout(AssertionError):
    """A wait that ran out: on a loaded machine Wine now and then loses a keystroke typed as
    its console starts, or is slow to let the terminal go."""


# A case whose waits run out is tried again, afresh, up to this many times in all; a screen
# that differs from the one expected fails at once.
TRIES = 3


def tried(run):
    """Runs `run` until it returns without a WineTimeout, TRIES times at most."""
    for attempt in range(1, TRIES + 1):
        try:
            return run()
        except WineTimeout as timeout:
            if attempt == TRIES:
                raise
            print(f"tried again after: {timeout}", file=sys.stderr)
    return None


class Screen:
    """A program run by Wine on a new pseudo-terminal whose suspend key is off, so that Ctrl-Z
    reaches the program as it does at a Windows console."""

    def __init__(self, argv):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            # The suspend key off, as with `stty susp undef`, so that Ctrl-Z reaches the program.
            settings = termios.tcgetattr(0)
            settings[6][termios.VSUSP] = b"\0"
            termios.tcsetattr(0, termios.TCSANOW, settings)
            os.execvp(argv[0], argv)
        self.raw = b""

    def text(self):
        return screen_text(self.raw)

    def read_until(self, done, what, wait):
        """Reads until done(the screen) holds, or with `done` None until the terminal's end;
        the test fails when that does not come within `wait` seconds."""
        deadline = time.monotonic() + wait
        while done is None or not done(self.text()):
            ready, _, _ = select.select([self.fd], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                raise WineTimeout(f"no {what} within {wait} s; the screen: {self.text()!r}")
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:  # the terminal's other side has closed
                chunk = b""
            if not chunk:
                if done is None:
                    return
                raise AssertionError(f"the program ended before its {what}; the screen: "
                                     f"{self.text()!r}")
            self.raw += chunk

    def type(self, keys):
        """Types `keys` once Wine has taken the terminal for its console: it makes it raw, and
        drops what was typed before. On a loaded machine Wine may still drop keys typed just
        after that, before its console reads: keys that nothing on the screen answers within
        ECHO_WAIT seconds are typed again, a few times at most."""
        deadline = time.monotonic() + PROMPT_WAIT
        while termios.tcgetattr(self.fd)[3] & termios.ICANON:
            if time.monotonic() > deadline:
                raise WineTimeout(f"Wine did not take the terminal within {PROMPT_WAIT} s")
            time.sleep(0.01)
        for _ in range(TRIES):
            os.write(self.fd, keys)
            if self.answered(ECHO_WAIT):
                return
        raise WineTimeout(f"no echo of {keys!r} within {TRIES} x {ECHO_WAIT} s; the screen: "
                          f"{self.text()!r}")

    def answered(self, wait):
        """Whether the screen shows more within `wait` seconds, or the program has ended."""
        ready, _, _ = select.select([self.fd], [], [], wait)
        if not ready:
            return False
        try:
            self.raw += os.read(self.fd, 4096)
        except OSError:  # the terminal's other side has closed
            pass
        return True

    def finish(self):
        """The exit status, once the program has ended; one that has not ended in time is
        killed, and the test fails."""
        self.read_until(None, "end", PROMPT_WAIT)
        _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        self.pid = None
        return os.waitstatus_to_exitcode(status)

    def kill(self):
        if self.pid is None:
            return
        try:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass


def program_command(program):
    return WINE + [os.path.join(BIN_DIR, program + ".exe")]


def converse(program, lines, argv=None):
    """Runs `program` alone on its console, types each line of `lines` once the screen ends
    with its prompt, and presses Enter when the program asks before its window closes: the
    exit status and the screen."""
    screen = Screen(argv or program_command(program))
    try:
        wait = START_WAIT
        for prompt, typed in lines:
            screen.read_until(lambda shown, end=prompt: shown.endswith(end), repr(prompt), wait)
            screen.type(typed)
            wait = PROMPT_WAIT
        return screen
    except BaseException:
        screen.kill()
        raise


# program, [(the end of the screen, what is then typed)], the screen when the program asks for
# Enter before its window closes, the exit status. Enter is \r at a terminal. The console draws
# no blank at the end of a line, as after arrmeet's last value.
CASES = [
    ("a typo in a size", "arrflip",
     [(F1, b"x\r"), (F1, b"2\r"), (FE, b"1 2\r")],
     F1 + "x\n" + 'arrflip: size of the array: expected an integer, found "x"\n'
     + F1 + "2\n" + FE + "1 2\n" + FLIP + "2 1 \n" + HOLD, 0),
    ("a typo among values: those before it are kept, the prompt names those still wanted",
     "arrmeet",
     [(P1, b"3\r"), (E1, b"1 2 x 4\r"), ("Enter element 3 of the first array: ", b"3\r"),
      (S2, b"2\r"), (E2, b"3 9\r")],
     P1 + "3\n" + E1 + "1 2 x 4\n"
     'arrmeet: element 3 of the first array: expected an integer, found "x"\n'
     "Enter element 3 of the first array: 3\n" + S2 + "2\n" + E2 + "3 9\n"
     "Intersection of the two arrays: 3\n" + HOLD, 0),
    ("several values still wanted", "arrflip",
     [(F1, b"5\r"), (FE, b"1 2 x 4 5\r"), ("Enter elements 3 to 5 of array: ", b"3 4 5\r")],
     F1 + "5\n" + FE + "1 2 x 4 5\n"
     'arrflip: element 3 of the array: expected an integer, found "x"\n'
     "Enter elements 3 to 5 of array: 3 4 5\n" + FLIP + "5 4 3 2 1 \n" + HOLD, 0),
    ("Ctrl-Z then Enter ends typed input", "arrflip",
     [(F1, b"3\r"), (FE, b"1 2\r"), (FE + "1 2\n", CTRL_Z + b"\r")],
     F1 + "3\n" + FE + "1 2\n^Z\n"
     "arrflip: element 3 of the array: end of input after 2 of 3 values\n" + HOLD, 1),
    # Ctrl-Z in the middle of a line ends the input there: what came before it is read, and
    # then nothing more. The console's echo of the Enter that sent the line ended it, so the
    # message starts on the next line, with no blank line before it.
    ("Ctrl-Z in the middle of a typed line", "arrflip",
     [(F1, b"2\r"), (FE, b"1 x" + CTRL_Z + b"\r")],
     F1 + "2\n" + FE + "1 x^Z\n"
     'arrflip: element 2 of the array: expected an integer, found "x"\n'
     "Enter element 2 of array: \n"
     "arrflip: element 2 of the array: end of input after 1 of 2 values\n" + HOLD, 1),
]


class AtTheConsole(unittest.TestCase):
    maxDiff = None

    def test_mistakes_and_the_end_of_input(self):
        for name, program, lines, expected_screen, expected_status in CASES:
            with self.subTest(name):
                tried(lambda program=program, lines=lines, expected_screen=expected_screen,
                      expected_status=expected_status:
                      self.check_case(program, lines, expected_screen, expected_status))

    def check_case(self, program, lines, expected_screen, expected_status):
        screen = converse(program, lines)
        try:
            screen.read_until(lambda shown: shown.endswith(HOLD), "request for Enter",
                              PROMPT_WAIT)
            self.assertEqual(screen.text(), expected_screen)
            screen.type(b"\r")
            self.assertEqual(screen.finish(), expected_status)
        finally:
            screen.kill()

    def test_a_console_shared_with_cmd_closes_with_cmd(self):
        tried(self.check_shared_console)

    def check_shared_console(self):
        # Started from cmd, the program shares its console: it ends without asking for Enter,
        # and cmd sees its exit status.
        flip = "z:" + os.path.abspath(os.path.join(BIN_DIR, "arrflip.exe")).replace("/", "\\")
        screen = converse("arrflip", [(F1, b"1\r"), (FE, b"7\r")],
                          argv=WINE + ["cmd", "/c", flip + " & echo status %ERRORLEVEL%"])
        try:
            screen.read_until(lambda shown: "status " in shown and shown.endswith("\n"),
                              "status from cmd", PROMPT_WAIT)
            self.assertTrue(screen.text().endswith(FE + "7\n" + FLIP + "7 status 0\n"),
                            screen.text())
            self.assertNotIn(HOLD, screen.text())
            self.assertEqual(screen.finish(), 0)
        finally:
            screen.kill()


def main():
    global BIN_DIR, WINE
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--wine", required=True, help="the command that runs a Windows program")
    args, rest = parser.parse_known_args()
    BIN_DIR = args.bin_dir
    WINE = shlex.split(args.wine)
    # A Wine server kept running through the other tests has been seen to stop passing a
    # terminal's keys to its consoles; these tests run alone, so they start on a server of
    # their own, which the first program starts and which ends after the last.
    subprocess.run([*WINE[:-1], "wineserver", "-k"], check=False, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
