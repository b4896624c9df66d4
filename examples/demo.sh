#!/usr/bin/env bash
# Runs the demo report on the bundled SQLite data.
set -euo pipefail
BUILD=${1:?build folder}
echo "Built the run-time library and tools in $BUILD."
echo "The demo will build examples/demo.sqlite and run examples/orders.kfm into"
echo "orders.pdf with 'ivo run' once the report engine and the CLI have landed."
