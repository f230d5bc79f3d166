#!/usr/bin/env bash
# Measures this tree's benchmarks beside another commit's in the same run: the commit is
# checked out and built in Release under build-compare/, then both trees' benchmark programs
# run in turns, ROUNDS times (default 2), through tools/bench.sh. Prints each tree's goals
# and, for every benchmark, this tree's best time over the other's.
# Usage: tools/bench-compare.sh REV [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 REV [ROUNDS]" >&2; exit 2; }
rev="$(git -C "$root" rev-parse --short "$1")"
rounds="${2:-2}"
work="$root/build-compare"
other="$work/$rev"
targets=(--target app_bench gl_bench foundation_bench start_bench)

bash "$root/tools/install-deps.sh"
mkdir -p "$work"
if [ ! -d "$other/src" ]; then
  git -C "$root" worktree add --detach "$other/src" "$rev" >/dev/null
fi
build() {  # source folder, build folder
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DGLOWVIEW_TESTS=OFF \
    -DGLOWVIEW_TESTDATA_DIR="$root/../shared/testdata" >/dev/null
  cmake --build "$2" -j "$(nproc)" "${targets[@]}" >/dev/null
}
build "$root" "$root/build-release"
build "$other/src" "$other/build"

rm -rf "$work/results-here" "$work/results-$rev"
for round in $(seq 1 "$rounds"); do
  # Which tree goes first changes every round, so that a machine growing busier or quieter
  # over the run weighs on both alike.
  order=(here "$rev")
  [ $((round % 2)) -eq 0 ] && order=("$rev" here)
  for side in "${order[@]}"; do
    programs="$root/build-release"
    [ "$side" = here ] || programs="$other/build"
    echo "== round $round: $side"
    GLOWVIEW_BENCH_PROGRAMS="$programs" GLOWVIEW_BENCH_OUT="$work/results-$side" \
      GLOWVIEW_BENCH_ROUND="$round" bash "$root/tools/bench.sh" 3
  done
done

for side in here "$rev"; do
  echo "== goals, $side (best of $rounds rounds)"
  python3 "$root/bench/report.py" "$work/results-$side"
done
python3 "$root/bench/compare.py" "$work/results-here" "$work/results-$rev"
