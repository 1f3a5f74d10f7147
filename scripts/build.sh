#!/usr/bin/env bash
# Configures (once) and builds the three trees: native (sanitized, for the tests), win64
# and win32. ZU_PRESETS picks others (release: benchmarks and the catalogue tool).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${ZU_JOBS:-2}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
for preset in ${ZU_PRESETS:-native win64 win32}; do
    if [ ! -f "build/$preset/CMakeCache.txt" ]; then
        echo "build: $preset: configuring"
        mkdir -p build
        cmake --preset "$preset" "${launcher[@]}" >"build/$preset.configure.log" 2>&1 || { cat "build/$preset.configure.log"; exit 1; }
    fi
    echo "build: $preset"
    cmake --build --preset "$preset" -j "$jobs" >"build/$preset/build.log" 2>&1 || {
        grep -E "error|Error" -A3 "build/$preset/build.log" | head -60
        exit 1
    }
    # The packaging step says where the packages went and which certificate signed them.
    grep -h "^packaging:" "build/$preset/build.log" || true
done
