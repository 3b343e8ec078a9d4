#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for SECONDS each, starting from its
# seed corpus (tests/fuzz/corpus/NAME, which also keeps the inputs that once
# found a fault). New inputs go to a scratch directory, not into the tree.
#   tests/fuzz/run.sh [BUILD_DIR [SECONDS [TARGET...]]]
# Exits 1, naming the target and keeping its crash input, when any fails.
set -uo pipefail
build=${1:-build-fuzz}
seconds=${2:-5}
shift $(( $# > 2 ? 2 : $# ))
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$build"/fuzz/*_fuzz; do targets+=("$(basename "$bin" _fuzz)"); done
fi
if [ ! -x "$build/fuzz/${targets[0]}_fuzz" ]; then
  echo "fuzz: no fuzz targets in $build/fuzz (build with -DVD_FUZZ=ON and clang++)" >&2
  exit 1
fi
failed=0
passed=0
broken=0
for name in "${targets[@]}"; do
  work=$(mktemp -d "${TMPDIR:-/tmp}/vdfuzz-$name-XXXXXX")
  mkdir -p "$work/new"
  printf 'fuzz: %-14s %ss ... ' "$name" "$seconds"
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=65536 -artifact_prefix="$work/" "$work/new" "$here/corpus/$name" >"$work/log" 2>&1; then
    echo ok
    passed=$((passed + 1))
    rm -rf "$work"
  else
    echo "FAILED"
    tail -n 40 "$work/log"
    echo "fuzz: $name failed; its log and crash input are in $work" >&2
    failed=1
    broken=$((broken + 1))
  fi
done
echo "fuzz: $passed passed, $broken failed"
exit $failed
