#!/usr/bin/env bash
# Runs the fuzz targets for as long as asked (default 10 minutes each), one after the
# other, on two workers. New inputs stay under build/fuzz/fuzz/work/<target>; a crash
# leaves its input in build/fuzz/fuzz/ and ends the script with a failure.
#   scripts/fuzz.sh [seconds per target] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(setups products tokens catalog_time persisted_form site_files)

scripts/bootstrap.sh
ZU_PRESETS=fuzz scripts/build.sh
status=0
for t in "${targets[@]}"; do
    echo "fuzz: $t for ${seconds}s"
    work=build/fuzz/fuzz/work/$t
    mkdir -p "$work"
    build/fuzz/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -jobs=2 -workers=2 \
        -artifact_prefix=build/fuzz/fuzz/ "$work" "fuzz/corpus/$t" >"build/fuzz/fuzz/$t.log" 2>&1 || status=1
    grep -hE "^#[0-9]+.*(DONE|pulse)|ERROR|SUMMARY" "build/fuzz/fuzz/$t.log" fuzz-*.log 2>/dev/null | tail -n 3 || true
done
exit $status
