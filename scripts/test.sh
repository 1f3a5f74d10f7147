#!/usr/bin/env bash
# Every test of the project: native (ctest), Windows x64 under Wine (the same core tests
# plus the Win32 adapter tests), the end-to-end visits of the OCX, the same through nginx
# with the production configuration and over https, the deployment packages, then one
# summary line.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Every server the tests talk to is on this machine: never through a proxy.
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost

scripts/bootstrap.sh || exit 1
scripts/build.sh || exit 1

results=$root/build/test-results
rm -rf "$results"
mkdir -p "$results"

echo "tests: native"
ctest --test-dir build/native -j 2 --timeout 300 --output-junit "$results/native.xml" >"$results/native.log" 2>&1
grep -E "tests passed|\*\*\*Failed|\*\*\*Timeout|Exception" "$results/native.log" | head -40

echo "tests: fuzz targets (a few seconds each)"
if ZU_PRESETS=fuzz scripts/build.sh; then
    ctest --test-dir build/fuzz -j 2 --timeout 120 --output-junit "$results/fuzz.xml" >"$results/fuzz.log" 2>&1
    grep -E "tests passed|\*\*\*Failed|\*\*\*Timeout|Exception" "$results/fuzz.log" | head -20
fi

# One prefix and one warm wineserver for every Windows test of the run.
source scripts/wine-env.sh
zu_wine_up build/win64
trap zu_wine_down EXIT

echo "tests: windows x64 (wine)"
# TZ gives Wine's system time zone; the test program drops it from its C runtime.
TZ=Europe/Lisbon timeout 1500 wine build/win64/tests/zu_tests.exe --gtest_brief=1 \
    --gtest_output="xml:$(winepath -w "$results/win64.xml" 2>/dev/null)" </dev/null >"$results/win64.log" 2>&1
grep -E "^\[  FAILED  \]|^\[  PASSED  \]|tests ran" "$results/win64.log" | head -40

echo "tests: end to end (wine)"
timeout 1800 python3 tests/e2e/run_e2e.py build/win64 --ocx build/win32/ZeltoUpdate.ocx \
    --junit "$results/e2e.xml" --pictures "$results" </dev/null >"$results/e2e.log" 2>&1
tail -n 40 "$results/e2e.log"

echo "tests: end to end through nginx (examples/server/nginx.conf; a download cut, one ended with its run)"
timeout 1200 python3 tests/e2e/run_nginx.py build/win64 --junit "$results/nginx.xml" </dev/null >"$results/nginx.log" 2>&1
grep -E "^(PASS|FAIL) |^nginx: " "$results/nginx.log" | head -40

echo "tests: https under wine (nginx on loopback, throwaway roots, a private mount namespace)"
timeout 900 python3 tests/e2e/run_tls.py build/win64 --junit "$results/tls.xml" </dev/null >"$results/tls.log" 2>&1
grep -E "^(PASS|FAIL) |^tls: " "$results/tls.log" | head -40

echo "tests: a 1 GiB download cut at half, resumed (both adapters)"
timeout 1800 python3 tests/e2e/run_large_transfers.py build/native build/win64 --junit "$results/large.xml" \
    </dev/null >"$results/large.log" 2>&1
tail -n 5 "$results/large.log"

echo "tests: deployment packages (signatures, CAB, x86 package; x64 package under wine)"
timeout 1800 python3 tests/e2e/run_packages.py build/win64 build/win32 --junit "$results/packages.xml" \
    </dev/null >"$results/packages.log" 2>&1
tail -n 20 "$results/packages.log"

python3 scripts/summarize.py "$results/native.xml" "$results/fuzz.xml" "$results/win64.xml" \
    "$results/e2e.xml" "$results/nginx.xml" "$results/tls.xml" "$results/large.xml" "$results/packages.xml"
