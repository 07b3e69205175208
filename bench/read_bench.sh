#!/usr/bin/env bash
# Times reading a scan result file back into tree nodes (what the interactive program does
# with the result of a scan as administrator) and reports the memory the tree takes.
# The result file comes from vaskoro's administrator command mode scanning the tree; it is
# made once when scan_bench.sh has not left one in bench/out/TREE/. See bench/README.md.
#
#   bench/read_bench.sh [medium|large|wide]        (default: large)
#
# VASKORO_BENCH_RUNS and VASKORO_BENCH_DIR as for scan_bench.sh.
set -euo pipefail
source "$(dirname "$0")/common.sh"

tree=${1:-large}
bench_check_tree_name "$tree"

bench_install_deps
bench_build_all
bench_ensure_tree "$tree"

work="$bench_out/$tree"
result="$work/result.json"
mkdir -p "$work"
if [ ! -f "$result" ]; then
    echo "Scanning $bench_trees/$tree for a result file ..."
    rm -f "$work/cancel"
    "$bench_build/app/vaskoro" --admin-scan "$bench_trees/$tree" "$result" "$work/progress.txt" "$work/cancel" ""
fi

reader="$bench_build/bench/read_result"
bench_warn_if_busy
hyperfine --warmup 1 --runs "$bench_runs" \
    --export-markdown "$bench_out/read-$tree.md" --export-json "$bench_out/read-$tree.json" \
    --command-name read_result "$(printf '%q %q' "$reader" "$result")"

# The breakdown inside the process: the median of five more runs.
for i in 1 2 3 4 5; do
    "$reader" "$result" >"$work/read_result.$i.txt"
done
peak=$(bench_peak_rss_kib "$reader" "$result")

export BENCH_TREE=$tree BENCH_RESULT=$result BENCH_RUNS=$bench_runs BENCH_PEAK=$peak
BENCH_MACHINE="$(bench_machine_line)"
BENCH_RESULT_BYTES="$(stat -c %s "$result")"
BENCH_COMMAND="$(printf '%q %q' "$reader" "$result")"
export BENCH_MACHINE BENCH_RESULT_BYTES BENCH_COMMAND
python3 - "$bench_out/read-$tree.json" "$work"/read_result.[1-5].txt <<'EOF' | tee "$bench_out/read-$tree.summary.md"
import json, os, sys, datetime, statistics

r = json.load(open(sys.argv[1]))["results"][0]
runs = [dict(line.split(" ", 1) for line in open(f).read().splitlines()) for f in sys.argv[2:]]
inside = dict(runs[0])
for key in ("read_ms", "build_ms", "total_ms", "free_ms"):
    inside[key] = f"{statistics.median(float(run[key]) for run in runs):.1f}"
nodes = int(inside["nodes"])
mib = lambda b: f"{int(b) / 1048576:.1f} MiB"

print(f"## Read-back: result of tree `{os.environ['BENCH_TREE']}` ({nodes:,} nodes)\n")
print(f"{datetime.date.today()}, {os.environ['BENCH_MACHINE']}.")
print(f"File `{os.environ['BENCH_RESULT']}`, {int(os.environ['BENCH_RESULT_BYTES']) / 1e6:.1f} MB, "
      f"{int(inside['scanned_entries']):,} scanned entries; {os.environ['BENCH_RUNS']} runs after 1 warm-up (hyperfine).\n")
print("| Measure | Value |")
print("|---|---:|")
print(f"| whole process, median (hyperfine) | {r['median'] * 1000:.0f} ms (mean {r['mean'] * 1000:.0f} ± {(r['stddev'] or 0) * 1000:.0f}) |")
print(f"| read the file into nodes (median of {len(runs)}) | {inside['read_ms']} ms |")
print(f"| free the tree (median of {len(runs)}) | {inside['free_ms']} ms |")
print(f"| heap: tree alone | {mib(inside['heap_tree_bytes'])} |")
print(f"| tree heap bytes per node | {inside['tree_bytes_per_node']} |")
print(f"| peak RSS (`/usr/bin/time -v`) | {int(os.environ['BENCH_PEAK']) / 1024:.1f} MiB |")
print(f"\nCommand: `{os.environ['BENCH_COMMAND']}`")
EOF
