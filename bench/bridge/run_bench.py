#!/usr/bin/env python3
"""Bridge benchmark in the real web engine: page calls over the private scheme
(sequential and 100 in flight), over the message channel, and native events,
each against a bare baseline in the same page. Prints times and ratios.

usage: run_bench.py BRIDGE_HOST
"""
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "bridge", "e2e"))
from test_server import run_pages  # noqa: E402

STAGES = [
    ("bench-scheme", "https://localhost:8443/stage/bench-scheme"),
    ("fallback-bench", "https://localhost:8443/stage/bench-message"),
]
GOALS = {"a": ("<=", 1.15), "b": ("<=", 1.15), "c": ("<=", 1.20), "d": (">=", 0.90)}


def main():
    with open(os.path.join(HERE, "bench.js"), encoding="utf-8") as f:
        script = f.read()
    reports, _, _, problems = run_pages([sys.argv[1], STAGES[0][1], "--quiet"], [8443], STAGES,
                                        script, 600, stdout=subprocess.DEVNULL)

    status = 0
    for report in reports:
        if "error" in report:
            print("bridge bench %s failed: %s" % (report["stage"], report["error"]))
            status = 1
            continue
        for result in report["results"]:
            key = result["name"][0]
            rounds = list(zip(result["rounds"]["bridge"], result["rounds"]["bare"]))
            # Each round interleaves both sides, so its ratio is little touched
            # by load from elsewhere; the median round ratio is the figure.
            if key == "d":  # a rate: events per second, bridge against bare
                ratios = [bare / bridge for bridge, bare in rounds]
                unit = "rate %.0f/s vs bare %.0f/s" % (10000 / result["bridge"] * 1000,
                                                       10000 / result["bare"] * 1000)
            else:
                ratios = [bridge / bare for bridge, bare in rounds]
                unit = "%.0f ms vs bare %.0f ms" % (result["bridge"], result["bare"])
            ratio = statistics.median(ratios)
            op, goal = GOALS[key]
            met = ratio <= goal if op == "<=" else ratio >= goal
            print("%-55s %s  ratio %.3f (goal %s %.2f) %s" %
                  (result["name"], unit, ratio, op, goal, "met" if met else "NOT MET"))
            print("    round ratios: %s" % " ".join("%.3f" % r for r in ratios))
    for problem in problems:
        print("bridge bench: " + problem)
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
