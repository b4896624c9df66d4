#!/usr/bin/env bash
# Runs the demo report on the bundled SQLite data.
set -euo pipefail
BUILD=${1:?build folder}
DB="$BUILD/demo.sqlite"
"$BUILD/apps/ivo-demo-db" "$DB"
echo "Built the run-time library and tools in $BUILD."
echo "The demo will run examples/orders.kfm on $DB into orders.pdf"
echo "with 'ivo run' once the report engine and the CLI have landed."
