#!/usr/bin/env python3
"""The page's visit under Wine against the production configuration: the registered
ZeltoUpdate.ocx driven by cscript against nginx with examples/server/nginx.conf serving
the sample site (products, setups, a download cut and resumed, the installation, an
upload passed to the receiver), then downloads ended with their host process and
finished by the next run, and a product and a package named with accents and blanks.

usage: run_nginx.py BUILD_DIR [--junit FILE] [-k REGEX] [-v]

BUILD_DIR is a win64 build folder, its prefix the one of scripts/wine-env.sh. The site is
laid out in BUILD_DIR/nginx/site as the end-to-end runner lays it out, except that the
update package is large (several MiB, so that a run can end with part of it written) and
its catalogue promises its SHA-256 and length. A FaultProxy in front of nginx records what
the control asks and cuts or stalls the answers a case names. Each case prints "PASS name"
/ "FAIL name: why"; the exit status is 1 when any case failed.
"""
import hashlib
import os
import re
import shutil
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import fault_proxy  # noqa: E402
import names_cases  # noqa: E402
import run_e2e  # noqa: E402
import scenario  # noqa: E402
import site_nginx  # noqa: E402
from run_e2e import expect, expect_values  # noqa: E402
from scenario import js_string  # noqa: E402

MIB = 1024 * 1024
PAYLOAD_MIB = 6
CUT_AT = 3 * MIB + 12345      # the body bytes of a download cut within its run
STALL_AT = 2 * MIB + 700000   # the body bytes after which a download waits for its end
RECORD_HEADING = "ZeltoUpdate part 2"


def large_update_wxs():
    """The update package of the sample world (its marker file) with a large payload beside."""
    wxs = scenario.product_wxs(scenario.UPDATE_CODE, "Dic Actualizacao 1", "{6F1C2A10-1111-4A4B-9C3D-0000000000C2}",
                               "{6F1C2A10-1111-4A4B-9C3D-0000000000D2}", "D2", scenario.UPDATE_MARKER)
    return wxs.replace('KeyPath="yes"/>', 'KeyPath="yes"/>\n            <File Id="Big" Name="dados.bin" '
                                          'Source="dados.bin"/>')


def publish_large_update(ctx):
    """The large update package on the site, and a catalogue that promises its digest and length."""
    folder = ctx.work / "large-update"
    folder.mkdir(exist_ok=True)
    (folder / "dados.bin").write_bytes(os.urandom(PAYLOAD_MIB * MIB))  # incompressible
    package = scenario.build_msi(ctx.work, "large-update", large_update_wxs(), scenario.UPDATE_MARKER, b"novo\r\n")
    root = ctx.site.site.root
    (root / "packages" / scenario.UPDATE_PACKAGE).write_bytes(package)
    digest = hashlib.sha256(package).hexdigest()
    catalog = scenario.setups_catalog(sizes=(scenario.size_kb(package), "5Kb", "1Kb")).replace(
        f'name="{scenario.UPDATE_PACKAGE}"', f'name="{scenario.UPDATE_PACKAGE}" sha256="{digest}" bytes="{len(package)}"')
    (root / "setups" / "Dic" / "3.0.xml").write_text(catalog, encoding="utf-8")
    return package


class NginxContext(run_e2e.Context):
    def __init__(self, build_dir, wine, canned, site, work):
        super().__init__(build_dir, wine, canned, site, work, [])
        self.package = b""
        self.appdata = None

    def download_path(self):
        return self.appdata / scenario.UPDATE_PACKAGE

    def part_path(self):
        return self.appdata / (scenario.UPDATE_PACKAGE + ".zeltoupdate-part")

    def record_path(self):
        return self.appdata / (scenario.UPDATE_PACKAGE + ".zeltoupdate-part-record")

    def nginx_etag(self):
        """nginx's ETag of the update package: its modification time and length, in hex."""
        st = (self.site.site.root / "packages" / scenario.UPDATE_PACKAGE).stat()
        return '"%x-%x"' % (int(st.st_mtime), st.st_size)

    def fresh_update(self):
        """The update product removed and nothing of an earlier download left."""
        self.wine.run("msiexec", "/qn", "/x", scenario.UPDATE_CODE)
        marker = self.wine.unix_path(scenario.INSTALL_DIR) / scenario.UPDATE_MARKER
        marker.unlink(missing_ok=True)
        for path in (self.download_path(), self.part_path(), self.record_path()):
            path.unlink(missing_ok=True)
        self.site.proxy.choose = None
        self.site.proxy.clear()
        return marker


def downloads(ctx):
    return ctx.site.requests_to("/download")


def expect_installed(ctx, marker, values, log):
    expect_values(values, {"offered": "true", "update": "true", "downloadLeft": "false"})
    expect(marker.exists(), f"the update did not install {marker}; watcher: {log}")
    expect(not ctx.part_path().exists() and not ctx.record_path().exists(),
           f"a part or its record was left: {sorted(p.name for p in ctx.appdata.iterdir() if '.zeltoupdate-part' in p.name)}")


def case_update_cut_and_resumed(ctx):
    """The package's answer is cut at 3 MiB: the control asks for the rest with Range and
    If-Range (nginx's ETag), nginx answers 206, the package (checked against its SHA-256)
    installs."""
    marker = ctx.fresh_update()
    first = [True]

    def cut_first(request):
        if request["path"].startswith("/download") and first[0]:
            first[0] = False
            return fault_proxy.Fault("cut", at=CUT_AT)
        return None

    ctx.site.proxy.choose = cut_first
    (rc, v), log = ctx.watched_script(run_e2e.update_script(ctx, scenario.UPDATE_SETUP_ID))
    expect(rc == 0, f"script exit {rc}: {v}; watcher: {log}")
    got = downloads(ctx)
    expect(len(got) == 2 and got[0]["range"] is None and got[0]["sent"] == CUT_AT, f"download requests: {got}")
    m = re.fullmatch(r"bytes=(\d+)-", got[1]["range"] or "")
    expect(m and 0 < int(m.group(1)) <= CUT_AT and got[1]["if_range"] == ctx.nginx_etag() and got[1]["status"] == 206,
           f"the resumed request: {got[1]}, nginx's ETag {ctx.nginx_etag()}")
    expect(got[1]["sent"] == len(ctx.package) - int(m.group(1)), f"the rest was not whole: {got[1]}")
    expect_installed(ctx, marker, v, log)


def end_run_midway(ctx):
    """Starts the update, lets the package's answer stall after STALL_AT bytes, waits until
    the part and its record agree, then ends the host process (as a closed page or a crash
    ends it). Returns the size of the part it left."""
    stalled = [False]

    def stall_first(request):
        if request["path"].startswith("/download") and not stalled[0]:
            stalled[0] = True
            return fault_proxy.Fault("stall", at=STALL_AT, seconds=120)
        return None

    ctx.site.proxy.choose = stall_first
    script = ctx.work / "ended-run.js"
    script.write_text(scenario.wrap_script(run_e2e.update_script(ctx, scenario.UPDATE_SETUP_ID)), encoding="utf-8")
    log = ctx.work / "ended-run-watcher.log"
    for f in (log, Path(str(log) + ".stop")):
        f.unlink(missing_ok=True)
    watcher = ctx.wine.start(ctx.wine.windows_path(ctx.watcher), ctx.wine.windows_path(log), "180")
    host = ctx.wine.start("cscript", "//nologo", ctx.wine.windows_path(script))
    try:
        deadline = time.time() + 150
        kept = None
        while time.time() < deadline and kept is None:
            time.sleep(0.5)
            answers = downloads(ctx)
            if not answers or answers[0]["sent"] < STALL_AT:
                continue
            time.sleep(1.0)  # the reads already taken reach the part
            kept = agreed_part_size(ctx)
        expect(kept, f"no part and record agreed before the deadline; requests: {downloads(ctx)}")
    finally:
        host.kill()  # the host process ends there, whatever it was doing
        host.wait(timeout=60)
        Path(str(log) + ".stop").write_text("stop")
        try:
            watcher.wait(timeout=30)
        except Exception:  # noqa: BLE001 - a watcher that hangs is ended
            watcher.kill()
    ctx.site.proxy.choose = None
    time.sleep(1.0)
    expect(agreed_part_size(ctx) == kept, f"the part changed after its run ended: {kept} -> {agreed_part_size(ctx)}")
    return kept


def agreed_part_size(ctx):
    """The part's size when its record is whole and says the same, with the digest of the
    part's bytes, else None."""
    part, record = ctx.part_path(), ctx.record_path()
    if not part.exists() or not record.exists():
        return None
    lines = record.read_text(encoding="latin-1").splitlines()
    if len(lines) != 6 or lines[0] != RECORD_HEADING or not lines[4].startswith("written ") \
            or not lines[5].startswith("sha256 "):
        return None
    data = part.read_bytes()
    agreed = int(lines[4].split()[1]) == len(data) and lines[5].split()[1] == hashlib.sha256(data).hexdigest()
    return len(data) if data and agreed else None


def case_resumed_across_runs(ctx):
    """A run ended in the middle of the download leaves its part and record; the next run's
    first request asks for the rest (Range: bytes=N-, N the part's size, If-Range nginx's
    ETag), nginx answers 206, and the whole package (checked against its SHA-256) installs."""
    marker = ctx.fresh_update()
    kept = end_run_midway(ctx)
    ctx.site.proxy.clear()
    (rc, v), log = ctx.watched_script(run_e2e.update_script(ctx, scenario.UPDATE_SETUP_ID))
    expect(rc == 0, f"script exit {rc}: {v}; watcher: {log}")
    got = downloads(ctx)
    expect(got and got[0]["range"] == f"bytes={kept}-" and got[0]["if_range"] == ctx.nginx_etag()
           and got[0]["status"] == 206 and got[0]["sent"] == len(ctx.package) - kept,
           f"kept {kept} bytes; the second run asked {got}")
    print(f"    the first run ended with {kept} bytes kept; the second asked for {got[0]['range']}")
    expect_installed(ctx, marker, v, log)


def case_changed_file_starts_over(ctx):
    """As above, but the package changed on the server meanwhile (a new modification time,
    so a new ETag): the first request still asks for the rest, nginx answers 200 with the
    whole file, the control keeps that and the package installs."""
    marker = ctx.fresh_update()
    kept = end_run_midway(ctx)
    old_etag = ctx.nginx_etag()
    package = ctx.site.site.root / "packages" / scenario.UPDATE_PACKAGE
    later = package.stat().st_mtime + 3600
    os.utime(package, (later, later))
    ctx.site.proxy.clear()
    (rc, v), log = ctx.watched_script(run_e2e.update_script(ctx, scenario.UPDATE_SETUP_ID))
    expect(rc == 0, f"script exit {rc}: {v}; watcher: {log}")
    got = downloads(ctx)
    expect(got and got[0]["range"] == f"bytes={kept}-" and got[0]["if_range"] == old_etag
           and got[0]["status"] == 200 and got[0]["sent"] == len(ctx.package),
           f"kept {kept} bytes under {old_etag}; the second run asked {got}")
    expect_installed(ctx, marker, v, log)


def case_upload(ctx):
    """An upload POSTed to nginx's /upload reaches the receiver behind it, which stores it."""
    folder = ctx.site.site.root / "uploads" / "77"
    shutil.rmtree(folder, ignore_errors=True)
    (rc, v), log = ctx.watched_script(f"""
  c.productName = "Dic";
  c.productVersion = "3.0";
  c.allowUploads = true;
  c.uploadURL = {js_string(ctx.site.url("/upload"))};
  c.catalogURL = {js_string(ctx.server.url("/cat/upload"))};
  var a = c.GetXMLSetups();
  out("uploading", has(a, "<uploading"));
  out("update", c.Update());
""")
    expect(rc == 0, f"script exit {rc}: {v}; watcher: {log}")
    stored = sorted(folder.glob(f"*-{scenario.UPLOAD_FILE}")) if folder.exists() else []
    posts = [r for r in ctx.site.requests_to("/upload") if r["method"] == "POST"]
    expect(posts and posts[0]["status"] == 200, f"upload requests: {posts}")
    expect(stored and stored[0].read_bytes() == scenario.UPLOAD_CONTENT, f"stored: {stored}")


CASES = [
    ("nginx_products", run_e2e.case_products),
    ("nginx_setups", run_e2e.case_setups),
    ("nginx_update_cut_and_resumed", case_update_cut_and_resumed),
    ("nginx_resumed_across_runs", case_resumed_across_runs),
    ("nginx_changed_file_starts_over", case_changed_file_starts_over),
    ("nginx_upload", case_upload),
    *[("nginx_" + name, case) for name, case in names_cases.CASES],
]


def prepare(ctx):
    expect(ctx.regsvr32() == 0, "regsvr32 failed")
    scenario.prepare(ctx)
    ctx.package = publish_large_update(ctx)
    appdata = ctx.wine.run("cmd", "/c", "echo %APPDATA%", check=True).stdout.decode("latin-1").strip()
    ctx.appdata = ctx.wine.unix_path(appdata)


def run(args, work, results):
    wine = run_e2e.Wine(run_e2e.wine_environment(args.build_dir))
    canned = run_e2e.Server()
    (work / "site").mkdir()
    try:
        with site_nginx.NginxSite(work / "site", work / "server") as site:
            ctx = NginxContext(args.build_dir, wine, canned, site, work)
            ctx.verbose = args.verbose
            try:
                run_e2e.run_prepared(ctx, prepare, CASES, args.only, results)
            finally:
                ctx.wine.run("msiexec", "/qn", "/x", scenario.UPDATE_CODE)
                ctx.regsvr32("/u")
    finally:
        canned.stop()


def main():
    return run_e2e.suite_main("nginx", __doc__, run, missing=lambda: None if site_nginx.available() else
                              "nginx or its JavaScript module is missing (scripts/bootstrap.sh installs both)")


if __name__ == "__main__":
    sys.exit(main())
