#!/usr/bin/env bash
# Configures (once) and builds the three trees: native (sanitized, for the tests), win64
# and win32. ZU_PRESETS picks others (release: benchmarks and the catalogue tool), and
# ZU_TARGETS_<preset> (for example ZU_TARGETS_release=zelto-catalog) builds only those
# targets of a tree. While a tree builds, a line every ZU_PROGRESS_SECONDS (20) says how
# far it is and what it is building.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${ZU_JOBS:-2}
every=${ZU_PROGRESS_SECONDS:-20}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

# "53% tools/zelto-catalog/Explain.cpp": the last step the build log names.
progress() {
    local line
    line=$(grep -a -E '^\[ *[0-9]+%\]' "$1" 2>/dev/null | tail -n 1) || true
    [ -n "$line" ] || return 0
    local percent=${line#*[}
    percent=${percent%%]*}
    local what=${line#*] }
    what=${what#Building CXX object }
    what=${what#Building C object }
    what=${what/CMakeFiles\/*.dir\//}
    echo "${percent// /} ${what%.o}"
}

for preset in ${ZU_PRESETS:-native win64 win32}; do
    if [ ! -f "build/$preset/CMakeCache.txt" ]; then
        echo "build: $preset: configuring"
        mkdir -p build
        cmake --preset "$preset" "${launcher[@]}" >"build/$preset.configure.log" 2>&1 || { cat "build/$preset.configure.log"; exit 1; }
    fi
    targets_var="ZU_TARGETS_$preset"
    targets=()
    for t in ${!targets_var:-}; do targets+=(--target "$t"); done
    echo "build: $preset${targets:+ (${!targets_var})}"
    log="build/$preset/build.log"
    cmake --build --preset "$preset" -j "$jobs" "${targets[@]}" >"$log" 2>&1 &
    builder=$!
    start=$SECONDS
    while kill -0 "$builder" 2>/dev/null; do
        for ((i = 0; i < every && $(kill -0 "$builder" 2>/dev/null; echo $?) == 0; i++)); do sleep 1; done
        kill -0 "$builder" 2>/dev/null || break
        now=$(progress "$log")
        [ -n "$now" ] && echo "build: $preset $now ($((SECONDS - start)) s)"
    done
    if ! wait "$builder"; then
        grep -E "error|Error" -A3 "$log" | head -60
        exit 1
    fi
    # The packaging step says where the packages went and which certificate signed them.
    grep -h "^packaging:" "$log" || true
done
