#!/usr/bin/python3
"""Slip Away: the difficulty curve, as the human pilot meets it.

Plays every chosen level with the human pilot (`--pilot human`) over many seeds, each run a
program of its own in a fresh data folder, several at once; then prints a table (the level,
how often it is won, the median time of a win, where the lost runs end) and writes it with the
chart of the curve into the output folder:

    difficulty.md     the table and the curve's targets, met or not
    difficulty.json   every run: level, seed, outcome, game time, distance
    difficulty.png    win rate per level over the targets drawn faintly, and the median time

    tools/difficulty.py                      # levels 1-20, 40 seeds, into docs/difficulty
    tools/difficulty.py --levels 3-7,12 --seeds 20 --out /tmp/curve
    tools/difficulty.py --check              # exit 1 when the curve misses a target

Needs Python 3 and matplotlib for the chart: Debian's python3-matplotlib, for the system's
/usr/bin/python3 (the line at the top).
"""

import argparse
import concurrent.futures
import json
import os
import statistics
import subprocess
import sys
import tempfile
from collections import Counter
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SECONDS = 90   # longer than any level takes, with room to spare
BIN = 10       # [wu] the width of a bin of distances where runs are lost
BAND = 5       # levels in a band of the curve


def parse_levels(text):
    """'1-20' or '1,3,5-7' into a sorted list of level numbers."""
    levels = set()
    for part in text.split(","):
        part = part.strip()
        if not part:
            continue
        try:
            if "-" in part:
                lo, hi = (int(x) for x in part.split("-", 1))
                if lo > hi:
                    raise ValueError
                levels.update(range(lo, hi + 1))
            else:
                levels.add(int(part))
        except ValueError:
            raise argparse.ArgumentTypeError(f"not a level or a range of levels: {part!r}")
    if not levels or min(levels) < 1:
        raise argparse.ArgumentTypeError(f"levels are numbered from 1: {text!r}")
    return sorted(levels)


def positive(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text!r}")
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1: {text!r}")
    return value


def summary(line):
    """The fields of an `attempt key=value ...` line."""
    return dict(field.split("=", 1) for field in line.split()[1:] if "=" in field)


def play(program, level, seed):
    """One run of the human pilot: its first attempt's outcome, game time and distance."""
    with tempfile.TemporaryDirectory(prefix="slipaway-difficulty-") as data:
        args = [program, "--headless", "--pilot", "human", "--level", str(level), "--seed", str(seed),
                "--seconds", str(SECONDS), "--data-dir", data]
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    first = next((l for l in done.stdout.splitlines() if l.startswith("attempt ")), None)
    if done.returncode != 0 or first is None:
        problem = (done.stderr.strip().splitlines() or ["no attempt line"])[-1]
        return {"level": level, "seed": seed, "outcome": "error", "error": problem, "code": done.returncode}
    fields = summary(first)
    return {"level": level, "seed": seed, "outcome": fields.get("outcome", "?"),
            "game_time": float(fields.get("game_time", "nan")), "distance": float(fields.get("distance", "nan"))}


def level_row(level, runs):
    won = [r for r in runs if r["outcome"] == "completed"]
    lost = [r for r in runs if r["outcome"] == "failed"]
    unfinished = [r for r in runs if r["outcome"] == "running"]
    errors = [r for r in runs if r["outcome"] not in ("completed", "failed", "running")]
    bins = Counter(int(r["distance"] // BIN) * BIN for r in lost)
    return {
        "level": level,
        "runs": len(runs),
        "won": len(won),
        "lost": len(lost),
        "unfinished": len(unfinished),
        "errors": len(errors),
        "win_rate": len(won) / len(runs) if runs else 0.0,
        "median_win_time": statistics.median(r["game_time"] for r in won) if won else None,
        "median_loss_distance": statistics.median(r["distance"] for r in lost) if lost else None,
        "loss_bins": bins.most_common(3),
        "course": max((r["distance"] for r in won), default=None),
    }


def targets(rows):
    """The curve's targets, each as (what, met)."""
    rate = {row["level"]: row["win_rate"] for row in rows}
    checks = []
    if 1 in rate:
        checks.append(("level 1 won at least 90 %", rate[1] >= 0.90))
    if 2 in rate:
        checks.append(("level 2 won at least 80 %", rate[2] >= 0.80))
    if 20 in rate:
        checks.append(("level 20 won between 25 % and 55 %", 0.25 <= rate[20] <= 0.55))
    extremes = [lvl for lvl in rate if lvl >= 3 and rate[lvl] in (0.0, 1.0)]
    if any(lvl >= 3 for lvl in rate):
        checks.append(("from level 3 no level at 0 % or 100 %" +
                       (f" (not: {', '.join(map(str, extremes))})" if extremes else ""), not extremes))
    bands = band_means(rows)
    for (a, mean_a), (b, mean_b) in zip(bands, bands[1:]):
        checks.append((f"levels {b}-{b + BAND - 1} ({mean_b:.0%}) below levels {a}-{a + BAND - 1} ({mean_a:.0%})",
                       mean_b < mean_a))
    return checks


def band_means(rows):
    """The mean win rate of each whole band of five levels (1-5, 6-10, ...) that was played."""
    rate = {row["level"]: row["win_rate"] for row in rows}
    bands = []
    for first in range(1, max(rate, default=0) + 1, BAND):
        members = [rate[lvl] for lvl in range(first, first + BAND) if lvl in rate]
        if len(members) == BAND:
            bands.append((first, sum(members) / BAND))
    return bands


def fmt(value, pattern):
    return "-" if value is None else pattern.format(value)


def table(rows, seeds):
    lines = [
        f"Human pilot, {seeds} seeds a level, {SECONDS} s each.",
        "",
        "| level | won | win rate | median win time (s) | lost | median loss distance (wu) "
        f"| most losses ({BIN} wu bins) | unfinished | errors |",
        "|---:|---:|---:|---:|---:|---:|---|---:|---:|",
    ]
    for row in rows:
        bins = ", ".join(f"{start}-{start + BIN}: {n}" for start, n in row["loss_bins"]) or "-"
        lines.append(f"| {row['level']} | {row['won']}/{row['runs']} | {row['win_rate']:.0%} "
                     f"| {fmt(row['median_win_time'], '{:.1f}')} | {row['lost']} "
                     f"| {fmt(row['median_loss_distance'], '{:.0f}')} | {bins} | {row['unfinished']} "
                     f"| {row['errors']} |")
    return lines


def chart(rows, path, seeds):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    levels = [row["level"] for row in rows]
    rates = [row["win_rate"] * 100 for row in rows]
    fig, ax = plt.subplots(figsize=(10, 5.5), dpi=110)
    # The targets, faint, over the levels played: levels 1 and 2 above their floors, level 20 in
    # its window (every level from 3 short of 0 % and 100 %: the grey lines).
    shade = dict(facecolor="tab:green", alpha=0.15, edgecolor="tab:green", linestyle="--", zorder=3)
    labelled = False
    for level, lo, hi in ((1, 90, 100), (2, 80, 100), (20, 25, 55)):
        if level in levels:
            ax.fill_between([level - 0.45, level + 0.45], lo, hi, **shade, label=None if labelled else "targets")
            labelled = True
    for y in (0, 100):
        ax.axhline(y, color="grey", alpha=0.25, linewidth=0.8)
    bars = ax.bar(levels, rates, color="tab:blue", alpha=0.8, label="win rate")
    for bar, row in zip(bars, rows):
        ax.text(bar.get_x() + bar.get_width() / 2, bar.get_height() + 1, f"{row['win_rate']:.0%}",
                ha="center", va="bottom", fontsize=7)
    for first, mean in band_means(rows):
        ax.plot([first - 0.4, first + BAND - 0.6], [mean * 100] * 2, color="tab:orange", linewidth=2,
                label="band mean" if first == 1 else None)
    ax.set_xlabel("level")
    ax.set_ylabel("won by the human pilot (%)")
    ax.set_ylim(0, 110)
    ax.set_xticks(levels)
    ax.set_title(f"Slip Away: difficulty curve (human pilot, {seeds} seeds a level)")
    times = [(row["level"], row["median_win_time"]) for row in rows if row["median_win_time"] is not None]
    if times:
        ax2 = ax.twinx()
        ax2.plot([t[0] for t in times], [t[1] for t in times], "o-", color="tab:red", markersize=3,
                 linewidth=1, alpha=0.7, label="median win time")
        ax2.set_ylabel("median win time (s)")
        ax2.set_ylim(0, max(t[1] for t in times) * 1.3)
        handles, labels = ax.get_legend_handles_labels()
        h2, l2 = ax2.get_legend_handles_labels()
        ax.legend(handles + h2, labels + l2, loc="upper right", fontsize=8)
    else:
        ax.legend(loc="upper right", fontsize=8)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Measure the levels' difficulty with the human pilot.")
    parser.add_argument("--program", default=str(ROOT / "build" / "release" / "app" / "slipaway"),
                        help="the game program (default: the release build)")
    parser.add_argument("--levels", type=parse_levels, default=parse_levels("1-20"),
                        help="levels to play, e.g. 1-20 or 1,4,6-9 (default 1-20)")
    parser.add_argument("--seeds", type=positive, default=40, help="seeds a level, 1..N (default 40)")
    parser.add_argument("--jobs", type=positive, default=os.cpu_count() or 1,
                        help="runs at once (default: the cores)")
    parser.add_argument("--out", default=str(ROOT / "docs" / "difficulty"),
                        help="folder for difficulty.md, .json and .png (default docs/difficulty)")
    parser.add_argument("--check", action="store_true", help="exit 1 when the curve misses a target")
    args = parser.parse_args(argv)

    program = Path(args.program)
    if not (program.is_file() and os.access(program, os.X_OK)):
        parser.error(f"--program: {program} is not a program (build it first)")
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)

    jobs = [(level, seed) for level in args.levels for seed in range(1, args.seeds + 1)]
    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(play, str(program), level, seed) for level, seed in jobs]
        for i, future in enumerate(concurrent.futures.as_completed(futures), 1):
            results.append(future.result())
            if sys.stderr.isatty():
                print(f"\r{i}/{len(jobs)} runs", end="", file=sys.stderr, flush=True)
    if sys.stderr.isatty():
        print(file=sys.stderr)
    results.sort(key=lambda r: (r["level"], r["seed"]))

    rows = [level_row(level, [r for r in results if r["level"] == level]) for level in args.levels]
    lines = table(rows, args.seeds)
    checks = targets(rows)
    if checks:
        lines += ["", "Targets:", ""] + [f"- [{'x' if met else ' '}] {what}" for what, met in checks]
    errors = [r for r in results if r["outcome"] == "error"]
    for r in errors[:5]:
        lines.append(f"\nlevel {r['level']} seed {r['seed']}: exit {r['code']}: {r['error']}")
    text = "\n".join(lines) + "\n"
    print(text, end="")
    (out / "difficulty.md").write_text("# Difficulty curve\n\n" + text)
    (out / "difficulty.json").write_text(json.dumps({"seconds": SECONDS, "seeds": args.seeds, "runs": results},
                                                    indent=1) + "\n")
    try:
        chart(rows, out / "difficulty.png", args.seeds)
    except ImportError:
        print("difficulty.py: no chart: matplotlib is missing (Debian: python3-matplotlib)", file=sys.stderr)
        return 1
    print(f"written: {out / 'difficulty.md'}, {out / 'difficulty.png'}, {out / 'difficulty.json'}")
    if errors:
        return 1
    if args.check and not all(met for _, met in checks):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
