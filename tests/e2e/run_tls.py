#!/usr/bin/env python3
"""https under Wine for real: the registered ZeltoUpdate.ocx against nginx with TLS on
loopback, with certificates from throwaway roots made by the run.

usage: run_tls.py BUILD_DIR [--junit FILE] [-k REGEX] [-v]

BUILD_DIR is a win64 build folder, its prefix the one of scripts/wine-env.sh (the
end-to-end runner's). The run makes, in BUILD_DIR/tls, two roots with openssl (one
trusted, one not) and four server certificates: a good one for localhost and 127.0.0.1,
one signed by the other root, one for another name, one expired. nginx (a child process
with its own prefix there) serves each on a free loopback port, in front of the
reference server on the sample site (catalogues, packages) and of a server with canned
answers (the upload catalogue and address); /downgrade/... answers a redirect to a plain
http server that must never be asked anything.

Wine's crypt32 takes its trusted roots from the host's bundle
(/etc/ssl/certs/ca-certificates.crt). Every Wine process of the run is therefore started
in a mount namespace of its own (`unshare -m`, as root) in which a copy of that bundle
with the trusted test root is bind-mounted over it: those processes trust the root,
nothing else on the machine sees it. When that is not possible the run says so and fails.

The cases register the module, install the sample product (as the end-to-end runner
does), switch the diagnostic log on for the run and take everything back at the end.
Each prints "PASS name" / "FAIL name: why"; --junit writes the results as JUnit XML; the
exit status is 1 when any case failed.
"""
import copy
import re
import subprocess
import sys
from functools import partial
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import run_e2e  # noqa: E402
import scenario  # noqa: E402
import tls_nginx  # noqa: E402
import tls_pki  # noqa: E402
from run_e2e import expect, expect_values  # noqa: E402
from scenario import js_string  # noqa: E402

SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
TRUSTED_ROOT, OTHER_ROOT = "trusted-root", "other-root"
GOOD = "trusted"
CERTIFICATES = [
    tls_pki.ServerCertificate(GOOD, TRUSTED_ROOT),
    tls_pki.ServerCertificate("untrusted_root", OTHER_ROOT),
    tls_pki.ServerCertificate("wrong_name", TRUSTED_ROOT, names=("DNS:wrong.example",)),
    tls_pki.ServerCertificate("expired", TRUSTED_ROOT, days=(-3, -1)),
]

# What a refused certificate may show as in the log: the WinINet code of the fault, as
# Windows reports it, or a code that says no more than "the certificate was not accepted".
# Wine 8 gives 0x800C0019 for every fault through XMLHTTP (the catalogues) and 12057 for
# an unknown root through WinINet (revocation cannot be checked on a chain it does not trust).
GENERIC_CERTIFICATE_FAILURES = {
    "0x80072F17": "ERROR_INTERNET_SEC_CERT_ERRORS (12055)",
    "0x80072F19": "ERROR_INTERNET_SEC_CERT_REV_FAILED (12057)",
    "0x80072F89": "ERROR_INTERNET_SEC_INVALID_CERT (12169)",
    "0x80072F8F": "ERROR_INTERNET_SECURE_FAILURE (12175)",
    "0x800C0019": "INET_E_INVALID_CERTIFICATE",
}
CERTIFICATE_FAULTS = {
    "untrusted_root": {"0x80072F0D": "ERROR_INTERNET_INVALID_CA (12045)"},
    "wrong_name": {"0x80072F06": "ERROR_INTERNET_SEC_CERT_CN_INVALID (12038)"},
    "expired": {"0x80072F05": "ERROR_INTERNET_SEC_CERT_DATE_INVALID (12037)"},
}

# `sh` gets the bundle as $0 and the command to run as "$@".
MOUNT_BUNDLE = f'mount --bind "$0" {SYSTEM_BUNDLE} && exec "$@"'


def with_private_bundle(bundle, *command):
    """COMMAND in a mount namespace of its own where the system's bundle is BUNDLE."""
    return ["unshare", "-m", "sh", "-c", MOUNT_BUNDLE, str(bundle), *command]


class PrivateBundleWine(run_e2e.Wine):
    """Wine whose every process trusts the roots of BUNDLE, and only those processes."""

    def __init__(self, env, bundle):
        super().__init__(env)
        self.launcher = tuple(with_private_bundle(bundle, "wine"))


def check_private_bundle(bundle, root):
    """Fails unless a namespace sees BUNDLE at the system's path while the machine keeps its own."""
    p = subprocess.run(with_private_bundle(bundle, "cmp", "-s", str(bundle), SYSTEM_BUNDLE),
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    expect(p.returncode == 0, f"cannot show a test bundle at {SYSTEM_BUNDLE} in a private mount namespace "
                              f"(unshare -m and mount --bind, as root): exit {p.returncode}, "
                              f"{p.stderr.decode(errors='replace').strip()}")
    expect(root.read_bytes() not in Path(SYSTEM_BUNDLE).read_bytes(), "the machine's own bundle holds the test root")


class HttpsFront:
    """A local http server as the cases reach it: through one of nginx's TLS servers. Its
    requests, routes and folder are the server's own."""

    def __init__(self, nginx, name, backend):
        self.nginx, self.name, self.backend = nginx, name, backend

    def url(self, path):
        return self.nginx.url(self.name, path)

    def __getattr__(self, attribute):
        return getattr(self.backend, attribute)


def locations(site, canned, plain):
    """Every TLS server's routes: the upload catalogue and address to the canned server, a
    redirect down to plain http under /downgrade/, everything else to the reference site."""
    return f"""
        location /downgrade/ {{ rewrite ^/downgrade/(.*)$ http://127.0.0.1:{plain.port}/$1 redirect; }}
        location /cat/ {{ proxy_pass http://127.0.0.1:{canned.port}; }}
        location = /up {{ proxy_pass http://127.0.0.1:{canned.port}; }}
        location / {{ proxy_pass http://127.0.0.1:{site.port}; }}"""


class TlsContext(run_e2e.Context):
    """The end-to-end context with its two servers reached through nginx's good server."""

    def __init__(self, build_dir, wine, nginx, site, canned, plain, work):
        super().__init__(build_dir, wine, HttpsFront(nginx, GOOD, canned), HttpsFront(nginx, GOOD, site), work, [])
        self.nginx = nginx
        self.plain = plain  # the http server that a downgrade would reach
        self.log = None

    def logged_script(self, body):
        """Runs a watched script with a fresh diagnostic log: (values, log text)."""
        if self.log.exists():
            self.log.unlink()
        (rc, v), boxes = self.watched_script(body)
        expect(rc == 0, f"script exit {rc}: {v}; watcher: {boxes}")
        return v, self.log.read_text(encoding="latin-1") if self.log.exists() else ""


def logged_code(log, url):
    """The failure code the log gives for a request to URL (its query may follow), or None."""
    m = re.search(re.escape("[http] GET " + url) + r"\S* -> error (0x[0-9A-F]{8})", log)
    return m.group(1) if m else None


def case_certificate_refused(ctx, server):
    """A server whose certificate fails (SERVER) fails like an unreachable one: GetXMLSetups
    answers message 227, GetXMLProducts fails, Update fails its download, nothing is
    served; the log holds the platform's code of each failed request."""
    before = len(ctx.site.requests)
    bad = partial(ctx.nginx.url, server)
    v, log = ctx.logged_script(f"""
  c.productName = "Dic";
  c.productVersion = "3.0";
  c.catalogURL = {js_string(bad("/setups"))};
  out("m227", has(c.GetXMLSetups(), {js_string(scenario.MESSAGE_227)}));
  c.productsCatalogURL = {js_string(bad("/products"))};
  out("productsFail", code(function () {{ c.GetXMLProducts(); }}) != "none");
""" + scenario.update_script(ctx.site.url("/setups"), bad("/download?file="), scenario.UPDATE_SETUP_ID))
    expect_values(v, {"m227": "true", "productsFail": "true", "offered": "true", "update": "false"})
    served = [r["path"] for r in ctx.site.requests[before:]]
    expect(served == ["/setups?productName=Dic&productVersion=3.0"], f"served past the bad certificate: {served}")
    allowed = {**CERTIFICATE_FAULTS[server], **GENERIC_CERTIFICATE_FAILURES}
    codes = {path: logged_code(log, bad(path)) for path in ("/setups", "/products", "/download")}
    print(f"    {server}: " + ", ".join(f"{p} {c} {allowed.get(c, '')}".rstrip() for p, c in codes.items()))
    expect(all(c in allowed for c in codes.values()), f"codes {codes}, expected one of {sorted(allowed)}; log:\n{log}")


def case_downgrade_refused(ctx, what):
    """An https address that redirects to http is not followed (the http server is asked
    nothing): for the catalogue GetXMLSetups answers message 227, for a package Update fails."""
    ctx.plain.requests.clear()
    paths = {"catalogue": "/setups", "download": "/download?file="}
    urls = {k: ctx.site.url(("/downgrade" if k == what else "") + path) for k, path in paths.items()}
    script = scenario.update_script(urls["catalogue"], urls["download"], scenario.UPDATE_SETUP_ID)
    if what == "catalogue":  # no catalogue, nothing to update: Update would fail on the empty choice
        script = script[:script.index("  c.AddSetup(")]
    v, log = ctx.logged_script(script + f"  out(\"m227\", has(a, {js_string(scenario.MESSAGE_227)}));\n")
    asked = [r["path"] for r in ctx.plain.requests]
    expect(not asked, f"the http server was asked {asked}; log:\n{log}")
    wanted = {"catalogue": {"m227": "true", "offered": "false"},
              "download": {"m227": "false", "offered": "true", "update": "false"}}
    expect_values(v, wanted[what])


def case_https_page(ctx):
    """A page at the good server's https origin, on the allow-list, drives both https
    catalogues (the Windows test program's TlsPageTest, given that origin)."""
    origin = ctx.nginx.url(GOOD, "")
    wine = copy.copy(ctx.wine)
    wine.env = dict(ctx.wine.env, ZU_TLS_BASE=origin)
    program = ctx.build_dir / "tests" / "zu_tests.exe"
    p = wine.run(wine.windows_path(program), "--gtest_filter=TlsPageTest.*", timeout=300)
    out = p.stdout.decode("utf-8", "replace")
    if ctx.verbose:
        print(out)
    expect(p.returncode == 0 and "[  PASSED  ] 1 test" in out and "SKIPPED" not in out,
           f"zu_tests exited {p.returncode}:\n{out[-3000:]}")


CASES = [
    ("https_products", run_e2e.case_products),
    ("https_setups", run_e2e.case_setups),
    ("https_update_installs", run_e2e.case_update_installs),
    ("https_upload", run_e2e.case_upload),
    *[(f"certificate_{server}_refused", partial(case_certificate_refused, server=server))
      for server in CERTIFICATE_FAULTS],
    ("https_to_http_catalogue_refused", partial(case_downgrade_refused, what="catalogue")),
    ("https_to_http_download_refused", partial(case_downgrade_refused, what="download")),
    ("https_page_catalogues", case_https_page),
]


def prepare(ctx, bundle, root):
    """The namespace checked, the module registered, the sample world in place, the log on."""
    check_private_bundle(bundle, root)
    expect(ctx.regsvr32() == 0, "regsvr32 failed")
    scenario.prepare(ctx)
    ctx.log = run_e2e.diagnostic_log_file(ctx.wine)
    ctx.wine.reg_add(run_e2e.DIAGNOSTIC_LOG_KEY, "Log", "1", kind="REG_DWORD")
    # The plain server answers what a followed downgrade would ask for, as an attacker would.
    package = (ctx.site.site.root / "packages" / scenario.UPDATE_PACKAGE).read_bytes()
    ctx.plain.route("/setups", scenario.setups_catalog())
    ctx.plain.route("/download", package, ctype="application/octet-stream")


def restore(ctx):
    ctx.wine.run("reg", "delete", run_e2e.DIAGNOSTIC_LOG_KEY, "/v", "Log", "/f")
    ctx.regsvr32("/u")


def run(args, work, results):
    pki = tls_pki.Pki(work / "pki")
    certificates = {c.name: pki.issue(c) for c in CERTIFICATES}
    bundle = pki.bundle(SYSTEM_BUNDLE, [TRUSTED_ROOT])
    wine = PrivateBundleWine(run_e2e.wine_environment(args.build_dir), bundle)
    canned, plain = run_e2e.Server(), run_e2e.Server()
    (work / "site").mkdir()
    try:
        with run_e2e.ReferenceSite(work / "site") as site, \
                tls_nginx.Nginx(work / "nginx", certificates, locations(site, canned, plain)) as nginx:
            ctx = TlsContext(args.build_dir, wine, nginx, site, canned, plain, work)
            ctx.verbose = args.verbose
            try:
                run_e2e.run_prepared(ctx, lambda c: prepare(c, bundle, pki.root(TRUSTED_ROOT)[0]), CASES, args.only,
                                     results)
            finally:
                restore(ctx)
    finally:
        canned.stop()
        plain.stop()


def main():
    return run_e2e.suite_main("tls", __doc__, run)


if __name__ == "__main__":
    sys.exit(main())
