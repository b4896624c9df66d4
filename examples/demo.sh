#!/usr/bin/env bash
# Runs the demo reports on the bundled SQLite data: builds the demo database
# beside the forms (examples/demo.sqlite, where the forms find it) when it is
# missing or older than its builder (a database from an earlier builder may
# lack columns the forms now read), then runs every form of examples/ into
# out/ as a page file, as a PDF and as an RTF document.
set -euo pipefail
BUILD=${1:?build folder}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DB="$ROOT/examples/demo.sqlite"
OUT="$ROOT/out"
IVO="$BUILD/apps/ivo"
BUILDER="$BUILD/apps/ivo-demo-db"

if [ ! -f "$DB" ] || [ "$BUILDER" -nt "$DB" ]; then
  "$BUILDER" "$DB"
fi
mkdir -p "$OUT"
for form in "$ROOT"/examples/*.kfm; do
  name=$(basename "$form" .kfm)
  "$IVO" run "$form" -o "$OUT/$name.ivo"
  "$IVO" export "$OUT/$name.ivo" -o "$OUT/$name.pdf"
  "$IVO" run "$form" -o "$OUT/$name.rtf"
  pages=$("$IVO" info "$OUT/$name.ivo" | awk '$1 == "Pages" {print $2}')
  echo "$name: ${pages:-?} pages in $OUT/$name.ivo and $OUT/$name.pdf; document $OUT/$name.rtf"
done
