#!/usr/bin/env bash
# The main job: builds everything, then runs a whole visit of a page under Wine (x64) on
# the demo's own sample data: the reference server (examples/server) on a sample site laid
# out in build/demo/site (products.xml, setups/Dic/3.0.xml, packages/*.msi built with wixl),
# a base product installed per user, registry state in its own Wine prefix. The page
# script registers ZeltoUpdate.ocx, asks for products and setups, chooses the update and
# runs it; the real installation happens behind the progress dialog, whose picture is
# left in build/demo/progress-dialog.png (after a failed installation, in
# progress-dialog-failed.png); the control as a desktop program's ATL container shows
# it, in build/demo/atl-host.png (and in a windowed site, windowed-site.png).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost

scripts/bootstrap.sh
scripts/build.sh

mkdir -p build/demo
python3 tests/e2e/run_e2e.py build/win64 -v -k '^(register|products|setups|update_installs|update_failure|atl_paint)$' \
    --site build/demo/site --screenshot build/demo/progress-dialog.png --pictures build/demo </dev/null
echo "demo: the progress dialog of the installing update: build/demo/progress-dialog.png"
echo "demo: the same dialog after a failed installation: build/demo/progress-dialog-failed.png"
echo "demo: the control in an ATL container: build/demo/atl-host.png (in a windowed site: windowed-site.png)"
echo "demo: the sample site: build/demo/site; serve it as a vendor would with"
echo "      python3 examples/server/zelto_server.py --root build/demo/site --port 8080"
