#!/usr/bin/env python3
"""Builds the programs and the benchmark tools (Release), generates inputs with a fixed seed,
runs each program on them and prints a table of wall time, user and system time, throughput
and peak memory.

Each run reads its input from a file and writes to a file on tmpfs, so that no reader on
another core sets the pace. arrflip's output is checked byte for byte against the iostream
build's. "x floor" is the wall time over the least a run could take: for arrmeet and arrjoin
the compute floor (the two sorts and the operation on values already in memory), for arrflip
the I/O floor, `cat` of the same input to the same kind of file. bench_io_floor adds to that
what arrflip cannot avoid either: the array's pages taken and the input's bytes written back
through a buffer.

With --portable it also builds with ARRTOOLS_PORTABLE=ON (the reader's 64-bit integer form in
place of the x86-64 vector form, in build-bench-portable/) and compares the two: arrflip's wall
time on 10 million values, in turns, and the reader's bytes per second from bench_console.

Last, the cost of a start: each program on an input of three values and `cat` of the same
bytes, run many times in turns, and the CPU time (user and system) of the programs' runs over
`cat`'s."""

import argparse
import filecmp
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
BIN = os.path.join(BUILD, "bin")
PORTABLE_BUILD = os.path.join(ROOT, "build-bench-portable")
SEED = 20261211
ROUNDS = 5
SHORT_RUNS = 500


def build(directory=BUILD, *options):
    subprocess.run(["cmake", "-S", ROOT, "-B", directory, "-DCMAKE_BUILD_TYPE=Release",
                    "-DARRTOOLS_BENCH=ON", "-DARRTOOLS_TESTS=OFF", *options], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", directory, "-j2"], check=True, stdout=subprocess.DEVNULL)


def generate(directory, mode, count):
    path = os.path.join(directory, f"{mode}-{count}.txt")
    with open(path, "wb") as out:
        subprocess.run([os.path.join(BIN, "bench_generate"), mode, str(count), str(SEED)],
                       stdout=out, check=True)
    return path


def tmpfs_directory():
    """A directory on tmpfs for the programs' output: a write there is a copy into memory,
    with no disk and no reading process behind it."""
    for directory in ("/dev/shm", os.environ.get("XDG_RUNTIME_DIR", ""), "/tmp"):
        if directory and os.path.isdir(directory) and file_system(directory) == "tmpfs":
            return directory
    sys.exit("no tmpfs directory for the output (tried /dev/shm, $XDG_RUNTIME_DIR, /tmp)")


def file_system(path):
    """The type of the file system that holds `path`, from the longest mount point above it."""
    path = os.path.realpath(path)
    best, kind = "", None
    with open("/proc/self/mounts") as mounts:
        for line in mounts:
            _, point, fs_type = line.split()[:3]
            inside = path == point or path.startswith(point.rstrip("/") + "/")
            if inside and len(point) >= len(best):
                best, kind = point, fs_type
    return kind


class Run:
    """Wall, user and system seconds of one run."""

    def __init__(self, wall, user, system):
        self.wall, self.user, self.system = wall, user, system


def run_once(argv, input_path, output_path, report_fd=None):
    """One run, stdin from the input file and stdout to the output file, made anew."""
    with open(input_path, "rb") as data, open(output_path, "wb") as out:
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdin=data, stdout=out,
                                   pass_fds=() if report_fd is None else (report_fd,))
        if report_fd is not None:
            os.close(report_fd)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"{argv[0]} failed with status {process.returncode}")
    return Run(wall, usage.ru_utime, usage.ru_stime)


def peak_rss(argv, input_path, output_path):
    """Peak resident memory in KiB of one run, taken by bench_measure."""
    report_read, report_write = os.pipe()
    run_once([os.path.join(BIN, "bench_measure"), str(report_write)] + argv, input_path,
             output_path, report_write)
    with os.fdopen(report_read) as report:
        return int(report.read())


def compute_floor(op, input_path):
    result = subprocess.run([os.path.join(BIN, "bench_compute_floor"), op, input_path, "1"],
                            check=True, capture_output=True, text=True)
    return Run(float(result.stdout), None, None)


def in_turns(*runs):
    """The times of each run, taken once a round in turn, so that the machine's slower and
    faster spells fall on all of them alike."""
    times = [[] for _ in runs]
    for _ in range(ROUNDS):
        for taken, run in zip(times, runs):
            taken.append(run())
    return times


def median_ratio(numerators, denominators):
    """The median of the ratios of the wall times of each round."""
    return statistics.median(a.wall / b.wall for a, b in zip(numerators, denominators))


def medians(runs):
    """The median wall, user and system seconds of the runs."""
    def median(values):
        return None if None in values else statistics.median(values)
    return Run(median([r.wall for r in runs]), median([r.user for r in runs]),
               median([r.system for r in runs]))


def arrays_mib(program, count):
    """The arrays a run keeps, in MiB: the inputs and what the operation makes."""
    ints = {"arrmeet": 2 * count + count, "arrjoin": 2 * count + 2 * count,
            "arrflip": count}[program]
    return ints * 4 / 2**20


def reader_bytes_per_second(build_dir):
    """The reader's median bytes per second in bench_console, by input and form."""
    result = subprocess.run([os.path.join(build_dir, "bin", "bench_console"),
                             "--benchmark_filter=read_integers", "--benchmark_format=json",
                             f"--benchmark_repetitions={ROUNDS}",
                             "--benchmark_report_aggregates_only=true"],
                            check=True, capture_output=True, text=True)
    return {tuple(run["run_name"].split("/")[1:3]): run["bytes_per_second"]
            for run in json.loads(result.stdout)["benchmarks"] if run["aggregate_name"] == "median"}


def compare_portable(directory, output):
    build(PORTABLE_BUILD, "-DARRTOOLS_PORTABLE=ON")
    count = 10_000_000
    path = generate(directory, "one", count)
    default, portable = ([os.path.join(build_dir, "bin", "arrflip")]
                         for build_dir in (BUILD, PORTABLE_BUILD))
    walls, portables = in_turns(lambda: run_once(default, path, output),
                                lambda: run_once(portable, path, output))
    print(f"\nportable build (ARRTOOLS_PORTABLE=ON) against the default build")
    print(f"arrflip, {count} values: {medians(walls).wall:.3f} s default, "
          f"{medians(portables).wall:.3f} s portable, "
          f"{median_ratio(portables, walls):.2f}x the default wall time")
    fast, slow = reader_bytes_per_second(BUILD), reader_bytes_per_second(PORTABLE_BUILD)
    for (values, form), rate in fast.items():
        portable = slow[(values, "swar")]
        print(f"reader, {values}: {rate / 1e9:.2f} GB/s default build's {form} form, "
              f"{portable / 1e9:.2f} GB/s portable, {rate / portable:.2f}x")


def startup_costs(directory, output):
    """For each program, its CPU time over cat's on a three-value input, from many short runs
    taken in turns: what a script that calls it thousands of times pays on each call."""
    inputs = {"arrflip": b"3\n1 2 3\n", "arrmeet": b"3\n1 2 3\n3\n2 3 4\n",
              "arrjoin": b"3\n1 2 3\n3\n2 3 4\n"}
    print(f"\nstart-up: {SHORT_RUNS} runs each on three values, in turns with cat")
    for program, text in inputs.items():
        path = os.path.join(directory, f"{program}-short.txt")
        with open(path, "wb") as short:
            short.write(text)
        argv = [os.path.join(BIN, program)]
        cpu = {program: 0.0, "cat": 0.0}
        for _ in range(SHORT_RUNS):
            for name, command in ((program, argv), ("cat", ["cat"])):
                run = run_once(command, path, output)
                cpu[name] += run.user + run.system
        print(f"{program}: {cpu[program] / SHORT_RUNS * 1e6:.0f} us CPU a run, cat "
              f"{cpu['cat'] / SHORT_RUNS * 1e6:.0f} us: {cpu[program] / cpu['cat']:.2f}x cat")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--portable", action="store_true",
                        help="also compare the portable build with the default one")
    parser.add_argument("--startup", action="store_true",
                        help="measure only the cost of a start on a short input")
    args = parser.parse_args()
    build()
    if args.startup:
        with tempfile.TemporaryDirectory(prefix="arrtools-bench-") as directory, \
                tempfile.TemporaryDirectory(prefix="arrtools-bench-", dir=tmpfs_directory()) as shm:
            startup_costs(directory, os.path.join(shm, "short"))
        return
    rows = []
    with tempfile.TemporaryDirectory(prefix="arrtools-bench-") as directory, \
            tempfile.TemporaryDirectory(prefix="arrtools-bench-", dir=tmpfs_directory()) as shm:
        def output(name):
            return os.path.join(shm, name)

        for count in (10_000, 100_000, 1_000_000, 5_000_000):
            path = generate(directory, "two", count)
            size_mb = os.path.getsize(path) / 1e6
            for program, op in (("arrmeet", "meet"), ("arrjoin", "join")):
                argv = [os.path.join(BIN, program)]
                runs, floors = in_turns(lambda: run_once(argv, path, output(program)),
                                        lambda: compute_floor(op, path))
                rows.append((program, 2 * count, size_mb, medians(runs),
                             peak_rss(argv, path, output(program)), arrays_mib(program, count),
                             None, median_ratio(runs, floors)))
            if count >= 1_000_000:
                lines = generate(directory, "lines", count)
                argv = ["sort", "-n", "-u"]
                rows.append(("sort -n -u", 2 * count, size_mb,
                             run_once(argv, lines, output("sort")),
                             peak_rss(argv, lines, output("sort")), None, None, None))
        for count in (10_000, 100_000, 1_000_000, 10_000_000):
            path = generate(directory, "one", count)
            size_mb = os.path.getsize(path) / 1e6
            commands = {name: [os.path.join(BIN, name)] for name in
                        ("arrflip", "bench_iostream_flip", "bench_io_floor")}
            commands["cat"] = ["cat"]
            flips, plains, io_floors, cats = in_turns(
                *(lambda name=name, argv=argv: run_once(argv, path, output(name))
                  for name, argv in commands.items()))
            if not filecmp.cmp(output("arrflip"), output("bench_iostream_flip"), shallow=False):
                sys.exit(f"arrflip's output on {count} values differs from the iostream build's")
            rss = {name: peak_rss(argv, path, output(name)) for name, argv in commands.items()}
            rows.append(("arrflip", count, size_mb, medians(flips), rss["arrflip"],
                         arrays_mib("arrflip", count), median_ratio(plains, flips),
                         median_ratio(flips, cats)))
            rows.append(("arrflip iostream", count, size_mb, medians(plains),
                         rss["bench_iostream_flip"], None, None, median_ratio(plains, cats)))
            rows.append(("bench_io_floor", count, size_mb, medians(io_floors),
                         rss["bench_io_floor"], None, None, median_ratio(io_floors, cats)))
            rows.append(("cat (I/O floor)", count, size_mb, medians(cats), rss["cat"], None, None,
                         None))

    print(f"{'program':<18}{'values':>11}{'input MB':>10}{'wall s':>9}{'user s':>8}{'sys s':>8}"
          f"{'MB/s':>7}{'peak RSS MiB':>14}{'arrays MiB':>12}{'x iostream':>12}{'x floor':>9}")
    for program, values, size_mb, run, rss, arrays, vs_iostream, vs_floor in rows:
        def cell(value, width, fmt):
            return f"{'-' if value is None else format(value, fmt):>{width}}"
        print(f"{program:<18}{values:>11}{size_mb:>10.1f}{run.wall:>9.3f}"
              f"{cell(run.user, 8, '.3f')}{cell(run.system, 8, '.3f')}{size_mb / run.wall:>7.0f}"
              f"{rss / 1024:>14.1f}{cell(arrays, 12, '.1f')}{cell(vs_iostream, 12, '.1f')}"
              f"{cell(vs_floor, 9, '.2f')}")

    with tempfile.TemporaryDirectory(prefix="arrtools-bench-") as directory, \
            tempfile.TemporaryDirectory(prefix="arrtools-bench-", dir=tmpfs_directory()) as shm:
        startup_costs(directory, os.path.join(shm, "short"))

    if args.portable:
        with tempfile.TemporaryDirectory(prefix="arrtools-bench-") as directory, \
                tempfile.TemporaryDirectory(prefix="arrtools-bench-", dir=tmpfs_directory()) as shm:
            compare_portable(directory, os.path.join(shm, "arrflip"))


if __name__ == "__main__":
    main()
