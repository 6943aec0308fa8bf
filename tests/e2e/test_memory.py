#!/usr/bin/env python3
"""Memory that cannot be had, and what the programs hold."""

import collections
import contextlib
import os
import resource
import subprocess
import tempfile
import time

from support import (FLIP, FLIP_PROMPTS, HOST, JOIN, MEET, RUN_WAIT, TWO_PROMPTS, ProgramTest,
                     command, finish, listed, main, own_memory_unmeasurable, read_to_end,
                     read_until, run, run_with_fds, where_they_part, within, write_in_background)


class Memory(ProgramTest):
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
                started = False
                status = None
                # The sweep stops at its first wrong step, which the failure names.
                with contextlib.closing(under_address_space_limits(program, data, limits)) as steps:
                    for limit, status, out, err in steps:
                        if status == 127 and not started:
                            continue  # the loader could not map the program and its libraries
                        started = True
                        step = f"under an address-space limit of {limit} KiB"
                        if status == 0:
                            self.assertEqual((out.decode(), err), (expected, b""), step)
                        else:
                            self.assertEqual(status, 1, f"{step}: {err!r:.300}")
                            self.assertRegex(err.decode(), rf"\A{program}: [^\n]+\n\Z", step)
                            self.assertTrue(expected.startswith(out.decode()), f"{step}: " +
                                            where_they_part(out.decode(), expected[:len(out)]))
                self.assertEqual(status, 0, "the sweep ends below a complete run")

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
        if HOST.pointer_bits != 32:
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


def under_address_space_limits(program, data, limits, parallel=4):
    """Runs `program` on `data` under each limit of its address space (KiB), a few at a time,
    and yields (limit, exit status, stdout, stderr) in the order of `limits`; the runs still
    going when the caller stops are killed. The processes are started from this thread alone,
    as preexec_fn is not safe while other threads run."""
    with tempfile.NamedTemporaryFile() as source:
        source.write(data)
        source.flush()
        pending = iter(limits)
        running = collections.deque()
        try:
            while True:
                while len(running) < parallel and (limit := next(pending, None)) is not None:
                    with open(source.name, "rb") as stdin:
                        running.append((limit, subprocess.Popen(
                            command(program), stdin=stdin, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE,
                            preexec_fn=lambda kib=limit: resource.setrlimit(
                                resource.RLIMIT_AS, (kib << 10, kib << 10)))))
                if not running:
                    return
                limit, process = running.popleft()
                wait = within(RUN_WAIT)
                try:
                    out, err = process.communicate(timeout=wait)
                except subprocess.TimeoutExpired:
                    running.append((limit, process))
                    raise AssertionError(f"{program} did not finish within {wait} s under an "
                                         f"address-space limit of {limit} KiB") from None
                yield limit, process.returncode, out, err
        finally:
            for _, process in running:
                process.kill()
                process.communicate()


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



if __name__ == "__main__":
    main()
