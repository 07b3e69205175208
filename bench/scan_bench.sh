#!/usr/bin/env bash
# Times a whole scan of one generated tree: vaskoro's administrator command mode against
# du, ncdu, gdu and the bare two-thread walk (walk_probe, the lower bound), in one hyperfine
# run on a warm cache; then measures each command's peak memory once and prints a Markdown
# summary (also written to bench/out/scan-TREE.summary.md). See bench/README.md.
#
#   bench/scan_bench.sh [medium|large|wide]        (default: large)
#
# VASKORO_BENCH_RUNS   timed runs per command (default 10, after one warm-up run)
# VASKORO_BENCH_DIR    where the trees are generated (default /var/tmp/vaskoro-bench)
set -euo pipefail
source "$(dirname "$0")/common.sh"

tree=${1:-large}
bench_check_tree_name "$tree"

bench_install_deps
bench_build_all
bench_ensure_tree "$tree"

tree_dir="$bench_trees/$tree"
work="$bench_out/$tree"
mkdir -p "$work"
rm -f "$work/cancel"

vaskoro="$bench_build/app/vaskoro"
probe="$bench_build/bench/walk_probe"
q() { printf '%q' "$1"; }
# admin_scan TREE OUTDIR: the command line the interactive program gives the elevated copy.
admin_scan() { echo "$(q "$vaskoro") --admin-scan $(q "$1") $(q "$2/result.json") $(q "$2/progress.txt") $(q "$2/cancel") ''"; }

names=(vaskoro du ncdu gdu walk_probe)
commands=(
    "$(admin_scan "$tree_dir" "$work")"
    "du -s $(q "$tree_dir")"
    "ncdu -0 -o /dev/null $(q "$tree_dir")"
    "gdu -n -p $(q "$tree_dir")"
    "$(q "$probe") $(q "$tree_dir")"
)

echo "Warming the cache ..."
"$probe" "$tree_dir" >/dev/null
du -s "$tree_dir" >/dev/null
bench_warn_if_busy

# Every run starts with nothing left to write back: otherwise the kernel is still flushing
# the previous run's result file (150 MB for the large tree) while the next command runs.
hyperfine_args=(--warmup 1 --runs "$bench_runs" --prepare sync
    --export-markdown "$bench_out/scan-$tree.md" --export-json "$bench_out/scan-$tree.json")
for i in "${!names[@]}"; do
    hyperfine_args+=(--command-name "${names[$i]}" "${commands[$i]}")
done
hyperfine "${hyperfine_args[@]}"

echo "Measuring peak memory ..."
rss=()
for i in "${!names[@]}"; do
    rss+=("$(bench_peak_rss_kib bash -c "exec ${commands[$i]}")")
done
# What the program costs before it has seen a single entry.
empty=$(mktemp -d)
mkdir "$empty/tree" "$empty/out"
baseline_rss=$(bench_peak_rss_kib bash -c "exec $(admin_scan "$empty/tree" "$empty/out")")
rm -rf "$empty"
# The runs above left the result of the real tree in place; it holds the entry count.
"$bench_build/bench/read_result" "$work/result.json" >"$work/read_result.txt"

export BENCH_TREE=$tree BENCH_TREE_DIR=$tree_dir BENCH_RUNS=$bench_runs
export BENCH_NAMES="${names[*]}" BENCH_RSS="${rss[*]}" BENCH_BASELINE_RSS=$baseline_rss
BENCH_MACHINE="$(bench_machine_line)"
BENCH_PROBE_ENTRIES="$("$probe" "$tree_dir" | awk '$1 == "entries" { print $2 }')"
BENCH_RESULT_COUNT="$(awk '$1 == "scanned_entries" { print $2 }' "$work/read_result.txt")"
BENCH_RESULT_BYTES="$(stat -c %s "$work/result.json")"
BENCH_VERSIONS="hyperfine $(hyperfine --version | awk '{print $2}'), du $(du --version | head -n1 | awk '{print $NF}'), ncdu $(ncdu -v | awk '{print $2}'), gdu $(gdu -v | awk '/Version/ {print $2}')"
BENCH_COMMANDS="$(printf '%s\n' "${commands[@]}")"

export BENCH_MACHINE BENCH_PROBE_ENTRIES BENCH_RESULT_COUNT BENCH_RESULT_BYTES BENCH_VERSIONS BENCH_COMMANDS
python3 - "$bench_out/scan-$tree.json" <<'EOF' | tee "$bench_out/scan-$tree.summary.md"
import json, os, sys, datetime

runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
names = os.environ["BENCH_NAMES"].split()
rss = [int(x) for x in os.environ["BENCH_RSS"].split()]
commands = os.environ["BENCH_COMMANDS"].splitlines()
base = runs["vaskoro"]["median"]
count = int(os.environ["BENCH_RESULT_COUNT"] or 0)
probe_entries = int(os.environ["BENCH_PROBE_ENTRIES"] or 0)
entries = count or probe_entries
baseline = int(os.environ["BENCH_BASELINE_RSS"])
result_bytes = int(os.environ["BENCH_RESULT_BYTES"])

print(f"## Scan: tree `{os.environ['BENCH_TREE']}` ({entries:,} entries)\n")
print(f"{datetime.date.today()}, {os.environ['BENCH_MACHINE']}; {os.environ['BENCH_VERSIONS']}.")
print(f"Tree `{os.environ['BENCH_TREE_DIR']}` from `gen_tree {os.environ['BENCH_TREE']}`; warm page cache, "
      f"{os.environ['BENCH_RUNS']} runs after 1 warm-up (hyperfine). Peak RSS from one run under `/usr/bin/time -v`.\n")
print("| Command | Median | Mean ± σ | Min … Max | Time ÷ vaskoro | Peak RSS |")
print("|---|---:|---:|---:|---:|---:|")
for name, kib in zip(names, rss):
    r = runs[name]
    print(f"| {name} | {r['median']:.3f} s | {r['mean']:.3f} ± {r['stddev'] or 0:.3f} s | "
          f"{r['min']:.3f} … {r['max']:.3f} s | {r['median'] / base:.2f} | {kib / 1024:.1f} MiB |")
print()
vk = rss[names.index("vaskoro")]
print(f"- vaskoro scanned {count:,} entries (result `count`); walk_probe counted {probe_entries:,}."
      + ("" if count == probe_entries else " **They differ.**"))
if entries:
    print(f"- vaskoro memory: peak {vk / 1024:.1f} MiB, of which {baseline / 1024:.1f} MiB for scanning an empty "
          f"folder; {(vk - baseline) * 1024 / entries:.0f} bytes per scanned entry above that "
          f"({vk * 1024 / entries:.0f} counting everything).")
    size = f"{result_bytes / 1e6:.1f} MB" if result_bytes >= 1e6 else f"{result_bytes / 1e3:.1f} kB"
    print(f"- Result file: {size}, {result_bytes / entries:.1f} bytes per scanned entry.")
print(f"- vaskoro takes {base / runs['walk_probe']['median']:.2f}× the time of the bare walk.")
print("\nCommands:\n")
for name, command in zip(names, commands):
    print(f"- {name}: `{command}`")
EOF
