#!/usr/bin/env bash
# Runs every benchmark built under bench/, then the orders workload report.
#   run-all.sh BUILD [report options: --quick, --runs N, --data DIR]
set -euo pipefail
BUILD=${1:?build folder}
shift
found=0
for b in "$BUILD"/bench/ivo_bench_*; do
  [ -x "$b" ] || continue
  case "$(basename "$b")" in
    # Tools of the orders report below, driven by it with arguments.
    ivo_bench_orders | ivo_bench_make_* | ivo_bench_pdf_writers) continue ;;
  esac
  found=1
  echo "== $(basename "$b")"
  "$b"
done
[ $found -eq 1 ] || echo "No benchmarks are built yet."
echo "== orders workload"
exec "$(dirname "$0")/report.sh" "$BUILD" "$@"
