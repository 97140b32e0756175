"""Start-up time and memory of Lindevaart against a minimal WebKitGTK program
on the same page, measured in the same run, interleaved.

Time: from process start to the page's load event reaching the local server.
Memory: resident set summed over the process tree (the program and the web
engine's own processes) right after that.
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "shell_e2e"))
import harness  # noqa: E402

RUNS = int(os.environ.get("BENCH_RUNS", "5"))
PAGE = harness.page("<h1>Lindevaart</h1><p>Meting</p>",
                    "addEventListener('load', () => report('loaded'));")


def process_tree(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            pass
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo += children.get(pid, [])
    return tree


def resident_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def measure(argv, site):
    home = harness.Home()
    with site.lock:
        site.reports.clear()
    start = time.monotonic()
    process = harness.Process(argv, env=home.environment())
    try:
        site.report("loaded", timeout=120)
        elapsed = time.monotonic() - start
        memory = resident_kib(process_tree(process.pid))
    finally:
        process.stop()
        home.remove()
    return elapsed, memory


def main():
    app, minimal = sys.argv[1], sys.argv[2]
    site = harness.Site({"/new": PAGE, "/downloads/latest.json": (None, b"")})
    url = "https://localhost:8443/new"
    programs = {"Lindevaart": [app], "minimal": [minimal, url]}
    results = {name: [] for name in programs}
    try:
        for name, argv in programs.items():  # warm the caches once
            measure(argv, site)
        for _ in range(RUNS):
            for name, argv in programs.items():
                results[name].append(measure(argv, site))
    finally:
        site.close()
    medians = {name: (statistics.median(t for t, _ in runs), statistics.median(m for _, m in runs))
               for name, runs in results.items()}
    for name, (seconds, kib) in medians.items():
        print(f"{name:>10}: load finished after {seconds * 1000:7.1f} ms, "
              f"resident {kib / 1024:7.1f} MiB (median of {RUNS})")
    (app_t, app_m), (min_t, min_m) = medians["Lindevaart"], medians["minimal"]
    print(f"ratio start-up to load finished: {app_t / min_t:.2f} (goal <= 1.10)")
    print(f"ratio resident memory after load: {app_m / min_m:.2f} (goal <= 1.10)")


if __name__ == "__main__":
    main()
