#!/usr/bin/env python3
"""Compares two folders of benchmark results measured in the same run, this tree's and another
commit's: for every benchmark both have, this tree's best time over the other's.

Usage: bench/compare.py HERE_FOLDER OTHER_FOLDER [LIMIT] (default 1.05: a benchmark more than
5 % slower is marked).
"""
import sys

from report import load


def main():
    here, other = load(sys.argv[1]), load(sys.argv[2])
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else 1.05
    rows = []
    for name, bench in here.items():
        if name in other and other[name]["real_time"] > 0:
            rows.append((bench["real_time"] / other[name]["real_time"], name,
                         bench["real_time"], other[name]["real_time"], bench["time_unit"]))
    print(f"{'here / other, best wall clock':<64} ratio   here  other")
    for ratio, name, mine, theirs, unit in sorted(rows, reverse=True):
        mark = "  slower" if ratio > limit else ""
        print(f"  {name:<62} {ratio:5.3f} {mine:8.2f} {theirs:8.2f} {unit}{mark}")
    slower = sum(1 for row in rows if row[0] > limit)
    print(f"{len(rows)} benchmarks, {slower} more than {round((limit - 1) * 100)} % slower here")


if __name__ == "__main__":
    main()
