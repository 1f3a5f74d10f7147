#!/usr/bin/env python3
"""A picture of a site's page as a browser without ActiveX shows it (the sample page then
says how to install the control): the reference server on SITE, headless Chromium.

usage: page_picture.py SITE OUT.png
"""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "examples" / "server"))
import zelto_server  # noqa: E402

FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--hide-scrollbars", "--window-size=1024,640"]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    site, out = Path(sys.argv[1]), Path(sys.argv[2]).resolve()
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        sys.exit("page_picture: chromium is not installed (scripts/bootstrap.sh installs it)")
    with zelto_server.ReferenceServer(site) as server, tempfile.TemporaryDirectory() as profile:
        p = subprocess.run([browser, *FLAGS, f"--user-data-dir={profile}", f"--screenshot={out}", server.url("/")],
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    if p.returncode != 0 or not out.exists():
        sys.exit(f"page_picture: chromium exited {p.returncode}: {p.stdout.decode(errors='replace')[-500:]}")
    print(f"page_picture: {out}")


if __name__ == "__main__":
    main()
