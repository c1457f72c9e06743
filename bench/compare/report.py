#!/usr/bin/env python3
"""Helpers of bench/compare/run.

    report.py pick FILE BENCHMARK FIELD...   values of a Google Benchmark JSON
                                             report (a run or aggregate name),
                                             one line, tab-separated
    report.py json FIELD...                  fields of one JSON object on stdin
    report.py print RESULTS                  the tables and the budgets

RESULTS holds tab-separated lines:
    S  comparison  row  unit  value            one sample (one run)
    R  comparison  row  reference-row          ratio column: median(row) / median(reference)
    N  comparison  text                        a note under the table
    B  text  comparison  row  op  threshold [reference-row]
                                               a budget on median(row), or on
                                               median(row) / median(reference)
"""
import json
import statistics
import sys


def pick(path, name, fields):
    with open(path) as f:
        report = json.load(f)
    for entry in report["benchmarks"]:
        if entry["name"] == name:
            if entry.get("error_occurred"):
                sys.exit(f"{name}: {entry.get('error_message')}")
            print("\t".join(str(entry[field]) for field in fields))
            return
    sys.exit(f"{name}: not in {path}")


def number(value):
    if value >= 1e4:
        return f"{value:,.0f}"
    if value >= 100:
        return f"{value:.0f}"
    if value >= 10:
        return f"{value:.1f}"
    return f"{value:.3g}" if value < 1 else f"{value:.2f}"


def print_report(path):
    order, rows, ratios, notes, budgets = [], {}, {}, {}, []
    with open(path) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            kind = parts[0]
            if kind == "S":
                _, comparison, row, unit, value = parts
                if comparison not in rows:
                    order.append(comparison)
                    rows[comparison] = {}
                rows[comparison].setdefault(row, (unit, []))[1].append(float(value))
            elif kind == "R":
                ratios[(parts[1], parts[2])] = parts[3]
            elif kind == "N":
                notes.setdefault(parts[1], []).append(parts[2])
            elif kind == "B":
                budgets.append(parts[1:])

    def median(comparison, row):
        samples = rows.get(comparison, {}).get(row)
        return statistics.median(samples[1]) if samples else None

    for comparison in order:
        table = rows[comparison]
        width = max(len(r) for r in table) + 2
        runs = max(len(v[1]) for v in table.values())
        print(f"\n== {comparison} ({runs} runs after a warm-up run)")
        print(f"{'':{width}}{'median':>12}{'min':>12}{'max':>12}  {'unit':<14}ratio")
        for row, (unit, samples) in table.items():
            ratio = ""
            reference = ratios.get((comparison, row))
            if reference and median(comparison, reference):
                ratio = f"{median(comparison, row) / median(comparison, reference):.2f}x {reference}"
            print(f"{row:<{width}}{number(statistics.median(samples)):>12}{number(min(samples)):>12}"
                  f"{number(max(samples)):>12}  {unit:<14}{ratio}")
        for note in notes.get(comparison, []):
            print("  " + note)

    if budgets:
        print("\n== budgets")
    ops = {">=": lambda a, b: a >= b, "<=": lambda a, b: a <= b, "<": lambda a, b: a < b, ">": lambda a, b: a > b}
    for budget in budgets:
        text, comparison, row, op, threshold = budget[:5]
        reference = budget[5] if len(budget) > 5 else None
        value = median(comparison, row)
        if value is not None and reference:
            base = median(comparison, reference)
            value = value / base if base else None
        if value is None:
            print(f"  n/a   {text}: not measured")
            continue
        verdict = "PASS" if ops[op](value, float(threshold)) else "FAIL"
        unit = rows[comparison][row][0]
        figure = f"{value:.2f}x" if reference else f"{number(value)} {unit}"
        print(f"  {verdict}  {text}: {figure} (needs {op} {threshold})")


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "pick":
        pick(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif len(sys.argv) >= 3 and sys.argv[1] == "json":
        data = json.loads(sys.stdin.read().strip().splitlines()[-1])
        print("\t".join(str(data[field]) for field in sys.argv[2:]))
    elif len(sys.argv) == 3 and sys.argv[1] == "print":
        print_report(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
