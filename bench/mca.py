#!/usr/bin/env python3
"""Estimates the arm64 reader's and writer's speed, NEON against SWAR, without an arm64 machine.

Compiles bench/mca_kernels.cpp for aarch64 with the arm64 cross build's compiler (as Release
does, -O3) and runs llvm-mca on each loop body it marks, for a Neoverse N1 (AWS Graviton 2) and
an Apple M1. llvm-mca simulates the processor's pipelines on a loop body repeated in steady
state: its figures are estimates, from the compiler's scheduling models, of code whose branches
all go the way the data mostly takes them, with every load in the first-level cache.

Reported: cycles per 64-byte block for the reader (the block's blank mask, and the tokens that
fill it: 64 bytes over the average length of a value's text with its blank, for values drawn
evenly over the full 32-bit range and over +-10^7, as bench_console's are), and cycles per value
for the writer."""

import argparse
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CPUS = ["neoverse-n1", "apple-m1"]
FORMS = ["swar", "neon"]


def compiler(build):
    """The arm64 cross build's C++ compiler, else Debian's cross compiler."""
    cache = os.path.join(build, "CMakeCache.txt")
    if os.path.exists(cache):
        with open(cache, encoding="utf-8") as lines:
            for line in lines:
                if line.startswith("CMAKE_CXX_COMPILER:"):
                    return line.split("=", 1)[1].strip()
    return "aarch64-linux-gnu-g++"


def regions(assembly):
    """Each kernel's loop body: the text between the markers, named after the function it lies
    in. A loop the compiler rotated repeats its first markers before the loop; the last region
    of a function is its loop's."""
    found = {}
    function = None
    body = None
    for line in assembly.splitlines():
        label = re.match(r"^(_Z\w+):", line)
        if label:
            name = re.search(r"(blank_mask|token_long|token_short|fours|write_eight)_(swar|neon)",
                             label.group(1))
            function = name.group(0) if name else None
        if "LLVM-MCA-BEGIN" in line:
            body = []
        elif "LLVM-MCA-END" in line:
            if function and body is not None:
                found[function] = "\n".join(body)
            body = None
        elif body is not None and not line.startswith(("//", "#")):
            body.append(gnu_to_llvm(line))
    return found


def gnu_to_llvm(line):
    """GNU as takes a byte vector's immediate sign-extended; LLVM's assembler takes the byte."""
    byte = re.match(r"(\s+movi\s+v\d+\.(?:16|8)b,\s*)0x(f{14}[0-9a-f]{2})$", line)
    if byte:
        return f"{byte.group(1)}0x{byte.group(2)[-2:]}"
    return line


def newest_mca():
    """The newest llvm-mca installed: LLVM 19 models the Neoverse N1 itself, where LLVM 14
    takes the Cortex-A57's model for it. Every LLVM takes Apple's first core's
    (Cyclone's) model for the M1."""
    versions = []
    for directory in os.environ.get("PATH", "").split(os.pathsep):
        if os.path.isdir(directory):
            versions += [int(name[len("llvm-mca-"):]) for name in os.listdir(directory)
                         if re.fullmatch(r"llvm-mca-\d+", name)]
    return f"llvm-mca-{max(versions)}" if versions else "llvm-mca"


MCA = newest_mca()


def cycles(body, cpu):
    """llvm-mca's cycles per iteration of `body` on `cpu`, in steady state."""
    result = subprocess.run([MCA, "-mtriple=aarch64", f"-mcpu={cpu}", "-iterations=500"],
                            input=body, capture_output=True, text=True, check=True)
    iterations = int(re.search(r"^Iterations:\s+(\d+)", result.stdout, re.M).group(1))
    total = int(re.search(r"^Total Cycles:\s+(\d+)", result.stdout, re.M).group(1))
    return total / iterations


def digits_total(count):
    """The digits of the values 1 to count, all together."""
    total, digits, start = 0, 1, 1
    while start <= count:
        total += (min(count, start * 10 - 1) - start + 1) * digits
        digits, start = digits + 1, start * 10
    return total


def text_length(low, high):
    """The average length of a value's text and its blank, for values drawn evenly from low to
    high (low < 0 < high): the positive ones, the negative ones with their sign, and zero."""
    total = digits_total(high) + high + digits_total(-low) + 2 * -low + 2
    return total / (high - low + 1)


# bench_console's values: drawn evenly over the full 32-bit range, and over +-10^7.
WORKLOADS = {
    "reader, full range (cycles/block)": (-2**31, 2**31 - 1),
    "reader, +-10^7 (cycles/block)": (-10**7, 10**7),
}


def block_cycles(per, form, low, high):
    """A block's cycles: its blank mask and its tokens, of which a block holds 64 over the
    average length of their text, a whole number of them in turn either side of that. SWAR takes
    each alone; NEON four at a time, and those left alone. Tokens of nine or ten digits take
    SWAR's longer path."""
    tokens = 64 / text_length(low, high)
    long_share = max(0.0, 1 - 2 * 10**8 / (high - low + 1))
    one = long_share * per[f"token_long_{form}"] + (1 - long_share) * per[f"token_short_{form}"]
    fewer = int(tokens)
    total = 0.0
    for count, weight in ((fewer, fewer + 1 - tokens), (fewer + 1, tokens - fewer)):
        if form == "neon":
            total += weight * (count // 4 * per["fours_neon"] + count % 4 * one)
        else:
            total += weight * count * one
    return per[f"blank_mask_{form}"] + total


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", maxsplit=1)[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-arm64"),
                        help="the arm64 cross build whose compiler to use (default build-arm64)")
    parser.add_argument("--out", default=os.path.join(ROOT, "build-mca"),
                        help="where the assembly goes (default build-mca)")
    arguments = parser.parse_args()
    os.makedirs(arguments.out, exist_ok=True)
    assembly = os.path.join(arguments.out, "mca_kernels.s")
    subprocess.run([compiler(arguments.build), "-std=c++20", "-O3", "-DNDEBUG",
                    "-DARRTOOLS_NEON_FORMS", "-S",
                    "-I", os.path.join(ROOT, "console"),
                    os.path.join(ROOT, "bench", "mca_kernels.cpp"), "-o", assembly], check=True)
    with open(assembly, encoding="utf-8") as text:
        bodies = regions(text.read())
    expected = {f"{kernel}_{form}" for kernel in
                ("blank_mask", "token_long", "token_short", "write_eight") for form in FORMS}
    expected.add("fours_neon")
    if not expected <= set(bodies):
        sys.exit(f"regions missing from the assembly: {sorted(expected - set(bodies))}")

    version = subprocess.run([MCA, "--version"], capture_output=True, text=True, check=True)
    release = re.search(r"LLVM version (\S+)", version.stdout)
    print(f"{MCA} (LLVM {release.group(1) if release else '?'}) estimates, in cycles; "
          "NEON against SWAR\n")
    print(f"{'cpu':<12} {'measure':<36} {'swar':>8} {'neon':>8} {'neon/swar':>10}")
    for cpu in CPUS:
        per = {name: cycles(body, cpu) for name, body in bodies.items()}
        rows = {}
        for label, (low, high) in WORKLOADS.items():
            rows[label] = [block_cycles(per, form, low, high) for form in FORMS]
        rows["writer (cycles/value)"] = [per[f"write_eight_{form}"] / 8 for form in FORMS]
        rows["  blank mask (cycles/block)"] = [per[f"blank_mask_{form}"] for form in FORMS]
        rows["  a token of 9-10 digits"] = [per[f"token_long_{form}"] for form in FORMS]
        rows["  a token of 1-8 digits"] = [per[f"token_short_{form}"] for form in FORMS]
        rows["  four tokens of 9-10 digits"] = [4 * per["token_long_swar"], per["fours_neon"]]
        for label, (swar, neon) in rows.items():
            print(f"{cpu:<12} {label:<36} {swar:>8.2f} {neon:>8.2f} {neon / swar:>10.2f}")


if __name__ == "__main__":
    main()
