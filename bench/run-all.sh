#!/usr/bin/env bash
# Runs every benchmark built under bench/.
set -euo pipefail
BUILD=${1:?build folder}
found=0
for b in "$BUILD"/bench/ivo_bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b"
done
[ $found -eq 1 ] || echo "No benchmarks are built yet."
