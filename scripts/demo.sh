#!/usr/bin/env bash
# The main job: builds everything, then runs a whole visit of a page under Wine (x64) on
# the demo's own sample data: nginx with examples/server/nginx.conf (the reference server,
# examples/server/zelto_server.py, when nginx is missing) on a sample site laid
# out in build/demo/site (products.xml, setups/<product>/<version>.xml, packages/*.msi built
# with wixl, the sample page and the control's CAB and MSIs), two products installed per
# user, registry state in its own Wine prefix. The page script registers ZeltoUpdate.ocx,
# asks for products and setups, chooses the update and runs it, and the same update is run
# again by `zeltoupdate.exe update --quiet` (its console output shown); the sample page's own
# script lists both products and installs one. The real installation happens behind the
# progress dialog, whose picture is left in build/demo/progress-dialog.png (after a failed
# installation, in progress-dialog-failed.png); the control as a desktop program's ATL
# container shows it, in build/demo/atl-host.png (and in a windowed site,
# windowed-site.png); headless Chromium (no ActiveX) shows the sample page as a visitor
# without the control meets it, in build/demo/sample-page.png. It builds what it shows
# (the Windows trees and the optimised catalogue tool, no sanitized test suites), saying
# every 20 seconds how far each tree is. Every line it prints carries the time since it
# started.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost

# One line per stage, and per line of a stage's own output, with the time since the start.
demo_start=$SECONDS
stage() { printf 'demo %d:%02d %s\n' $(((SECONDS - demo_start) / 60)) $(((SECONDS - demo_start) % 60)) "$*"; }
stamped() { while IFS= read -r line; do stage "  $line"; done; }

stage "packages: installing what is missing (scripts/bootstrap.sh)"
scripts/bootstrap.sh 2>&1 | stamped
stage "build: the catalogue tool (release), the win64 and win32 trees (scripts/build.sh; minutes on a first run, ccache shortens later ones)"
ZU_PRESETS="release win64 win32" ZU_TARGETS_release=zelto-catalog scripts/build.sh 2>&1 | stamped
tool=build/release/tools/zelto-catalog/zelto-catalog

mkdir -p build/demo
# The production server when it is here (the bootstrap installs it), else the reference one.
server=reference
python3 -c 'import sys; sys.path.insert(0, "tests/e2e"); import site_nginx; sys.exit(not site_nginx.available())' && server=nginx
if [ "$server" = nginx ]; then
    stage "server: nginx with examples/server/nginx.conf (uploads to the reference server's receiver)"
else
    stage "server: the reference server (examples/server/zelto_server.py): nginx or its JavaScript module is missing"
fi
stage "visit: the sample site in build/demo/site, the page's visit under Wine, the pictures"
python3 -u tests/e2e/run_e2e.py build/win64 -v --server "$server" \
    -k '^(register|products|setups|update_installs|program_quiet_update_installs|update_failure|site_lint|sample_page|atl_paint)$' \
    --site build/demo/site --tool "$tool" --screenshot build/demo/progress-dialog.png --pictures build/demo \
    </dev/null 2>&1 | stamped
stage "picture: the sample page in headless Chromium (build/demo/sample-page.png)"
python3 -u scripts/page_picture.py build/demo/site build/demo/sample-page.png 2>&1 | stamped || \
    stage "  (no picture of the sample page: chromium is missing)"
stage "done"
echo "demo: served by $([ "$server" = nginx ] && echo "nginx (examples/server/nginx.conf)" || echo "the reference server (examples/server/zelto_server.py)")"
echo "demo: the progress dialog of the installing update: build/demo/progress-dialog.png"
echo "demo: the same dialog after a failed installation: build/demo/progress-dialog-failed.png,"
echo "      and its \"Erro\" box: build/demo/error-box.png"
echo "demo: the control in an ATL container: build/demo/atl-host.png (in a windowed site: windowed-site.png)"
echo "demo: the sample page as a browser without the control shows it: build/demo/sample-page.png"
echo "demo: the sample site: build/demo/site (catalogues, packages, the sample page and the control's"
echo "      CAB and MSIs); check it with $tool lint --site build/demo/site"
echo "      and serve it as a vendor would with"
echo "      python3 examples/server/zelto_server.py --root build/demo/site --port 8080   (page: http://127.0.0.1:8080/)"
echo "      or with nginx as docs/serving.md shows (examples/server/nginx.conf)"
