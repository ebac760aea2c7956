#!/usr/bin/env python3
"""Runs two commands alternately and compares them:
pairs.py [--prepare 'COMMAND'] RUNS LABEL 'COMMAND A' 'COMMAND B'.

Each command runs once first (not counted), then RUNS times each, A and B in turn, so that other
work on the machine falls on both alike. With --prepare, that command runs (untimed) before every
run of A or B, e.g. to drop the page cache. Wall time is taken around the process, CPU time (user +
system) from wait4. Prints one tab-separated line: LABEL, A's median wall and CPU, B's median wall
and CPU, and the medians of B/A over the pairs with their lowest and highest, wall then CPU.
"""
import os
import shlex
import statistics
import subprocess
import sys
import time


def run(command):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(process.pid, 0)
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime


def main():
    args = sys.argv[1:]
    prepare = None
    if args[0] == "--prepare":
        prepare, args = shlex.split(args[1]), args[2:]
    runs, label = int(args[0]), args[1]
    a, b = shlex.split(args[2]), shlex.split(args[3])

    def timed(command):
        if prepare:
            subprocess.run(prepare, check=True)
        return run(command)

    timed(a)
    timed(b)
    pairs = [(timed(a), timed(b)) for _ in range(runs)]
    med = statistics.median
    wall = [y[0] / x[0] for x, y in pairs]
    cpu = [y[1] / x[1] for x, y in pairs]
    print("\t".join([label,
                     "%.3f" % med(x[0] for x, _ in pairs), "%.3f" % med(x[1] for x, _ in pairs),
                     "%.3f" % med(y[0] for _, y in pairs), "%.3f" % med(y[1] for _, y in pairs),
                     "%.3f" % med(wall), "%.2f" % min(wall), "%.2f" % max(wall),
                     "%.3f" % med(cpu), "%.2f" % min(cpu), "%.2f" % max(cpu)]))


if __name__ == "__main__":
    main()
