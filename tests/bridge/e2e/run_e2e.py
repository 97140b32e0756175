#!/usr/bin/env python3
"""End-to-end test of the bridge in the real web engine.

Serves the test pages over HTTPS on loopback (the production host
localhost:8443, the staging host localhost:8444, and two hosts without
grants: 127.0.0.1:8443 and localhost:8445), starts the bridge host on the
first page and waits, with a deadline, until the pages have walked through
every stage and reported. Then checks the reports and what the native side
recorded.

usage: run_e2e.py BRIDGE_HOST
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_server import run_pages  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DEADLINE_SECONDS = 120

STAGES = [
    ("production", "https://localhost:8443/stage/production"),
    ("staging", "https://localhost:8444/stage/staging"),
    ("foreign", "https://127.0.0.1:8443/stage/foreign"),
    ("foreign", "https://localhost:8445/stage/foreign"),
    ("fallback", "https://localhost:8443/stage/fallback"),
    ("reload", "https://localhost:8443/stage/reload"),
]


def main():
    with open(os.path.join(HERE, "checks.js"), encoding="utf-8") as f:
        checks = f.read()
    reports, lines, stderr_lines, failures = run_pages(
        [sys.argv[1], STAGES[0][1]], [8443, 8444, 8445], STAGES, checks, DEADLINE_SECONDS)

    passed = 0
    for report in reports:
        for result in report["results"]:
            if result["ok"]:
                passed += 1
            else:
                failures.append("%s (%s)" % (result["name"], result["detail"]))

    # What the native side saw.
    if not any(line.startswith("scheme OPTIONS 200 allow-headers=*") for line in lines):
        failures.append("no OPTIONS preflight answered 200 with Access-Control-Allow-Headers *")
    if not any(line.strip() == "open_url https://example.com/x?y=1" for line in lines):
        failures.append("the _blank link did not reach plugin:opener|open_url")
    messages = [json.loads(line[len("message "):]) for line in lines if line.startswith("message ")]
    genuine = [m for m in messages if m.get("__ZELTO_INVOKE_KEY__") != "Zz0123456789.-:+=^!/"]
    if len(genuine) < 10:
        failures.append("only %d calls went over the message channel" % len(genuine))
    blocked = [m for m in genuine if m.get("options", {}).get("customProtocolIpcBlocked") is True]
    if len(blocked) != len(genuine):
        failures.append("%d of %d message-channel calls lack customProtocolIpcBlocked"
                        % (len(genuine) - len(blocked), len(genuine)))
    if not any("wrong invoke key" in line for line in stderr_lines):
        failures.append("no standard-error line for the forged key")

    print("bridge e2e: %d page checks passed, %d message-channel calls" % (passed, len(genuine)))
    if failures:
        print("FAILURES:")
        for failure in failures:
            print("  " + failure)
        print("--- host output ---")
        sys.stdout.writelines(line for line in lines if not line.startswith("message "))
        sys.stdout.writelines(stderr_lines[-40:])
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
