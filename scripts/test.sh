#!/usr/bin/env bash
# Builds everything and runs every test: the Release build, the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, and bounded fuzzing.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$root/scripts/setup.sh"
ensure_display
ensure_audio
export LIBGL_ALWAYS_SOFTWARE=1
# The sanitizers' runtime (clang 14) guesses the bounds of a thread's
# dynamic TLS block from the 16 bytes before it whenever the block starts 16
# bytes past a page boundary; an ordinary heap block there (LLVM's, under
# Mesa) gives it bounds from garbage and its leak check dies at exit. Without
# that tracking the blocks are still scanned, as heap reachable from the
# thread's vector of them.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "== Release build and tests"
configure_and_build build -DCMAKE_BUILD_TYPE=Release -DIRONVALE_WERROR=ON
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" --timeout 300

echo "== Sanitizer build and tests"
configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DIRONVALE_WERROR=ON -DIRONVALE_SANITIZE=ON -DIRONVALE_FUZZ=ON
ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" --timeout 600

echo "== Fuzzing"
bash "$root/scripts/fuzz.sh" "$root/build-asan" "${FUZZ_SECONDS:-30}"
