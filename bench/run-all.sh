#!/usr/bin/env bash
# Runs every benchmark built under bench/, then the orders workload report.
#   run-all.sh BUILD [report options: --quick, --runs N, --data DIR]
# A benchmark out of its bounds does not stop the others; the exit status
# tells at the end.
set -euo pipefail
BUILD=${1:?build folder}
shift
found=0
failed=()
for b in "$BUILD"/bench/ivo_bench_*; do
  [ -x "$b" ] || continue
  case "$(basename "$b")" in
    # Tools of the orders report below, driven by it with arguments.
    ivo_bench_orders | ivo_bench_make_* | ivo_bench_pdf_writers) continue ;;
  esac
  found=1
  echo "== $(basename "$b")"
  "$b" || failed+=("$(basename "$b")")
done
[ $found -eq 1 ] || echo "No benchmarks are built yet."
echo "== orders workload"
"$(dirname "$0")/report.sh" "$BUILD" "$@" || failed+=("orders workload report")
if [ ${#failed[@]} -gt 0 ]; then
  echo "Out of bounds or failed: ${failed[*]}" >&2
  exit 1
fi
