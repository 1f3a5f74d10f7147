#!/usr/bin/env python3
"""End-to-end tests of ZeltoUpdate.ocx under Wine (x64).

usage: run_e2e.py BUILD_DIR [--junit FILE] [--ocx PATH ...] [-k REGEX] [--screenshot FILE.png]
                  [--pictures DIR] [--site DIR] [--tool PATH] [--server reference|nginx] [-v]

BUILD_DIR is a win64 build folder (it holds ZeltoUpdate.ocx and tests/zu_e2e_watcher.exe);
its Wine prefix is prepared with scripts/wine-env.sh (an already running prefix and
wineserver are reused). Each case prints one line "PASS name" / "FAIL name: why"; --junit
writes the results as a JUnit XML file. --ocx adds other builds of the module (the x86
one) to the export-table check; -k runs only the cases whose names match; --screenshot
saves the progress dialog of the installing update as a PNG: the run then uses an Xvfb
display and a Wine prefix of its own (BUILD_DIR/display/wineprefix, made on first use)
instead of the test prefix with its null display driver. --pictures names the folder
that keeps the pictures cases take (default: BUILD_DIR/e2e); the case that hosts the
control in Wine's ATL container borrows such a display for its picture when the run has
none. --site names the folder laid out for the reference server (default:
BUILD_DIR/e2e/site). --tool names the native catalogue tool that the vendor-kit cases
(vendor_kit.py) compare with the control (default: build/native/tools/zelto-catalog/
zelto-catalog); its Windows build is BUILD_DIR/tools/zelto-catalog.exe. --server nginx
serves the site with nginx and examples/server/nginx.conf (site_nginx.py: the reference
server only receives the uploads, and a recording proxy stands in front) instead of the
reference server. The exit status is 1 when any case failed.

The sample site (products catalogue, setups catalogues, packages, the sample page of
examples/page with the control's MSIs and codebase CAB beside it, taken from BUILD_DIR and
the win32 build next to it) is laid out in a folder and served by the reference server of
examples/server, exactly as a vendor would run it;
the cases that need a server misbehaving (a page of HTML, a catalogue for another product,
an upload address) use a second local server with canned answers. Both listen on
127.0.0.1. The runner builds MSI packages with wixl, installs the base product per user with msiexec, adds registry
state with `wine reg add`, registers the module with regsvr32 and drives it with JScript
files run by cscript, as a page would.
"""
import argparse
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import xml.sax.saxutils
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
sys.path.insert(0, str(HERE))

sys.path.insert(0, str(SOURCE / "examples" / "server"))

import bmp_to_png  # noqa: E402
import honest_results  # noqa: E402
import names_cases  # noqa: E402
import only_ours  # noqa: E402
import pe_exports  # noqa: E402
import program_cases  # noqa: E402
import rollout_cases  # noqa: E402
import sample_site  # noqa: E402
import scenario  # noqa: E402
import site_nginx  # noqa: E402
import vendor_kit  # noqa: E402
import zelto_server  # noqa: E402

CONTROL_CLSID = "{87B67A91-B92F-40C1-98D6-033A886E5512}"
PAGE_CLSID = "{AC83D4FD-989F-43F9-9663-D0D09366381D}"
TYPELIB_ID = "{BC9CDE75-5EF7-4A5A-A666-3913DC5F0711}"
PROGID = "ZELTOUPDATE.ZeltoUpdateCtrl.1"
CAT_SCRIPTING = "{7DD95801-9882-11CF-9FA9-00AA006C42C4}"
CAT_INITIALIZING = "{7DD95802-9882-11CF-9FA9-00AA006C42C4}"
ENTRY_POINTS = ["DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"]
WINE_FONTS = Path("/usr/share/wine/fonts")  # scripts/bootstrap.sh installs them (fonts-wine)


# --- Wine -------------------------------------------------------------------------------

def wine_environment(build_dir):
    """The environment that scripts/wine-env.sh sets up for BUILD_DIR's prefix."""
    script = f'source "{SOURCE}/scripts/wine-env.sh" && zu_wine_up "{build_dir}" && env -0'
    out = subprocess.run(["bash", "-c", script], check=True, stdout=subprocess.PIPE,
                         stdin=subprocess.DEVNULL).stdout
    env = {}
    for item in out.split(b"\0"):
        if b"=" in item:
            k, v = item.split(b"=", 1)
            env[k.decode()] = v.decode(errors="replace")
    return env


class Wine:
    # The command that starts a Windows program; a subclass may run it through a wrapper.
    launcher = ("wine",)

    def __init__(self, env):
        self.env = env
        self.prefix = Path(env["WINEPREFIX"])

    def run(self, *args, timeout=180, check=False):
        # Output goes to files, not pipes: a Wine process started on the way (the desktop's
        # explorer.exe) inherits the handles and would keep a pipe open after the program ends.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = subprocess.run([*self.launcher, *args], env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=err, timeout=timeout).returncode
            out.seek(0)
            err.seek(0)
            p = subprocess.CompletedProcess(args, code, out.read(), err.read())
        if check and p.returncode != 0:
            raise AssertionError(f"wine {' '.join(args)} exited {p.returncode}: {p.stderr[-500:]!r}")
        return p

    def start(self, *args):
        return subprocess.Popen([*self.launcher, *args], env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def reg_query(self, key, value=None):
        """The output of `reg query` for KEY (with its subkeys), or None when it is absent."""
        args = ["reg", "query", key] + (["/v", value] if value else ["/s"])
        p = self.run(*args)
        return p.stdout.decode("utf-8", "replace") if p.returncode == 0 else None

    def reg_add(self, key, value, data, kind="REG_SZ"):
        self.run("reg", "add", key, "/v", value, "/t", kind, "/d", data, "/f", check=True)

    def reg_delete(self, key):
        self.run("reg", "delete", key, "/f")

    def unix_path(self, windows_path):
        """C:\\a\\b -> <prefix>/drive_c/a/b"""
        drive, rest = windows_path.split(":", 1)
        assert drive.upper() == "C"
        return self.prefix / "drive_c" / rest.strip("\\").replace("\\", "/")

    def windows_path(self, unix_path):
        return "Z:" + str(Path(unix_path).resolve()).replace("/", "\\")


# --- HTTP server -----------------------------------------------------------------------------

class Server:
    """Serves canned responses by path prefix (longest wins, case ignored) and records
    every request."""

    def __init__(self):
        self.routes = {}
        self.requests = []
        self.lock = threading.Lock()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def log_message(self, *args):
                pass

            def handle_any(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                with outer.lock:
                    outer.requests.append({"method": self.command, "path": self.path,
                                           "headers": dict(self.headers), "body": body})
                    path = self.path.lower()
                    match = max((p for p in outer.routes if path.startswith(p)), key=len, default=None)
                status, ctype, payload = outer.routes[match] if match else (404, "text/plain", b"not found")
                self.send_response(status)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(payload)

            do_GET = do_POST = do_PUT = do_HEAD = handle_any

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def route(self, prefix, payload, status=200, ctype="text/xml"):
        if isinstance(payload, str):
            payload = payload.encode("utf-8")
        with self.lock:
            self.routes[prefix.lower()] = (status, ctype, payload)

    def requests_to(self, prefix):
        with self.lock:
            return [r for r in self.requests if r["path"].lower().startswith(prefix.lower())]

    def stop(self):
        self.httpd.shutdown()


class ReferenceSite(zelto_server.ReferenceServer):
    """The reference server on the sample site's folder, recording every request line."""

    def __init__(self, root):
        super().__init__(root)
        self.requests = []
        recorded = self.requests

        class Recording(self.httpd.RequestHandlerClass):
            def parse_request(self):
                ok = super().parse_request()
                if ok:
                    recorded.append({"method": self.command, "path": self.path})
                return ok

        self.httpd.RequestHandlerClass = Recording

    def requests_to(self, prefix):
        return [r for r in list(self.requests) if r["path"].lower().startswith(prefix.lower())]


# --- the cases ---------------------------------------------------------------------------

class Context:
    def __init__(self, build_dir, wine, server, site, work, extra_ocx, screenshot=None, pictures=None):
        self.build_dir = build_dir
        self.wine = wine
        self.server = server  # canned answers for the misbehaving cases
        self.site = site  # the reference server on the sample site
        self.work = work
        self.extra_ocx = extra_ocx
        self.screenshot = screenshot
        self.pictures = pictures or work
        self.ocx = build_dir / "ZeltoUpdate.ocx"
        self.watcher = build_dir / "tests" / "zu_e2e_watcher.exe"
        self.atlhost = build_dir / "tests" / "zu_e2e_atlhost.exe"
        self.snapshot_exe = build_dir / "tools" / "zelto-catalog.exe"
        self.tool = SOURCE / "build" / "native" / "tools" / "zelto-catalog" / "zelto-catalog"
        self.sample_page = SOURCE / "examples" / "page" / "index.html"
        self.win32_dir = build_dir.parent / "win32"  # the build that makes the codebase CAB
        self.script_count = 0
        self.verbose = False

    def control_packages(self):
        """The control's own packages that the builds made: the MSIs and the codebase CAB."""
        made = [self.build_dir / "packages" / "ZeltoUpdate-x64.msi",
                self.win32_dir / "packages" / "ZeltoUpdate-x86.msi", self.win32_dir / "packages" / "ZeltoUpdate.cab"]
        return [path for path in made if path.exists()]

    def regsvr32(self, *flags):
        return self.wine.run("regsvr32", "/s", *flags, self.wine.windows_path(self.ocx)).returncode

    def script(self, body, timeout=240, wrap=True):
        """Runs a JScript body with `c` the control (without `wrap`, a whole script, written
        in the ANSI code page that cscript reads); returns (exit code, {key: value})."""
        self.script_count += 1
        path = self.work / f"case{self.script_count:02d}.js"
        if wrap:
            path.write_text(scenario.wrap_script(body), encoding="utf-8")
        else:
            path.write_text(body, encoding="cp1252")
        p = self.wine.run("cscript", "//nologo", self.wine.windows_path(path), timeout=timeout)
        values = {}
        for line in p.stdout.decode("latin-1").splitlines():
            if "=" in line:
                k, v = line.split("=", 1)
                values[k.strip()] = v.rstrip("\r\n")
        if self.verbose:
            for k, v in values.items():
                print(f"    script: {k} = {v}")
        return p.returncode, values

    def watched_script(self, body, timeout=int(os.environ.get("ZU_E2E_TIMEOUT", "300")), image=None, wrap=True):
        """Runs a script while the watcher answers the control's windows; returns the
        script's result and the watcher's log lines. With `image` (a .bmp path) the
        watcher saves the progress dialog there before closing it."""
        log = self.work / f"watcher{self.script_count + 1:02d}.log"
        return self.watched(lambda: self.script(body, timeout=timeout, wrap=wrap), log, timeout, image)

    def watched(self, run, log, timeout, image=None):
        """Calls `run` while the watcher answers the windows of the Wine processes it starts
        (closes a finished dialog, OK to errors, No to questions), logging to `log`;
        returns what `run` returned and the watcher's log lines."""
        stop = Path(str(log) + ".stop")
        for f in (log, stop):
            if f.exists():
                f.unlink()
        extra = [self.wine.windows_path(image)] if image else []
        watcher = self.wine.start(self.wine.windows_path(self.watcher), self.wine.windows_path(log),
                                  str(timeout), *extra)
        try:
            result = run()
        finally:
            stop.write_text("stop")
            try:
                watcher.wait(timeout=30)
            except subprocess.TimeoutExpired:
                watcher.kill()
        lines = log.read_text(encoding="utf-8", errors="replace").splitlines() if log.exists() else []
        if self.verbose:
            for line in lines:
                print(f"    watcher: {line}")
        return result, lines


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def expect_values(values, wanted):
    wrong = {k: (values.get(k), v) for k, v in wanted.items() if values.get(k) != v}
    expect(not wrong, f"unexpected values (got, wanted): {wrong}; all: {values}")


def case_exports(ctx):
    """Every build of the module exports exactly the four entry points and imports only
    system DLLs (it is statically linked)."""
    for ocx in [ctx.ocx, *ctx.extra_ocx]:
        names = pe_exports.export_names(ocx)
        expect(sorted(names) == ENTRY_POINTS, f"{ocx}: exports {names}")
        foreign = [d for d in pe_exports.import_dlls(ocx) if d.lower() not in pe_exports.SYSTEM_DLLS]
        expect(not foreign, f"{ocx}: imports non-system DLLs {foreign}")


def case_register(ctx):
    """regsvr32 (twice) writes the class, ProgID, type library and category entries."""
    for attempt in (1, 2):
        expect(ctx.regsvr32() == 0, f"regsvr32 failed on attempt {attempt}")
    w = ctx.wine
    progid = w.reg_query(rf"HKCR\{PROGID}\CLSID")
    expect(progid and CONTROL_CLSID in progid, f"ProgID CLSID: {progid}")
    cls = rf"HKCR\CLSID\{CONTROL_CLSID}"
    checks = {
        cls: "ZeltoUpdate Control",
        cls + r"\ProgID": PROGID,
        cls + r"\MiscStatus\1": "131473",
        cls + r"\MiscStatus": "0",
        cls + r"\Version": "1.0",
        cls + r"\TypeLib": TYPELIB_ID,
        cls + r"\ToolboxBitmap32": ", 1",
        cls + r"\InprocServer32": "Apartment",
        rf"HKCR\CLSID\{PAGE_CLSID}": "ZeltoUpdate Property Page",
        rf"HKCR\TypeLib\{TYPELIB_ID}\1.0": "ZeltoUpdate ActiveX Control module",
    }
    for key, text in checks.items():
        out = w.reg_query(key)
        expect(out is not None and text in out, f"{key} lacks {text!r}: {out}")
    expect(w.reg_query(cls + r"\Control") is not None, "no Control key")
    expect(w.reg_query(rf"HKCR\CLSID\{PAGE_CLSID}\ProgID") is None, "the page's ProgID is written")
    cats = w.reg_query(cls + r"\Implemented Categories")
    expect(cats and CAT_SCRIPTING in cats and CAT_INITIALIZING in cats, f"categories: {cats}")
    listed = w.reg_query(cls)
    expect(listed.count(r"\ProgID") == 1, "entries written twice")


def case_defaults_and_names(ctx):
    """A new control's defaults; names in any case reach the same member; writes coerce."""
    rc, v = ctx.script(scenario.DEFAULTS_AND_NAMES)
    expect(rc == 0, f"script exit {rc}: {v}")
    expect_values(v, scenario.DEFAULTS_AND_NAMES_EXPECTED)


def case_method_arguments(ctx):
    """AddSetup/RemoveSetup take one 16-bit argument; wrong counts and values fail as the
    platform reports them; unknown names are not found."""
    rc, v = ctx.script(scenario.METHOD_ARGUMENTS)
    expect(rc == 0, f"script exit {rc}: {v}")
    expect_values(v, scenario.METHOD_ARGUMENTS_EXPECTED)


def case_products(ctx):
    """GetXMLProducts keeps only the installed product; empty URL answers ""; an
    unreachable server fails the call with the platform's code."""
    rc, v = ctx.script(scenario.products_script(ctx.site.url("/products")))
    expect(rc == 0, f"script exit {rc}: {v}")
    expect_values(v, scenario.PRODUCTS_EXPECTED)


def case_setups(ctx):
    """GetXMLSetups offers the outdated file's setup and drops the others."""
    rc, v = ctx.script(scenario.setups_script(ctx.site.url("/setups")))
    expect(rc == 0, f"script exit {rc}: {v}")
    expect_values(v, scenario.SETUPS_EXPECTED)
    sent = ctx.site.requests_to("/setups")
    expect(sent and sent[-1]["path"].endswith("productName=Dic&productVersion=3.0"),
           f"catalogue request: {[r['path'] for r in sent]}")


def case_setups_messages(ctx):
    """GetXMLSetups answers the error catalogue with messages 225, 226 and 227."""
    rc, v = ctx.script(scenario.setups_messages_script(ctx.site.url("/setups"), ctx.server))
    expect(rc == 0, f"script exit {rc}: {v}")
    expect_values(v, scenario.SETUPS_MESSAGES_EXPECTED)


DIAGNOSTIC_LOG_KEY = r"HKCU\Software\Velmora\ZeltoUpdate"  # its DWORD Log = 1 switches the log on


def diagnostic_log_file(wine):
    """The user's diagnostic log file (it may not exist yet)."""
    local = wine.run("cmd", "/c", "echo %LOCALAPPDATA%", check=True).stdout.decode("latin-1").strip()
    return wine.unix_path(local + r"\Velmora\ZeltoUpdate") / "zeltoupdate.log"


def case_diagnostic_log(ctx):
    """The user's Log value switches the diagnostic log on: the same visit then leaves its
    catalogue request and the evaluation's decisions in LOCALAPPDATA; without it, no file."""
    w = ctx.wine
    log = diagnostic_log_file(w)
    shutil.rmtree(log.parent, ignore_errors=True)
    key = DIAGNOSTIC_LOG_KEY
    script = scenario.setups_script(ctx.site.url("/setups"))
    rc, v = ctx.script(script)
    expect(rc == 0 and not log.exists(), f"without the Log value: exit {rc}, file {log.exists()}")
    w.reg_add(key, "Log", "1", kind="REG_DWORD")
    try:
        rc, v = ctx.script(script)
    finally:
        w.run("reg", "delete", key, "/v", "Log", "/f")
    expect(rc == 0, f"script exit {rc}: {v}")
    text = log.read_text(encoding="latin-1") if log.exists() else ""
    request = "[http] GET " + ctx.site.url("/setups") + "?productName=Dic&productVersion=3.0 -> answered"
    expect(request in text and "[evaluation] file " in text, f"log {log}: {text!r}")


def update_script(ctx, setup_id):
    return scenario.update_script(ctx.site.url("/setups"), ctx.site.url("/download?file="), setup_id)


def case_update_installs(ctx):
    """AddSetup + Update downloads the update package, installs it through msi.dll,
    deletes the downloaded file and returns true."""
    target = ctx.wine.unix_path(scenario.INSTALL_DIR) / scenario.UPDATE_MARKER
    if target.exists():
        target.unlink()
    image = ctx.work / "progress.bmp" if ctx.screenshot else None
    try:
        (rc, v), log = ctx.watched_script(update_script(ctx, scenario.UPDATE_SETUP_ID), image=image)
    finally:
        if image and image.exists():
            bmp_to_png.convert(image, ctx.screenshot)
            print(f"progress dialog saved as {ctx.screenshot}")
    expect(rc == 0, f"script exit {rc}: {v}; watcher: {log}")
    expect_values(v, {"offered": "true", "update": "true"})
    got = ctx.site.requests_to("/download")
    expect(any(r["path"] == f"/download?file={scenario.UPDATE_PACKAGE}&codProduto=77" for r in got),
           f"download requests: {[r['path'] for r in got]}")
    expect(target.exists(), f"the update package did not install {target}")
    expect(v.get("downloadLeft") == "false", f"downloaded file left behind: {v}")
    expect(not any(line.startswith("ERRO") for line in log), f"error boxes: {log}")


def case_update_failure(ctx):
    """An installer failure shows the right "Erro" box and Update returns false. With a
    display, the dialog of the failed run is kept as progress-dialog-failed.png and its
    "Erro" box as error-box.png."""
    image = ctx.work / "failed.bmp" if ctx.screenshot else None
    try:
        (rc, v), log = ctx.watched_script(update_script(ctx, scenario.BROKEN_SETUP_ID), image=image)
    finally:
        pictures = [(image, "progress-dialog-failed.png"), (ctx.work / "failed-box.bmp", "error-box.png")]
        for bmp, png in pictures if image else []:
            if bmp.exists():
                ctx.pictures.mkdir(parents=True, exist_ok=True)
                bmp_to_png.convert(bmp, ctx.pictures / png)
                print(f"{png} saved in {ctx.pictures}")
    expect(rc == 0, f"script exit {rc}: {v}; watcher: {log}")
    expect_values(v, {"offered": "true", "update": "false"})
    errors = [line for line in log if line.startswith("ERRO")]
    expect(errors and scenario.BROKEN_MESSAGE_START in errors[0], f"error boxes: {log}")


def case_upload(ctx):
    """With uploads allowed, Update sends the collected file to the upload address."""
    ctx.server.requests.clear()
    (rc, v), log = ctx.watched_script(scenario.upload_script(ctx.server))
    expect(rc == 0, f"script exit {rc}: {v}; watcher: {log}")
    posts = [r for r in ctx.server.requests_to("/up") if r["method"] == "POST"]
    expect(posts, f"no upload reached the server; requests: {[r['path'] for r in ctx.server.requests]}")
    expect(posts[0]["path"] == "/up?codProduto=77", f"upload path {posts[0]['path']}")
    expect(scenario.UPLOAD_CONTENT in posts[0]["body"], "the file's content is not in the upload")


def run_atlhost(wine, ctx, *args):
    """Runs the ATL host program; returns (exit code, its output)."""
    p = wine.run(wine.windows_path(ctx.atlhost), *args, timeout=150)
    out = p.stdout.decode("utf-8", "replace")
    if ctx.verbose:
        for line in out.splitlines():
            print(f"    atlhost: {line}")
    return p.returncode, out


def case_atl_paint(ctx):
    """Hosted by Wine's ATL container (a child window of class AtlAxWin100 named by the
    ProgID), the control paints in its place: white inside, the ellipse's outline at both
    ends of the middle row, the container's grey around it. The same in a plain in-place
    site that offers no windowless activation, where the control paints in a window of its
    own. The pictures are kept as atl-host.png and windowed-site.png."""
    display = None if ctx.screenshot else VirtualDisplay(ctx.build_dir)  # the pictures need a display
    wine = display.wine if display else ctx.wine
    runs = {"paint": "atl-host", "paint-windowed": "windowed-site"}
    results = {}
    try:
        if display:
            expect(wine.run("regsvr32", "/s", wine.windows_path(ctx.ocx)).returncode == 0,
                   "regsvr32 failed in the display prefix")
        for mode, name in runs.items():
            image = ctx.work / f"{name}.bmp"
            results[mode] = run_atlhost(wine, ctx, mode, wine.windows_path(image))
            if image.exists():
                ctx.pictures.mkdir(parents=True, exist_ok=True)
                bmp_to_png.convert(image, ctx.pictures / f"{name}.png")
                print(f"control in {mode}: picture saved as {ctx.pictures / (name + '.png')}")
    finally:
        if display:
            display.close()
    for mode, (code, out) in results.items():
        expect(code == 0, f"atlhost {mode} exited {code}:\n{out}")


def case_atl_reentry(ctx):
    """In Wine's ATL container, while Update's dialog is up the page calls again: Update,
    GetXMLSetups, AddSetup and a property write fail with 0x800700AA and a read answers;
    the page then closes (its references and the container's go) and the first Update
    still returns true, after which the control ends."""
    code, out = run_atlhost(ctx.wine, ctx, "reenter")
    expect(code == 0, f"atlhost reenter exited {code}:\n{out}")


def case_unregister(ctx):
    """regsvr32 /u removes the class, ProgID and type library keys; the category
    definitions stay."""
    expect(ctx.regsvr32("/u") == 0, "regsvr32 /u failed")
    w = ctx.wine
    for key in (rf"HKCR\CLSID\{CONTROL_CLSID}", rf"HKCR\{PROGID}", rf"HKCR\CLSID\{PAGE_CLSID}",
                rf"HKCR\TypeLib\{TYPELIB_ID}\1.0\409"):
        expect(w.reg_query(key) is None, f"{key} still present")
    for cat in (CAT_SCRIPTING, CAT_INITIALIZING):
        expect(w.reg_query(rf"HKCR\Component Categories\{cat}") is not None, f"category {cat} gone")
    rc, v = ctx.script("out('created', 'yes');")
    expect(rc != 0, "the control can still be created")


CASES = [
    ("exports", case_exports),
    ("register", case_register),
    ("defaults_and_names", case_defaults_and_names),
    ("method_arguments", case_method_arguments),
    ("products", case_products),
    ("setups", case_setups),
    ("setups_messages", case_setups_messages),
    ("diagnostic_log", case_diagnostic_log),
    ("update_installs", case_update_installs),
    ("update_failure", case_update_failure),
    ("upload", case_upload),
    *names_cases.CASES,
    *program_cases.CASES,  # they leave the products as the cases before left them
    *rollout_cases.CASES,
    *sample_site.CASES,  # before the vendor-kit cases, which publish a broken package on purpose
    *vendor_kit.CASES,
    *honest_results.CASES,
    *only_ours.CASES,
    ("atl_paint", case_atl_paint),
    ("atl_reentry", case_atl_reentry),
    ("unregister", case_unregister),
]


class VirtualDisplay:
    """An Xvfb display and a Wine prefix of its own that uses it (BUILD_DIR/display), for
    runs that take screenshots: the test prefix keeps its null display driver. The prefix
    is made like the test prefix (same environment), only with the display set."""

    def __init__(self, build_dir):
        number = next(n for n in range(90, 200) if not Path(f"/tmp/.X{n}-lock").exists())
        self.xvfb = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.prepare(build_dir, number)
        except BaseException:
            self.xvfb.terminate()
            self.xvfb.wait()
            raise

    def prepare(self, build_dir, number):
        time.sleep(1.0)
        env = wine_environment(build_dir)  # the test prefix's settings...
        env["WINEPREFIX"] = str(build_dir / "display" / "wineprefix")  # ...for another prefix
        env["DISPLAY"] = f":{number}"
        self.wine = Wine(env)
        marker = self.wine.prefix / ".zu-display"
        if not marker.exists():
            shutil.rmtree(self.wine.prefix, ignore_errors=True)
            self.wine.prefix.mkdir(parents=True)
            subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=300)
            self.wine.run("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f")
            # A crashing program ends at once instead of waiting in the debugger.
            self.wine.run("reg", "add", r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug", "/v",
                          "Debugger", "/d", "", "/f")
            self.stop_wineserver()
            marker.write_text("x11 driver on Xvfb\n")
        self.install_wine_fonts()

    def install_wine_fonts(self):
        """Wine's own fonts (Debian's fonts-wine) into the prefix's Fonts folder, the only
        place this Wine looks for them: without Marlett the caption buttons are drawn as
        letters (an "r" for the close cross)."""
        fonts = self.wine.prefix / "drive_c" / "windows" / "Fonts"
        fonts.mkdir(parents=True, exist_ok=True)
        for font in WINE_FONTS.glob("*"):
            if not (fonts / font.name).exists():
                shutil.copyfile(font, fonts / font.name)

    def stop_wineserver(self):
        subprocess.run(["wineserver", "-k"], env=self.wine.env, stdin=subprocess.DEVNULL, timeout=60)
        subprocess.run(["wineserver", "-w"], env=self.wine.env, stdin=subprocess.DEVNULL, timeout=60)

    def close(self):
        self.stop_wineserver()
        self.xvfb.terminate()
        self.xvfb.wait()


def write_junit(path, results, elapsed):
    failures = sum(1 for r in results if r[1] is not None)
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        f.write(f'<testsuite name="e2e" tests="{len(results)}" failures="{failures}" errors="0" '
                f'time="{elapsed:.1f}">\n')
        for name, error, seconds in results:
            f.write(f'  <testcase classname="e2e" name="{name}" time="{seconds:.1f}"')
            if error is None:
                f.write("/>\n")
            else:
                msg = xml.sax.saxutils.quoteattr(error.splitlines()[0][:500] if error else "failed")
                f.write(f">\n    <failure message={msg}>{xml.sax.saxutils.escape(error)}</failure>\n"
                        "  </testcase>\n")
        f.write("</testsuite>\n")


def run_case(name, case, results):
    """Runs CASE(), prints PASS/FAIL NAME and appends (name, error or None, seconds)."""
    t0 = time.time()
    try:
        case()
        error = None
        print(f"PASS {name}", flush=True)
    except Exception as e:  # noqa: BLE001 - every failure is a case result
        error = str(e) if isinstance(e, AssertionError) else f"{e}\n{traceback.format_exc()}"
        print(f"FAIL {name}: {error}", flush=True)
    results.append((name, error, time.time() - t0))


def finish(label, results, junit, start):
    """Prints "LABEL: N passed, N failed", writes JUNIT when given; the exit status."""
    failed = sum(1 for r in results if r[1] is not None)
    print(f"{label}: {len(results) - failed} passed, {failed} failed")
    if junit:
        write_junit(junit, results, time.time() - start)
    return 1 if failed else 0


def run_prepared(ctx, prepare, cases, only, results):
    """PREPARE(ctx) as the case "prepare", then, when it passed, every case of CASES
    (name, case(ctx)) whose name matches ONLY."""
    run_case("prepare", lambda: prepare(ctx), results)
    if results[-1][1] is None:
        for name, case in cases:
            if not only or re.search(only, name):
                run_case(name, lambda: case(ctx), results)


def suite_main(label, doc, run, missing=None):
    """The command line of a runner of Wine cases: BUILD_DIR [--junit FILE] [-k REGEX] [-v];
    RUN(args, work, results) in a fresh BUILD_DIR/LABEL; MISSING() names what the machine
    lacks for it (one failure), or None. The exit status."""
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("--junit", type=Path)
    parser.add_argument("-k", dest="only", default="")
    parser.add_argument("-v", dest="verbose", action="store_true")
    args = parser.parse_args()
    args.build_dir = args.build_dir.resolve()
    work = args.build_dir / label
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    start = time.time()
    results = []
    lacking = missing() if missing else None
    try:
        if lacking:
            raise AssertionError(lacking)
        run(args, work, results)
    except Exception as e:  # noqa: BLE001 - a run that cannot start is one failure
        results.append(("setup", str(e) if lacking else traceback.format_exc(), time.time() - start))
        print("FAIL setup:\n" + results[-1][1])
    return finish(label, results, args.junit, start)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("--junit", type=Path)
    parser.add_argument("--ocx", type=Path, action="append", default=[])
    parser.add_argument("-k", dest="only", default="")
    parser.add_argument("--screenshot", type=Path)
    parser.add_argument("--pictures", type=Path)
    parser.add_argument("--site", type=Path)
    parser.add_argument("--tool", type=Path)
    parser.add_argument("--server", choices=("reference", "nginx"), default="reference")
    parser.add_argument("-v", dest="verbose", action="store_true")
    args = parser.parse_args()
    build_dir = args.build_dir.resolve()

    print("e2e: the Wine prefix" + (" on a virtual display" if args.screenshot else "") +
          " (made on first use: about a minute)", flush=True)
    display = VirtualDisplay(build_dir) if args.screenshot else None
    wine = display.wine if display else Wine(wine_environment(build_dir))
    server = Server()
    work = build_dir / "e2e"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    site_root = (args.site or work / "site").resolve()
    site_root.mkdir(parents=True, exist_ok=True)
    if args.server == "nginx":
        site = site_nginx.NginxSite(site_root, work / "server").__enter__()
        print(f"e2e: the site served by nginx with {site_nginx.CONFIGURATION.relative_to(SOURCE)}", flush=True)
    else:
        site = ReferenceSite(site_root).__enter__()
        print("e2e: the site served by the reference server (examples/server/zelto_server.py)", flush=True)
    ctx = Context(build_dir, wine, server, site, work, [p.resolve() for p in args.ocx],
                  args.screenshot.resolve() if args.screenshot else None,
                  args.pictures.resolve() if args.pictures else None)
    ctx.verbose = args.verbose
    if args.tool:
        ctx.tool = args.tool.resolve()

    start = time.time()
    results = []
    try:
        print("e2e: preparing the sample world: packages built with wixl, products installed, the sample site",
              flush=True)
        scenario.prepare(ctx)
    except Exception:
        results.append(("prepare", traceback.format_exc(), time.time() - start))
        print("FAIL prepare:\n" + results[-1][1])
    if not results:
        for name, case in CASES:
            if args.only and not re.search(args.only, name):
                continue
            run_case(name, lambda: case(ctx), results)
    server.stop()
    site.__exit__(None, None, None)
    if display:
        display.close()
    return finish("e2e", results, args.junit, start)


if __name__ == "__main__":
    sys.exit(main())
