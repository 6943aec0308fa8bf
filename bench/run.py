#!/usr/bin/env python3
"""Builds the programs and the benchmark tools (Release), generates inputs with a fixed seed,
runs each program on them and prints a table of wall time, throughput and peak memory.

"x floor" is the wall time over the least a run could take: for arrmeet and arrjoin the
compute floor (the two sorts and the operation on values already in memory), for arrflip the
I/O floor (its input read and as many bytes written, nothing parsed or formatted).

With --portable it also builds with ARRTOOLS_PORTABLE=ON (the reader's 64-bit integer form in
place of the x86-64 vector form, in build-bench-portable/) and compares the two: arrflip's wall
time on 10 million values, in turns, and the reader's bytes per second from bench_console."""

import argparse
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


def run_once(argv, input_path, report_fd=None):
    """Wall seconds of one run, stdin from the file, stdout to a pipe."""
    with open(input_path, "rb") as data:
        start = time.perf_counter()
        with subprocess.Popen(argv, stdin=data, stdout=subprocess.PIPE, bufsize=0,
                              pass_fds=() if report_fd is None else (report_fd,)) as process:
            if report_fd is not None:
                os.close(report_fd)
            # Drained into one reused buffer, so that the reading side costs no more than the
            # copy out of the pipe.
            sink = bytearray(1 << 20)
            while process.stdout.readinto(sink):
                pass
            process.wait()
        wall = time.perf_counter() - start
    if process.returncode != 0:
        sys.exit(f"{argv[0]} failed with status {process.returncode}")
    return wall


def peak_rss(argv, input_path):
    """Peak resident memory in KiB of one run, taken by bench_measure."""
    report_read, report_write = os.pipe()
    run_once([os.path.join(BIN, "bench_measure"), str(report_write)] + argv, input_path,
             report_write)
    with os.fdopen(report_read) as report:
        return int(report.read())


def measure(argv, input_path, rounds):
    wall = statistics.median(run_once(argv, input_path) for _ in range(rounds))
    return wall, peak_rss(argv, input_path)


def compute_floor(op, input_path):
    result = subprocess.run([os.path.join(BIN, "bench_compute_floor"), op, input_path, "1"],
                            check=True, capture_output=True, text=True)
    return float(result.stdout)


def in_turns(*runs):
    """The times of each run, taken once a round in turn, so that the machine's slower and
    faster spells fall on all of them alike."""
    times = [[] for _ in runs]
    for _ in range(ROUNDS):
        for taken, run in zip(times, runs):
            taken.append(run())
    return times


def median_ratio(numerators, denominators):
    """The median of the ratios of the times of each round."""
    return statistics.median(a / b for a, b in zip(numerators, denominators))


def arrays_mib(program, count):
    """The arrays a run keeps, in MiB: the inputs and what the operation makes."""
    ints = {"arrmeet": 2 * count + count, "arrjoin": 2 * count + 2 * count,
            "arrflip": count}[program]
    return ints * 4 / 2**20


def reader_bytes_per_second(build_dir):
    """The reader's median bytes per second in bench_console, for each of its inputs."""
    result = subprocess.run([os.path.join(build_dir, "bin", "bench_console"),
                             "--benchmark_filter=read_integers", "--benchmark_format=json",
                             f"--benchmark_repetitions={ROUNDS}",
                             "--benchmark_report_aggregates_only=true"],
                            check=True, capture_output=True, text=True)
    return {run["run_name"]: run["bytes_per_second"]
            for run in json.loads(result.stdout)["benchmarks"] if run["aggregate_name"] == "median"}


def compare_portable(directory):
    build(PORTABLE_BUILD, "-DARRTOOLS_PORTABLE=ON")
    count = 10_000_000
    path = generate(directory, "one", count)
    default, portable = ([os.path.join(build_dir, "bin", "arrflip")]
                         for build_dir in (BUILD, PORTABLE_BUILD))
    walls, portables = in_turns(lambda: run_once(default, path), lambda: run_once(portable, path))
    print(f"\nportable build (ARRTOOLS_PORTABLE=ON) against the default build")
    print(f"arrflip, {count} values: {statistics.median(walls):.3f} s default, "
          f"{statistics.median(portables):.3f} s portable, "
          f"{median_ratio(portables, walls):.2f}x the default wall time")
    fast, slow = reader_bytes_per_second(BUILD), reader_bytes_per_second(PORTABLE_BUILD)
    for name, rate in fast.items():
        print(f"reader, {name}: {rate / 1e9:.2f} GB/s default, {slow[name] / 1e9:.2f} GB/s "
              f"portable, default {rate / slow[name]:.2f}x the portable bytes per second")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--portable", action="store_true",
                        help="also compare the portable build with the default one")
    args = parser.parse_args()
    build()
    rows = []
    with tempfile.TemporaryDirectory(prefix="arrtools-bench-") as directory:
        for count in (10_000, 100_000, 1_000_000, 5_000_000):
            path = generate(directory, "two", count)
            size_mb = os.path.getsize(path) / 1e6
            for program, op in (("arrmeet", "meet"), ("arrjoin", "join")):
                argv = [os.path.join(BIN, program)]
                walls, floors = in_turns(lambda: run_once(argv, path),
                                         lambda: compute_floor(op, path))
                rows.append((program, 2 * count, size_mb, statistics.median(walls),
                             peak_rss(argv, path), arrays_mib(program, count), None,
                             median_ratio(walls, floors)))
            if count >= 1_000_000:
                lines = generate(directory, "lines", count)
                wall, rss = measure(["sort", "-n", "-u"], lines, 1)
                rows.append(("sort -n -u", 2 * count, size_mb, wall, rss, None, None, None))
        for count in (10_000, 100_000, 1_000_000, 10_000_000):
            path = generate(directory, "one", count)
            size_mb = os.path.getsize(path) / 1e6
            flip, plain, floor = ([os.path.join(BIN, name)] for name in
                                  ("arrflip", "bench_iostream_flip", "bench_io_floor"))
            walls, plains, floors = in_turns(lambda: run_once(flip, path),
                                             lambda: run_once(plain, path),
                                             lambda: run_once(floor, path))
            rows.append(("arrflip", count, size_mb, statistics.median(walls), peak_rss(flip, path),
                         arrays_mib("arrflip", count), median_ratio(plains, walls),
                         median_ratio(walls, floors)))
            rows.append(("arrflip iostream", count, size_mb, statistics.median(plains),
                         peak_rss(plain, path), None, None, None))
            rows.append(("arrflip I/O floor", count, size_mb, statistics.median(floors),
                         peak_rss(floor, path), None, median_ratio(plains, floors), None))

    print(f"{'program':<18}{'values':>11}{'input MB':>10}{'wall s':>9}{'MB/s':>9}"
          f"{'peak RSS MiB':>14}{'arrays MiB':>12}{'x iostream':>12}{'x floor':>9}")
    for program, values, size_mb, wall, rss, arrays, vs_iostream, vs_floor in rows:
        def cell(value, width, fmt):
            return f"{'-' if value is None else format(value, fmt):>{width}}"
        print(f"{program:<18}{values:>11}{size_mb:>10.1f}{wall:>9.3f}{size_mb / wall:>9.0f}"
              f"{rss / 1024:>14.1f}{cell(arrays, 12, '.1f')}{cell(vs_iostream, 12, '.1f')}"
              f"{cell(vs_floor, 9, '.2f')}")

    if args.portable:
        with tempfile.TemporaryDirectory(prefix="arrtools-bench-") as directory:
            compare_portable(directory)


if __name__ == "__main__":
    main()
