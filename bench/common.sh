# shellcheck shell=bash disable=SC2034
# Shared by scan_bench.sh and read_bench.sh: paths, packages, the build and the trees.
# Sourced, not run.

bench_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bench_top=$(cd "$bench_here/.." && pwd)
bench_build=$bench_top/build-bench
bench_trees=${VASKORO_BENCH_DIR:-/var/tmp/vaskoro-bench}
bench_out=$bench_here/out
bench_runs=${VASKORO_BENCH_RUNS:-10}

# libbenchmark-dev: bench/CMakeLists.txt asks for it when the benchmarks are configured.
bench_packages=(hyperfine ncdu gdu time python3 libbenchmark-dev)

# Installs what the benchmarks need besides the build's own packages.
bench_install_deps() {
    if [ -f "$bench_top/scripts/deps.sh" ]; then
        # shellcheck source=../scripts/deps.sh
        source "$bench_top/scripts/deps.sh"
        vaskoro_install_deps "${bench_packages[@]}"
        return
    fi
    local missing=() pkg
    for pkg in g++ cmake ninja-build "${bench_packages[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing Debian packages: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Release build with the benchmarks; tests are left out, they are not needed here.
bench_build_all() {
    cmake -G Ninja -S "$bench_top" -B "$bench_build" -DCMAKE_BUILD_TYPE=Release \
        -DVASKORO_BUILD_BENCH=ON -DVASKORO_BUILD_TESTS=OFF >/dev/null
    cmake --build "$bench_build" --parallel "$(nproc)" --target vaskoro gen_tree walk_probe read_result
}

bench_check_tree_name() {
    case "$1" in
    medium | large | wide) ;;
    *)
        echo "unknown tree '$1': use medium, large or wide" >&2
        exit 2
        ;;
    esac
}

# Generates the named tree once. It is written under a temporary name and renamed when
# complete, so an interrupted run never leaves a half tree that looks finished.
bench_ensure_tree() {
    local name=$1 dir="$bench_trees/$1"
    if [ -d "$dir" ]; then
        echo "Tree $name: $dir (already generated)"
        return
    fi
    mkdir -p "$bench_trees"
    rm -rf "$dir.partial"
    echo "Generating tree $name in $dir ..."
    "$bench_build/bench/gen_tree" "$name" "$dir.partial"
    mv "$dir.partial" "$dir"
}

# Timing on a busy machine says little: say so instead of silently reporting noise.
# Samples the CPUs for two seconds (the load average would still count our own build).
bench_warn_if_busy() {
    local before after busy
    before=$(head -n1 /proc/stat)
    sleep 2
    after=$(head -n1 /proc/stat)
    busy=$(printf '%s\n%s\n' "$before" "$after" | awk '
        { idle[NR] = $5 + $6; total[NR] = 0; for (i = 2; i <= NF; i++) total[NR] += $i }
        END { t = total[2] - total[1]; b = 0; if (t > 0) b = 100 * (1 - (idle[2] - idle[1]) / t); printf "%.0f", b }')
    if [ "$busy" -gt 10 ]; then
        echo "WARNING: the CPUs were ${busy} % busy before the benchmark; other work distorts the timings." >&2
    fi
}

# Prints the peak resident set in KiB of one run of a command.
bench_peak_rss_kib() {
    local file
    file=$(mktemp)
    /usr/bin/time -f '%M' -o "$file" "$@" >/dev/null 2>&1 || true
    tail -n 1 "$file"
    rm -f "$file"
}

bench_machine_line() {
    local cpu
    cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
    echo "$(nproc) cores ($cpu), $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), Linux $(uname -r), $(df -T "$bench_trees" | awk 'NR == 2 { print $2 }') file system"
}
