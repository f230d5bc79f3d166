#!/usr/bin/env bash
# Installs what is missing, builds the plain and the sanitizer build, and runs
# every test of both on a virtual display, and the unit and application tests
# under ThreadSanitizer; then the same for the Windows build under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

bash "$root/tools/install-deps.sh"
bash "$root/scripts/build.sh" plain
bash "$root/scripts/build.sh" sanitize
bash "$root/scripts/build.sh" tsan

# intercept_tls_get_addr=0: the runtime of GCC 12 takes a dynamic TLS block that malloc happens
# to place 16 bytes past a page boundary for the header glibc had before 2.25, and reads the
# two words before it as an address and a length; the leak check at exit then dies reading
# them ("Tracer caught signal 11: addr=0x1010"), as a test now and then did beside another.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export TSAN_OPTIONS="suppressions=$root/tests/sanitizers/tsan.supp:second_deadlock_stack=1:${TSAN_OPTIONS:-}"
# Mesa's shader-cache thread ends inside exit(), while the leak checker stops
# every thread to scan them; a thread caught half-gone crashes the checker.
export MESA_SHADER_CACHE_DISABLE=true

run_suite() {
  local dir="$1"
  echo "== tests in ${dir#$root/}"
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
}

bash "$root/tools/with-display.sh" bash -c "
  set -e
  $(declare -f run_suite)
  root='$root'
  run_suite '$root/build'
  run_suite '$root/build-sanitize'
  run_suite '$root/build-tsan'
"

# The Windows build: cross-built programs, their tests under Wine on a display of their own.
bash "$root/scripts/build.sh" windows
bash "$root/tools/with-display.sh" bash -c "
  echo '== tests in build-windows (under Wine)'
  status=0
  # The Wine prefix is made on first use (about 20 s); before the tests, not within one.
  bash '$root/tools/wine-run.sh' cmd /c exit
  bash '$root/tools/wine-run.sh' --serve
  ctest --test-dir '$root/build-windows' --output-on-failure -j $(nproc) || status=\$?
  bash '$root/tools/wine-run.sh' --stop
  exit \$status
"

# Reliability: a soak of the real program on both paths (SOAK_DROPS drops each,
# default 300), then every fuzz target for a bounded time (FUZZ_SECONDS each,
# default 45 here, as the run has twelve of them; tools/fuzz.sh alone takes 60); any crash,
# hang, leak or sanitizer report fails the command.
reliability="$root/build/reliability-summary.txt"
: >"$reliability"
for path in glsl cpu; do
  SOAK_SUMMARY="$reliability" bash "$root/tools/with-display.sh" bash "$root/tests/soak/soak.sh" \
    "$root/build/src/glowview" "$root/build/tests/xdnd_drop" "$root/build/tests/glow_check" "$path"
done
FUZZ_SECONDS="${FUZZ_SECONDS:-45}" bash "$root/tools/fuzz.sh"
cat "$root/build-fuzz/fuzz-summary.txt" >>"$reliability"
echo "== reliability summary"
cat "$reliability"
echo "crashes 0, hangs 0, leaks 0: each would have failed the run above"
