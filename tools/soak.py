#!/usr/bin/env python3
"""A soak: one long autopilot run of many attempts, losing as well as winning, with the program's
resident memory read at the end of every attempt.

    tools/soak.py --program build/asan/app/slipaway --attempts 1000 --out /tmp/soak

writes OUT/rss.csv (attempt, level, outcome, resident KB, peak KB, wall seconds), OUT/stderr.txt,
and prints the curve (every 100th attempt) and the growth between attempt 100 and the last one.
Fails (exit 1) when the run ends badly, a sanitizer reports anything, fewer attempts than asked
were played, or the memory grew by more than --max-growth percent.
"""
import argparse
import csv
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "SUMMARY: UndefinedBehaviorSanitizer")


def status_kb(pid, field):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--attempts", type=int, default=1000)
    ap.add_argument("--lapses", type=float, default=0.5, help="share of attempts let go (lost)")
    ap.add_argument("--seconds-per-attempt", type=float, default=120.0)
    ap.add_argument("--max-growth", type=float, default=5.0, help="percent, attempt 100 to the last")
    ap.add_argument("--out", required=True)
    args = ap.parse_args()

    os.makedirs(args.out, exist_ok=True)
    data = tempfile.mkdtemp(prefix="soak-data-")
    seconds = args.attempts * args.seconds_per_attempt  # a bound: it is stopped after the last
    cmd = [args.program, "--headless", "--autopilot", "--autopilot-lapses", str(args.lapses),
           "--seconds", str(seconds), "--data-dir", data]
    err_path = os.path.join(args.out, "stderr.txt")
    began = time.monotonic()
    rows = []
    with open(err_path, "w") as err:
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=err, text=True)
        for line in proc.stdout:
            if not line.startswith("attempt "):
                continue
            fields = dict(re.findall(r"(\w+)=(\S+)", line))
            if fields.get("outcome") == "running":
                continue  # the attempt cut short by the end of the run
            rows.append((len(rows) + 1, fields.get("level"), fields.get("outcome"),
                         status_kb(proc.pid, "VmRSS"), status_kb(proc.pid, "VmHWM"),
                         round(time.monotonic() - began, 1)))
            if len(rows) % 50 == 0:
                print(f"attempt {len(rows)}: rss {rows[-1][3]} KB", flush=True)
            if len(rows) == args.attempts:
                proc.send_signal(signal.SIGTERM)  # it ends as the app quits (the leak check runs)
        code = proc.wait()

    with open(os.path.join(args.out, "rss.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["attempt", "level", "outcome", "rss_kb", "peak_kb", "wall_s"])
        w.writerows(rows)

    problems = []
    if code != 0:
        problems.append(f"the program exited {code}")
    with open(err_path) as f:
        reports = [l.rstrip() for l in f if any(m in l for m in SANITIZER_MARKS)]
    if reports:
        problems.append(f"{len(reports)} sanitizer lines, first: {reports[0]}")
    if len(rows) < args.attempts:
        problems.append(f"only {len(rows)} attempts ended")
    failed = sum(1 for r in rows if r[2] == "failed")
    print(f"{len(rows)} attempts ({failed} failed, {len(rows) - failed} completed), "
          f"levels {min((int(r[1]) for r in rows), default=0)}-{max((int(r[1]) for r in rows), default=0)}, "
          f"{rows[-1][5] if rows else 0} s of wall time")
    for r in rows:
        if r[0] == 1 or r[0] % 100 == 0:
            print(f"  attempt {r[0]:5d}  rss {r[3] / 1024:8.1f} MB  peak {r[4] / 1024:8.1f} MB")
    if len(rows) >= 100:
        base, last = rows[99][3], rows[-1][3]
        growth = 100.0 * (last - base) / base if base else 0.0
        print(f"growth from attempt 100 to {rows[-1][0]}: {growth:+.2f} %")
        if growth > args.max_growth:
            problems.append(f"resident memory grew {growth:.2f} % (over {args.max_growth} %)")
    for p in problems:
        print("soak: " + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
