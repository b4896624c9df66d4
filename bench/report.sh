#!/usr/bin/env bash
# The orders workload: generation into a page file and into PDF, export,
# playback and memory, against the lower bound of reading the same query.
# Prints one table of medians over several runs with their minimum and
# maximum, then the targets.
#
#   bench/report.sh BUILD [--quick] [--runs N] [--data DIR]
#
#   --quick     N = 10,000 only (a minute or two)
#   --runs N    runs per figure (default 5)
#   --data DIR  where the databases and outputs go (default BUILD/bench-data)
#
# Measures 1-3 use the ivo tool (BUILD/apps/ivo/ivo, or $IVO) for each of
# its run and export commands that exists, otherwise ivo_bench_orders, which
# takes the same arguments.
set -euo pipefail

BUILD=${1:?build folder}
shift
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QUICK=0
RUNS=5
DATA="$BUILD/bench-data"
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) QUICK=1 ;;
    --runs) RUNS=${2:?--runs needs a number}; shift ;;
    --data) DATA=${2:?--data needs a folder}; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

if [ $QUICK -eq 1 ]; then
  SIZES=(10000)
else
  SIZES=(10000 100000 1000000)
fi
# Export figures come from the page files of these sizes: pages per second
# do not depend on the size, and a million-row PNG export would take hours.
PDF_EXPORT_SIZES=(10000 100000)
PNG_EXPORT_SIZES=(10000)
PLAY_SIZE=10000
# The same report written with ReportLab's canvas (bench/reportlab_orders.py),
# beside ours in the same run; a million rows would take it minutes a run.
REPORTLAB_SIZES=(10000 100000)
REPORTLAB_PYTHON=${REPORTLAB_PYTHON:-/usr/bin/python3}
REPORTLAB_SCRIPT="$ROOT/bench/reportlab_orders.py"
HAS_REPORTLAB=0
"$REPORTLAB_PYTHON" -c "import reportlab" 2>/dev/null && HAS_REPORTLAB=1

FORM="$ROOT/bench/orders.kfm"
# The same report with its query read forward only: what a buffered data set
# costs in memory and time.
FORM_FORWARD="$DATA/orders-forward.kfm"
BENCH="$BUILD/bench/ivo_bench_orders"
MAKE_DB="$BUILD/bench/ivo_bench_make_orders_db"
for tool in "$BENCH" "$MAKE_DB"; do
  [ -x "$tool" ] || { echo "missing $tool: build first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (package time)" >&2; exit 1; }
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

# The ivo tool is used for each of its commands that answers --help.
IVO=${IVO:-$BUILD/apps/ivo}
[ -d "$IVO" ] && IVO="$IVO/ivo"
ivo_has() { [ -x "$IVO" ] && [ -f "$IVO" ] && "$IVO" "$1" --help >/dev/null 2>&1; }
RUN_TOOL="$BENCH"
EXPORT_TOOL="$BENCH"
ivo_has run && RUN_TOOL="$IVO"
ivo_has export && EXPORT_TOOL="$IVO"
TOOL_NOTE="measures 1-2 (run) use $RUN_TOOL, measure 3 (export) uses $EXPORT_TOOL"
if [ "$RUN_TOOL" = "$BENCH" ] || [ "$EXPORT_TOOL" = "$BENCH" ]; then
  TOOL_NOTE="$TOOL_NOTE; ivo_bench_orders stands in where $IVO lacks the command (same arguments, same library)"
fi

mkdir -p "$DATA"
sed "s/^    DatabaseName = 'orders.sqlite'\$/&\n    UniDirectional = True/" "$FORM" >"$FORM_FORWARD"
grep -q "UniDirectional = True" "$FORM_FORWARD" || { echo "cannot make $FORM_FORWARD" >&2; exit 1; }
RESULTS="$DATA/results.txt"
: >"$RESULTS"

# --- Running and recording ---

# timed KEY COMMAND...: runs the command once and appends
# "KEY wall_s rss_kb cpu_s" to the results (cpu: user + system); the
# command's own output goes to $DATA/last.out. A failing command stops the
# report.
timed() {
  local key=$1; shift
  local start end
  start=$(date +%s.%N)
  if ! /usr/bin/time -f "%M %U %S" -o "$DATA/time.out" "$@" >"$DATA/last.out" 2>&1; then
    echo "failed: $*" >&2
    cat "$DATA/last.out" >&2
    exit 1
  fi
  end=$(date +%s.%N)
  read -r rss user sys <"$DATA/time.out"
  echo "$key $(calc "$end - $start") $rss $(calc "$user + $sys")" >>"$RESULTS"
}

# value KEY FIELD: a "key=value" figure from the last command's output.
value() {
  grep -o "$1=[^ ]*" "$DATA/last.out" | tail -n 1 | cut -d= -f2
}

# stats KEY COLUMN [SCALE]: "median min max" of one column of the runs
# recorded under KEY, each multiplied by SCALE; SCALE "inv:X" gives X/value.
stats() {
  local key=$1 col=$2 scale=${3:-1}
  awk -v key="$key" -v col="$col" -v scale="$scale" '
    $1 == key {
      if (scale ~ /^inv:/) print substr(scale, 5) / $col
      else print $col * scale
    }' "$RESULTS" | sort -g | awk '
    { v[++n] = $1 }
    END {
      if (n == 0) { print "- - -"; exit }
      med = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      print med, v[1], v[n]
    }'
}

# calc EXPRESSION: the value of an awk expression.
calc() { awk "BEGIN { print $* }"; }

# marginal_cost N: microseconds per record of the run into a page file
# beyond what the 50-row command costs (process start, loading the form,
# opening the database), which the fixed-cost target measures on its own.
marginal_cost() {
  calc "($(stats "ivo-$1" 2 | cut -d' ' -f1) - $(stats ivo-50 2 | cut -d' ' -f1)) / ($1 - 50) * 1000000"
}

database() {
  local n=$1 db="$DATA/orders-$1.sqlite"
  if [ ! -f "$db" ] || [ "$(sqlite_rows "$db")" != "$n" ]; then
    "$MAKE_DB" "$db" "$n" >&2
  fi
  echo "$db"
}

sqlite_rows() {
  if command -v sqlite3 >/dev/null; then
    sqlite3 "$1" "SELECT count(*) FROM orders" 2>/dev/null || echo 0
  else
    echo "unknown"
  fi
}

echo "orders workload: ${SIZES[*]} rows, $RUNS runs per figure" >&2
echo "$TOOL_NOTE" >&2

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)

# What a run costs before its first record: start-up, the form, the fonts.
db=$(database 50)
for ((r = 1; r <= RUNS; r++)); do
  timed "ivo-50" "$RUN_TOOL" run "$FORM" -o "$DATA/orders-50.ivo" --db "$db"
done

declare -A PAGES PDF_BYTES
for n in "${SIZES[@]}"; do
  db=$(database "$n")
  echo "N = $n" >&2
  for ((r = 1; r <= RUNS; r++)); do
    timed "scan-$n" "$BENCH" scan "$db"
    echo "scan-ms-$n $(value total_ms)" >>"$RESULTS"
    timed "ivo-$n" "$RUN_TOOL" run "$FORM" -o "$DATA/orders-$n.ivo" --db "$db"
    timed "pdf-$n" "$RUN_TOOL" run "$FORM" -o "$DATA/orders-$n.pdf" --db "$db"
    timed "forward-$n" "$RUN_TOOL" run "$FORM_FORWARD" -o "$DATA/forward-$n.ivo" --db "$db"
    if [ $HAS_REPORTLAB -eq 1 ] && [[ " ${REPORTLAB_SIZES[*]} " == *" $n "* ]]; then
      timed "reportlab-$n" "$REPORTLAB_PYTHON" "$REPORTLAB_SCRIPT" "$db" "$DATA/reportlab-$n.pdf"
    fi
  done
  rm -f "$DATA/forward-$n.ivo" "$DATA/reportlab-$n.pdf"
  PAGES[$n]=$("$BENCH" pages "$DATA/orders-$n.ivo" | grep -o 'pages=[0-9]*' | cut -d= -f2)
  PDF_BYTES[$n]=$(stat -c %s "$DATA/orders-$n.pdf")
  rm -f "$DATA/orders-$n.pdf"
done

for n in "${PDF_EXPORT_SIZES[@]}"; do
  [ -f "$DATA/orders-$n.ivo" ] || continue
  for ((r = 1; r <= RUNS; r++)); do
    timed "export-pdf-$n" "$EXPORT_TOOL" export "$DATA/orders-$n.ivo" -o "$DATA/export-$n.pdf"
  done
  rm -f "$DATA/export-$n.pdf"
done
for n in "${PNG_EXPORT_SIZES[@]}"; do
  [ -f "$DATA/orders-$n.ivo" ] || continue
  mkdir -p "$DATA/png"
  for ((r = 1; r <= RUNS; r++)); do
    timed "export-png-$n" "$EXPORT_TOOL" export "$DATA/orders-$n.ivo" -o "$DATA/png/page-%d.png" --dpi 96
    rm -f "$DATA"/png/page-*.png
  done
done

for ((r = 1; r <= RUNS; r++)); do
  "$BENCH" play "$DATA/orders-$PLAY_SIZE.ivo" --pages 100 >"$DATA/last.out"
  echo "play $(value median_ms)" >>"$RESULTS"
done

# --- The table ---

row() {  # row LABEL N MEDIAN MIN MAX UNIT
  printf "| %-44s | %9s | %11s | %11s | %11s | %-9s |\n" "$@"
}
fmt() {  # fmt FORMAT "median min max" -> three formatted fields
  local f=$1; shift
  set -- $*
  if [ "$1" = "-" ]; then echo "- - -"; return; fi
  printf "$f $f $f" "$1" "$2" "$3"
}
figure() {  # figure LABEL N UNIT FORMAT KEY COLUMN [SCALE]
  local label=$1 n=$2 unit=$3 f=$4; shift 4
  # shellcheck disable=SC2046
  row "$label" "$n" $(fmt "$f" "$(stats "$@")") "$unit"
}

LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)
echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'),"\
     "$(awk '/MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo) RAM"
echo "Tools: $TOOL_NOTE"
echo "Median of $RUNS runs, then minimum and maximum (for rates: of the slowest and fastest run)."
echo "Wall time, CPU time (user + system) and peak RSS are of the whole command."
echo "Load average (1, 5, 15 min) before: $LOAD_BEFORE, after: $LOAD_AFTER (other work on the machine"\
     "slows wall times; CPU times suffer less)."
echo
row "Measure" "N" "median" "min" "max" "unit"
row "--------------------------------------------" "---------" "-----------" "-----------" "-----------" "---------"
figure "1 run -> page file: wall time, fixed costs" 50 "s" "%.3f" "ivo-50" 2
figure "1 run -> page file: CPU time, fixed costs" 50 "s" "%.3f" "ivo-50" 4
for n in "${SIZES[@]}"; do
  p=${PAGES[$n]}
  figure "1 run -> page file: wall time" "$n" "s" "%.3f" "ivo-$n" 2
  figure "1 run -> page file: records/s" "$n" "rec/s" "%.0f" "ivo-$n" 2 "inv:$n"
  figure "1 run -> page file: pages/s ($p pages)" "$n" "pages/s" "%.0f" "ivo-$n" 2 "inv:$p"
  figure "1 run -> page file: peak RSS" "$n" "MB" "%.1f" "ivo-$n" 3 "0.0009765625"
  figure "1 run -> page file: cost per record" "$n" "us" "%.1f" "ivo-$n" 2 "$(calc "1000000 / $n")"
  row "1 run -> page file: cost per record past fixed" "$n" "$(printf "%.1f" "$(marginal_cost "$n")")" "" "" "us"
  figure "1 run -> page file: CPU time" "$n" "s" "%.3f" "ivo-$n" 4
  figure "1 run -> page file: CPU per record" "$n" "us" "%.1f" "ivo-$n" 4 "$(calc "1000000 / $n")"
  figure "1 same, query UniDirectional: wall time" "$n" "s" "%.3f" "forward-$n" 2
  figure "1 same, query UniDirectional: peak RSS" "$n" "MB" "%.1f" "forward-$n" 3 "0.0009765625"
  figure "2 run -> PDF: wall time" "$n" "s" "%.3f" "pdf-$n" 2
  figure "2 run -> PDF: records/s" "$n" "rec/s" "%.0f" "pdf-$n" 2 "inv:$n"
  figure "2 run -> PDF: pages/s" "$n" "pages/s" "%.0f" "pdf-$n" 2 "inv:$p"
  figure "2 run -> PDF: CPU time" "$n" "s" "%.3f" "pdf-$n" 4
  figure "2 run -> PDF: peak RSS" "$n" "MB" "%.1f" "pdf-$n" 3 "0.0009765625"
  row "2 run -> PDF: file size" "$n" "$(calc "int(${PDF_BYTES[$n]} / 104857.6) / 10")" "" "" "MB"
  if grep -q "^reportlab-$n " "$RESULTS"; then
    figure "7 same report with ReportLab: wall time" "$n" "s" "%.3f" "reportlab-$n" 2
    figure "7 ReportLab: peak RSS" "$n" "MB" "%.1f" "reportlab-$n" 3 "0.0009765625"
    row "7 ReportLab wall time / ours (run -> PDF)" "$n" \
      "$(calc "int($(stats "reportlab-$n" 2 | cut -d' ' -f1) / $(stats "pdf-$n" 2 | cut -d' ' -f1) * 10 + 0.5) / 10")" \
      "" "" "x"
  fi
  figure "5 lower bound (QSqlQuery scan): wall time" "$n" "s" "%.3f" "scan-$n" 2
  figure "5 lower bound: CPU time" "$n" "s" "%.3f" "scan-$n" 4
  figure "5 lower bound: in-process scan time" "$n" "s" "%.3f" "scan-ms-$n" 2 "0.001"
  figure "5 lower bound: records/s" "$n" "rec/s" "%.0f" "scan-$n" 2 "inv:$n"
done
for n in "${PDF_EXPORT_SIZES[@]}"; do
  [ -n "${PAGES[$n]:-}" ] && figure "3 export page file -> PDF: pages/s" "$n" "pages/s" "%.0f" "export-pdf-$n" 2 "inv:${PAGES[$n]}"
done
for n in "${PNG_EXPORT_SIZES[@]}"; do
  [ -n "${PAGES[$n]:-}" ] && figure "3 export page file -> PNG 96 ppi: pages/s" "$n" "pages/s" "%.1f" "export-png-$n" 2 "inv:${PAGES[$n]}"
done
figure "4 playback at 96 ppi, median of 100 pages" "$PLAY_SIZE" "ms/page" "%.3f" play 2

# --- Targets ---

median() { stats "$@" | cut -d' ' -f1; }
verdict() { if awk "BEGIN { exit !($1) }"; then echo "met"; else echo "NOT met"; fi; }

echo
echo "Targets (issue 25):"
echo
has() { grep -q "^$1 " "$RESULTS"; }
target() {  # target TARGET FIGURE CONDITION
  printf "| %-62s | %-58s | %-7s |\n" "$1" "$2" "$(verdict "$3")"
}
nodata() { printf "| %-62s | %-58s | %-7s |\n" "$1" "not measured in this run" "-"; }
printf "| %-62s | %-58s | %-7s |\n" "Target" "Figure" "Verdict"
printf "| %-62s | %-58s | %-7s |\n" "---" "---" "---"
if has pdf-100000; then
  wall=$(median pdf-100000 2)
  target "ivo run -o x.pdf, N = 100,000: under 1 s wall" "$(printf "%.3f s" "$wall")" "$wall < 1"
else
  nodata "ivo run -o x.pdf, N = 100,000: under 1 s wall"
fi
if has ivo-100000 && has scan-100000; then
  run=$(median ivo-100000 2); scan=$(median scan-100000 2)
  ratio=$(calc "$run / $scan")
  target "ivo run -o x.ivo, N = 100,000: at most 3x the QSqlQuery scan" \
    "$(printf "%.3f s against %.3f s: %.1fx (CPU %.1fx)" "$run" "$scan" "$ratio" \
       "$(calc "$(median ivo-100000 4) / $(median scan-100000 4)")")" "$ratio <= 3"
else
  nodata "ivo run -o x.ivo, N = 100,000: at most 3x the QSqlQuery scan"
fi
if has ivo-10000 && has ivo-1000000; then
  lo=1e99; hi=0; costs=""
  for n in "${SIZES[@]}"; do
    c=$(marginal_cost "$n")
    costs="$costs$(printf "%.1f " "$c")"
    lo=$(calc "($c < $lo) ? $c : $lo"); hi=$(calc "($c > $hi) ? $c : $hi")
  done
  spread=$(calc "($hi / $lo - 1) * 100")
  target "cost per record (beyond the 50-row command), N = 10,000 to 1,000,000: within 20 %" \
    "$(printf "%sus: spread %.0f %%" "$costs" "$spread")" "$spread <= 20"
else
  nodata "cost per record (beyond the 50-row command), N = 10,000 to 1,000,000: within 20 %"
fi
if has ivo-1000000; then
  rss=$(median ivo-1000000 3 0.0009765625)
  target "peak RSS at N = 1,000,000 (default TQuery), page file: < 100 MB" "$(printf "%.1f MB" "$rss")" "$rss < 100"
else
  nodata "peak RSS at N = 1,000,000 (default TQuery), page file: < 100 MB"
fi
if has pdf-1000000; then
  rss=$(stats pdf-1000000 3 0.0009765625 | cut -d' ' -f3)
  target "peak RSS at N = 1,000,000 (default TQuery), PDF: < 150 MB" "$(printf "%.1f MB (largest of the runs)" "$rss")" "$rss < 150"
else
  nodata "peak RSS at N = 1,000,000 (default TQuery), PDF: < 150 MB"
fi
if [ -n "${PAGES[10000]:-}" ] && has export-png-10000; then
  rate=$(median export-png-10000 2 "inv:${PAGES[10000]}")
  target "ivo export x.ivo -o page-%d.png at 96 ppi: >= 50 pages/s" "$(printf "%.1f pages/s (N = 10,000)" "$rate")" "$rate >= 50"
else
  nodata "ivo export x.ivo -o page-%d.png at 96 ppi: >= 50 pages/s"
fi
fixed=$(median ivo-50 2)
target "a 50-row run, whole command: under 30 ms" "$(printf "%.1f ms" "$(calc "$fixed * 1000")")" "$fixed < 0.030"
if has reportlab-100000 && has pdf-100000; then
  ours=$(median pdf-100000 2); theirs=$(median reportlab-100000 2)
  ratio=$(calc "$theirs / $ours")
  target "ReportLab / ours (run -> PDF), N = 100,000: at least 5x" \
    "$(printf "%.3f s against %.3f s: %.1fx" "$theirs" "$ours" "$ratio")" "$ratio >= 5"
elif [ $HAS_REPORTLAB -eq 0 ]; then
  printf "| %-62s | %-58s | %-7s |\n" "ReportLab / ours (run -> PDF), N = 100,000: at least 5x" \
    "python3-reportlab is not installed" "-"
else
  nodata "ReportLab / ours (run -> PDF), N = 100,000: at least 5x"
fi
play=$(median play 2)
target "playback: under 2 ms per page" "$(printf "%.3f ms" "$play")" "$play < 2"

# --- PDF back ends side by side ---

CANDIDATES="$BUILD/bench/ivo_bench_pdf_writers"
largest=${PDF_EXPORT_SIZES[0]}
for n in "${PDF_EXPORT_SIZES[@]}"; do [ -f "$DATA/orders-$n.ivo" ] && largest=$n; done
echo
if [ -x "$CANDIDATES" ]; then
  echo "PDF back ends on the page file of N = $largest (in one process, best of 3):"
  mkdir -p "$DATA/candidates"
  "$CANDIDATES" "$DATA/orders-$largest.ivo" --out "$DATA/candidates" --runs 3
else
  echo "PDF back ends: ivo_bench_pdf_writers is not built (it needs libcairo2-dev and libharfbuzz-dev)."
fi
echo
echo "Raw figures: $RESULTS"
