#!/usr/bin/env bash
# Builds the benchmarks in Release (build-release/) and runs them all, the GL ones on a
# private virtual display on both paths, then prints each goal as a ratio measured in
# the same run. Usage: tools/bench.sh [REPETITIONS] (default 3; the best of them counts).
# tools/bench-compare.sh runs it on the programs of another build (GLOWVIEW_BENCH_PROGRAMS: a
# Release build folder already made), into another folder (GLOWVIEW_BENCH_OUT), adding to what
# is there under a round's name (GLOWVIEW_BENCH_ROUND), without the report.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
repetitions="${1:-3}"
dir="${GLOWVIEW_BENCH_PROGRAMS:-$root/build-release}"
out="${GLOWVIEW_BENCH_OUT:-$dir/bench-results}"
round="${GLOWVIEW_BENCH_ROUND:-}"

if [ -z "${GLOWVIEW_BENCH_PROGRAMS:-}" ]; then
  bash "$root/tools/install-deps.sh"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DGLOWVIEW_TESTS=OFF >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target app_bench gl_bench foundation_bench start_bench animation_bench
fi
mkdir -p "$out"
[ -n "$round" ] || rm -f "$out"/*.json

run() {
  local name="$1"
  shift
  echo "== $name"
  "$@" --benchmark_repetitions="$repetitions" --benchmark_out="$out/$name${round:+.$round}.json" \
    --benchmark_out_format=json >/dev/null
}

# The 2-thread figure is wall-clock time on a shared machine: the pass gets more tries.
repetitions_before="$repetitions"
repetitions=$(( repetitions < 5 ? 5 : repetitions ))
run glow "$dir/bench/app_bench"
run webp "$dir/bench/foundation_bench" --benchmark_filter='Webp'
# A 50 MP progressive JPEG: its first sight and the whole picture.
run progressive "$dir/bench/foundation_bench" --benchmark_filter='Progressive'
run heif "$dir/bench/foundation_bench" --benchmark_filter='Heif'
# A 12 MP JPEG tagged with Adobe RGB against the same file without its profile.
run colour "$dir/bench/foundation_bench" --benchmark_filter='ReadColourJpeg|FindNoProfile'
repetitions="$repetitions_before"
# Loading a photo tagged to be turned against the same photo upright, taken in turns.
run orient "$dir/bench/foundation_bench" --benchmark_filter='LoadJpeg' \
  --benchmark_enable_random_interleaving=true
for path in glsl fixed; do
  override=()
  [ "$path" = fixed ] && override=(env MESA_GL_VERSION_OVERRIDE=1.5)
  run "gl-$path" "${override[@]}" bash "$root/tools/with-display.sh" \
    "$dir/bench/gl_bench" --benchmark_filter='Frame|Load|Bare'
  # Memory in a process of its own, one measurement (it drops the photo ten times).
  run "memory-$path" "${override[@]}" bash "$root/tools/with-display.sh" \
    "$dir/bench/gl_bench" --benchmark_filter='Memory'
done
# Animations on both paths: each frame's time on the screen, a frame's cost, the first frame;
# the memory over many loops in a process of its own.
for path in glsl fixed; do
  override=()
  [ "$path" = fixed ] && override=(env MESA_GL_VERSION_OVERRIDE=1.5)
  run "animation-$path" "${override[@]}" bash "$root/tools/with-display.sh" \
    "$dir/bench/animation_bench" --benchmark_filter='Timing|Frame'
  run "animation-memory-$path" "${override[@]}" bash "$root/tools/with-display.sh" \
    "$dir/bench/animation_bench" --benchmark_filter='Memory/.*/gif'
done
# The way to the first picture; the first drop on two screen sizes.
for screen in 1920x1080 4096x3072; do
  GLOWVIEW_SCREEN="$screen" run "start-$screen" bash "$root/tools/with-display.sh" \
    "$dir/bench/start_bench"
done
[ -n "$round" ] || python3 "$root/bench/report.py" "$out"
