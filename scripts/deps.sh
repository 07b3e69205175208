#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# Sourced by scripts/run and scripts/test; safe to run any number of times.
set -euo pipefail

vaskoro_packages=(
    g++ cmake ninja-build pkg-config
    libtbb-dev rapidjson-dev libicu-dev libjemalloc-dev
    qt6-base-dev dbus
    libgtest-dev libgmock-dev
    util-linux passwd
)

vaskoro_install_deps() {
    local missing=() pkg
    for pkg in "${vaskoro_packages[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "Vaskoro needs these Debian packages: ${missing[*]}" >&2
            echo "Install them as root (apt-get install ${missing[*]}) and run this command again." >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "Installing Debian packages: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures (once) and builds the tree in build/ with Ninja.
vaskoro_build() {
    local top
    top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    local flags=(-G Ninja -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
    [ "${CI:-}" = true ] && flags+=(-DVASKORO_WERROR=ON)
    cmake "${flags[@]}" "$@" >/dev/null
    cmake --build "$top/build" --parallel "$(nproc)"
}
