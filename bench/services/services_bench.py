#!/usr/bin/python3
"""Benchmarks of the page commands and the single-instance hand-over.

1. write_file: the page writes a 256 MiB raw body over the "ipc" scheme
   (transport A); against a plain native write of the same bytes. Also the
   growth of the application process's peak resident memory during the call,
   in copies of the body.
2. Hand-over: wall time of a second launch of the application that hands over
   to the running one; against a minimal program, linked against the same
   libraries, that connects, writes the same message and ends.

Each figure is the median of several runs in this one run of the benchmark.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = os.path.join(ROOT, "tests/services/e2e/page_server.py")
SOCKET = "/tmp/nl_lindevaart_app_si.sock"
MIB = 256
RUNS = 3
LAUNCHES = 15

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>bench</title></head><body><script>
const I = window.__ZELTO_INTERNALS__;
const report = (o) => fetch('/report', { method: 'POST', body: JSON.stringify(o) });
(async () => {
  await report({ name: 'ready' });
  const bytes = new Uint8Array(%(mib)d * 1024 * 1024);
  for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;
  for (let run = 0; run < %(runs)d; ++run) {
    const started = performance.now();
    try {
      await I.invoke('plugin:fs|write_file', bytes,
                     { headers: { path: encodeURIComponent(%(path)s) } });
      await report({ name: 'write', ms: performance.now() - started });
    } catch (e) {
      await report({ name: 'write', error: String(e) });
    }
  }
  await report({ name: 'done' });
})();
</script></body></html>
"""


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise SystemExit("bench: timed out waiting for " + what)


def reports(path):
    try:
        with open(path) as f:
            return [json.loads(line) for line in f if line.strip()]
    except FileNotFoundError:
        return []


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def main():
    build = os.path.abspath(sys.argv[1])
    app = os.path.join(build, "Lindevaart.app/Contents/MacOS/Lindevaart")
    baseline = os.path.join(build, "bench/services/handover_baseline")
    native_write = os.path.join(build, "bench/services/native_write")
    root = tempfile.mkdtemp(prefix="lv-bench-services-")
    env = dict(os.environ, HOME=root + "/home", XDG_DATA_HOME=root + "/data",
               XDG_CONFIG_HOME=root + "/config", XDG_CACHE_HOME=root + "/cache")
    for d in ("home", "data", "config", "cache", "files"):
        os.makedirs(os.path.join(root, d))
    target = os.path.join(root, "files", "body.bin")
    with open(os.path.join(root, "page.html"), "w") as f:
        f.write(PAGE % {"mib": MIB, "runs": RUNS, "path": json.dumps(target)})
    report_file = os.path.join(root, "reports.jsonl")
    server = subprocess.Popen(["python3", SERVER, "--port", "8443", "--page",
                               os.path.join(root, "page.html"), "--report", report_file],
                              stdout=subprocess.PIPE, text=True)
    first = None
    try:
        if server.stdout.readline().strip() != "ready":
            raise SystemExit("bench: page server did not start")
        if os.path.exists(SOCKET):
            os.unlink(SOCKET)
        first = subprocess.Popen([app], env=env, start_new_session=True)
        wait_for(lambda: any(r.get("name") == "ready" for r in reports(report_file)), 60,
                 "the page")
        rss_before = peak_rss_kib(first.pid)
        wait_for(lambda: any(r.get("name") == "done" for r in reports(report_file)), 600,
                 "the writes")
        rss_after = peak_rss_kib(first.pid)
        writes = [r for r in reports(report_file) if r.get("name") == "write"]
        failed = [r["error"] for r in writes if "error" in r]
        if failed:
            raise SystemExit("bench: write_file failed: " + failed[0])
        if os.path.getsize(target) != MIB << 20:
            raise SystemExit("bench: the written file has the wrong size")
        page_ms = statistics.median(r["ms"] for r in writes)
        native = []
        for _ in range(RUNS):
            out = subprocess.run([native_write, target + ".native", str(MIB)], check=True,
                                 capture_output=True, text=True).stdout
            native.append(float(out))
        native_ms = statistics.median(native)
        copies = (rss_after - rss_before) / float(MIB << 10)
        print("write_file %d MiB from the page: %.1f ms; native write: %.1f ms; ratio %.2f (goal <= 1.25)"
              % (MIB, page_ms, native_ms, page_ms / native_ms))
        print("write_file peak memory growth of the application process: %.2f copies of the body"
              " (goal: at most one extra copy)" % copies)

        # Hand-over: the first instance is running and listening.
        wait_for(lambda: os.path.exists(SOCKET), 10, "the socket")
        def timed(argv):
            started = time.perf_counter()
            status = subprocess.run(argv, env=env, cwd=root).returncode
            took = time.perf_counter() - started
            if status != 0:
                raise SystemExit("bench: %s ended with %d" % (argv[0], status))
            return took * 1000.0
        timed([app]); timed([baseline])  # warm the page cache for both
        app_ms, base_ms = [], []
        for _ in range(LAUNCHES):
            app_ms.append(timed([app]))
            base_ms.append(timed([baseline]))
        a, b = statistics.median(app_ms), statistics.median(base_ms)
        print("second launch handing over: %.2f ms; minimal program: %.2f ms; ratio %.2f (goal <= 1.5)"
              % (a, b, a / b))
    finally:
        if first is not None:
            first.terminate()
            try:
                first.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(first.pid, 9)
                first.wait()
        server.terminate()
        server.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
