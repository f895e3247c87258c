#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, in parallel, seeded from the
# files its .seeds list names; fails on any crash, leak or sanitizer report.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
# The same system-library leaks the tests accept (assimp's own on bad files).
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
shopt -s nullglob
pids=()
names=()
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
for bin in "$build"/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  corpus="$logs/$name.corpus"
  mkdir -p "$corpus"
  if [ -f "$root/fuzz/$name.seeds" ]; then
    while read -r pattern; do
      [ -z "$pattern" ] && continue
      for f in $root/$pattern; do cp "$f" "$corpus/" 2>/dev/null || true; done
    done < "$root/fuzz/$name.seeds"
  fi
  (cd "$logs" && "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 "$corpus" >"$logs/$name.log" 2>&1) &
  pids+=($!)
  names+=("$name")
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: passed"
  else
    echo "fuzz ${names[$i]}: FAILED"
    tail -n 60 "$logs/${names[$i]}.log"
    status=1
  fi
done
echo "fuzzing: ${#pids[@]} targets"
exit $status
