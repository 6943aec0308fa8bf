#!/usr/bin/env python3
"""Standard input and output that another program left non-blocking, and the caller's pipe."""

import fcntl
import os
import pty
import signal
import subprocess
import termios
import threading
import time

from support import (FLIP, FLIP_PROMPTS, PROMPT_WAIT, RUN_WAIT, ProgramTest, at_a_terminal_only,
                     command, finish, flip_case, main, posix_only, read_until, wait_or_kill,
                     within)

# A run whose peer takes its time may last long, but it never stands still: the program must
# take input or give output within PROMPT_WAIT at every moment, and finish within WHOLE_RUN.
WHOLE_RUN = 60


def set_non_blocking(fd):
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)


class SlowWriter(threading.Thread):
    """Writes lines to a descriptor a few at a time, pausing so that the reader finds nothing,
    and closes it after with `close` if given; `written` counts the bytes written so far."""

    def __init__(self, fd, lines, close=None):
        super().__init__(daemon=True)
        self.fd, self.lines, self.close, self.written = fd, lines, close, 0

    def run(self):
        time.sleep(0.1)
        try:
            for start in range(0, len(self.lines), 500):
                self.written += os.write(self.fd, b"".join(self.lines[start:start + 500]))
                time.sleep(0.01)
            if self.close:
                self.close()
        except BrokenPipeError:
            pass  # the program failed before it read all its input


def drain_slowly(fd, program, writer):
    """Everything read from `fd` until its end, in small reads with pauses between them, so
    that the program finds its output full. A program that stops taking its input from
    `writer` and giving output fails in seconds."""
    time.sleep(0.1)
    return read_until(fd, None, program, "the end of its output", PROMPT_WAIT, chunk_size=16384,
                      pause=0.001, given=lambda: writer.written, total=WHOLE_RUN)


class NonBlocking(ProgramTest):
    """Standard input and output left non-blocking by another program, with a peer that writes
    slowly and reads slowly: the program waits for them and gives the same bytes."""

    def test_pipes(self):
        lines, expected = flip_case(100000)

        def prepare():
            set_non_blocking(0)
            set_non_blocking(1)
        with subprocess.Popen(command("arrflip"), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, preexec_fn=prepare) as process:
            feeder = SlowWriter(process.stdin.fileno(), lines, process.stdin.close)
            feeder.start()
            try:
                out = drain_slowly(process.stdout.fileno(), "arrflip", feeder)
                status = finish(process, "arrflip", "its output ended")
            finally:
                process.kill()  # if it has not ended: the feeder then meets a broken pipe
                feeder.join(within(PROMPT_WAIT))
            err = process.stderr.read()
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(out, expected)

    def test_terminal(self):
        at_a_terminal_only(self)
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
        feeder = SlowWriter(fd, lines)
        try:
            feeder.start()
            screen = drain_slowly(fd, "arrflip", feeder)
        except BaseException:
            os.kill(pid, signal.SIGKILL)
            raise
        finally:
            status = wait_or_kill(pid)
        self.assertIsNotNone(status, f"arrflip did not finish within {within(RUN_WAIT)} s after "
                                     "it closed its terminal")
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, screen[-200:])
        self.assertEqual(screen, expected)
        feeder.join(within(PROMPT_WAIT))
        os.close(fd)


class CallersPipe(ProgramTest):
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



if __name__ == "__main__":
    main()
