"""Signed catalogues end to end, in the nginx suite's prefix and server: the FaultProxy in
front of nginx plays the man in the middle (it rewrites the catalogue nginx serves, or
answers with another one it kept), and a control whose machine lists the vendor's keys
(CatalogKeys) refuses every catalogue it tampered with, replayed or swapped, downloads
nothing, and names the rule in its diagnostic log; the genuine catalogues, one signed by a
new key only (a rotation) and one signed by two keys where two are needed, are accepted
and installed from. zeltoupdate.exe refuses an http chain that nothing authenticates and
installs through a signed one.

Keys and signatures are made by the vendor's tool (the native zelto-catalog)."""
import hashlib
import re
import subprocess
from contextlib import contextmanager

import fault_proxy
import program_cases
import run_e2e
import scenario
from run_e2e import expect

SETTINGS_KEY = r"HKLM\Software\Velmora\ZeltoUpdate"
SERIALS_KEY = r"HKCU\Software\Velmora\ZeltoUpdate\CatalogSerials"
FUTURE = "2099-01-01T00:00:00Z"
PAST = "2020-01-01T00:00:00Z"


class Vendor:
    """Keys A, B and C made by `zelto-catalog key new`, and catalogues signed by `sign`."""

    def __init__(self, ctx):
        self.tool = ctx.tool
        self.folder = ctx.work / "signing"
        self.folder.mkdir(exist_ok=True)
        self.entries = {name: self.run("key", "new", self.folder / name).strip() for name in "abc"}

    def run(self, *args):
        p = subprocess.run([str(self.tool), *map(str, args)], stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=120)
        if p.returncode != 0:
            raise AssertionError(f"zelto-catalog {' '.join(map(str, args))} exited {p.returncode}: "
                                 f"{p.stderr.decode(errors='replace')}")
        return p.stdout.decode()

    def sign(self, content, serial, keys, scope="product:Dic", expires=FUTURE):
        path = self.folder / "catalogue.xml"
        path.write_bytes(content)
        for key in keys:
            self.run("sign", path, "--key", self.folder / f"{key}.pem", "--serial", serial, "--expires", expires,
                     "--scope", scope)
        return path.read_bytes()

    def keys(self, *names):
        return "\\0".join(self.entries[n] for n in names)


def vendor_of(ctx):
    """The run's vendor: its keys are made once."""
    if getattr(ctx, "vendor", None) is None:
        ctx.vendor = Vendor(ctx)
    return ctx.vendor


@contextmanager
def machine_keys(ctx, vendor, names, needed=None):
    """CatalogKeys (and CatalogKeysNeeded) on the machine for the block, the diagnostic log
    on, no serial seen before; the settings key left as it was found."""
    w = ctx.wine
    had_settings = w.reg_query(SETTINGS_KEY) is not None
    w.reg_delete(SERIALS_KEY)
    w.reg_add(SETTINGS_KEY, "CatalogKeys", vendor.keys(*names), kind="REG_MULTI_SZ")
    if needed:
        w.reg_add(SETTINGS_KEY, "CatalogKeysNeeded", str(needed), kind="REG_DWORD")
    w.reg_add(run_e2e.DIAGNOSTIC_LOG_KEY, "Log", "1", kind="REG_DWORD")
    log = run_e2e.diagnostic_log_file(w)
    log.unlink(missing_ok=True)
    try:
        yield log
    finally:
        w.run("reg", "delete", run_e2e.DIAGNOSTIC_LOG_KEY, "/v", "Log", "/f")
        if had_settings:
            for value in ("CatalogKeys", "CatalogKeysNeeded"):
                w.run("reg", "delete", SETTINGS_KEY, "/v", value, "/f")
        else:
            w.reg_delete(SETTINGS_KEY)
        ctx.site.proxy.choose = None


def answering(edits):
    """A proxy choice that gives the n-th catalogue answer the n-th edit (None: as served)."""
    queue = list(edits)

    def choose(request):
        if request["path"].startswith(("/setups", "/products")) and queue:
            edit = queue.pop(0)
            return fault_proxy.Fault("rewrite", edit=edit) if edit else None
        return None
    return choose


def refusals(log):
    """The rules of the catalogue verdicts in the log, in order ("accepted" for the others)."""
    text = log.read_text(encoding="latin-1") if log.exists() else ""
    return [m.group(1) or "accepted" for m in re.finditer(r"\[verify\] catalogue \S+: (?:refused \((\w+)\)|accepted)", text)]


def setups_visit(ctx, count, then=""):
    """A visit that asks GetXMLSetups COUNT times and reports each answer as offered, 226 or
    other, then runs THEN."""
    body = [f"""
  c.productName = "Dic";
  c.productVersion = "3.0";
  c.catalogURL = {scenario.js_string(ctx.site.url("/setups"))};
  c.downloadURL = {scenario.js_string(ctx.site.url("/download?file="))};
  function kind(a) {{
    return has(a, 'id="{scenario.UPDATE_SETUP_ID}"') ? "offered" : has(a, {scenario.js_string(scenario.MESSAGE_226)}) ? "226" : "other";
  }}"""]
    body += [f'  out("s{i}", kind(c.GetXMLSetups()));' for i in range(count)]
    return "\n".join(body) + then


def case_signed_catalogues_refuse_a_man_in_the_middle(ctx):
    """With CatalogKeys (A and B), a setup added, a sha256 swapped for another package's, a
    byte changed, the unsigned file, an older catalogue replayed after a newer one, an
    expired one, another product's, the same serial with other bytes and one signed by an
    unlisted key each answer message 226, and a tampered products catalogue "": nothing is
    downloaded and the log names each rule. The genuine catalogues, and one signed by the new
    key B only (a rotation), are accepted."""
    vendor = vendor_of(ctx)
    root = ctx.site.site.root
    genuine_file = root / "setups" / "Dic" / "3.0.xml"
    products_file = root / "products.xml"
    content, products = genuine_file.read_bytes(), products_file.read_bytes()
    broken_digest = hashlib.sha256((root / "packages" / scenario.BROKEN_PACKAGE).read_bytes()).hexdigest()
    genuine = vendor.sign(content, 10, "a")
    older = vendor.sign(content.replace(b'id="2"', b'id="2" enable="1"'), 9, "a")
    expired = vendor.sign(content, 11, "a", expires=PAST)
    atlas = vendor.sign(content, 12, "a", scope="product:Atlas")
    other_bytes = vendor.sign(content.replace(b"Novos dados", b"Outros dados"), 10, "a")
    unknown = vendor.sign(content, 13, "c")
    rotated = vendor.sign(content, 14, "b")
    steps = [  # (what the man in the middle does, the answer, the rule in the log)
        (None, "offered", "accepted"),
        (lambda b: b.replace(b"</setups>", b'<setup id="9" name="evil.msi" size="1Kb" enable="1"/></setups>'),
         "226", "signature"),
        (lambda b: re.sub(rb'sha256="[0-9a-f]{64}"', f'sha256="{broken_digest}"'.encode(), b, count=1), "226",
         "signature"),
        (lambda b: b.replace(b'prodId="77"', b'prodId="78"'), "226", "signature"),
        (lambda b: content, "226", "unsigned"),
        (lambda b: older, "226", "rollback"),
        (lambda b: expired, "226", "expired"),
        (lambda b: atlas, "226", "scope"),
        (lambda b: other_bytes, "226", "equivocation"),
        (lambda b: unknown, "226", "key"),
        (lambda b: rotated, "offered", "accepted"),
    ]
    products_visit = f"""
  c.productsCatalogURL = {scenario.js_string(ctx.site.url("/products"))};
  out("productsGenuine", c.GetXMLProducts() != "");
  out("productsTampered", c.GetXMLProducts() == "");"""
    try:
        genuine_file.write_bytes(genuine)
        products_file.write_bytes(vendor.sign(products, 10, "a", scope="products"))
        with machine_keys(ctx, vendor, "ab") as log:
            ctx.site.proxy.clear()
            ctx.site.proxy.choose = answering([edit for edit, _, _ in steps] +
                                              [None, lambda b: b.replace(b"<productCode>", b"<productCode>x", 1)])
            rc, v = ctx.script(setups_visit(ctx, len(steps), products_visit))
            seen = ctx.wine.reg_query(SERIALS_KEY)
            expect(rc == 0, f"script exit {rc}: {v}")
            answers = [v.get(f"s{i}") for i in range(len(steps))]
            expect(answers == [a for _, a, _ in steps], f"answers {answers}")
            expect(v.get("productsGenuine") == "true" and v.get("productsTampered") == "true", f"products: {v}")
            expect(refusals(log) == [r for _, _, r in steps] + ["accepted", "signature"],
                   f"log verdicts {refusals(log)}")
            expect(not ctx.site.requests_to("/download"), f"downloads: {ctx.site.requests_to('/download')}")
            expect(seen and re.search(r"product:dic\s+REG_SZ\s+14 [0-9a-f]{64}", seen, re.I)
                   and re.search(r"products\s+REG_SZ\s+10 ", seen), f"serials kept: {seen}")
    finally:
        genuine_file.write_bytes(content)
        products_file.write_bytes(products)


def case_signed_catalogue_threshold_and_install(ctx):
    """CatalogKeysNeeded 2: a catalogue signed by A alone is refused (rule key); the same
    signed by A and B is accepted, and its update downloads and installs."""
    vendor = vendor_of(ctx)
    genuine_file = ctx.site.site.root / "setups" / "Dic" / "3.0.xml"
    content = genuine_file.read_bytes()
    one = vendor.sign(content, 15, "a")
    both = vendor.sign(content, 15, "ab")
    marker = ctx.fresh_update()
    try:
        genuine_file.write_bytes(both)
        with machine_keys(ctx, vendor, "ab", needed=2) as log:
            ctx.site.proxy.choose = answering([lambda b: one, None])
            then = f"""
  c.AddSetup({scenario.UPDATE_SETUP_ID});
  out("update", c.Update());"""
            (rc, v), watcher = ctx.watched_script(setups_visit(ctx, 2, then))
            expect(rc == 0, f"script exit {rc}: {v}; watcher: {watcher}")
            expect(v.get("s0") == "226" and v.get("s1") == "offered" and v.get("update") == "true", f"answers {v}")
            expect(refusals(log) == ["key", "accepted"], f"log verdicts {refusals(log)}")
            expect(marker.exists(), f"the update did not install {marker}")
            expect(len(ctx.site.requests_to("/download")) == 1, f"downloads: {ctx.site.requests_to('/download')}")
    finally:
        genuine_file.write_bytes(content)


def case_program_installs_only_through_an_authenticated_chain(ctx):
    """zeltoupdate.exe update over http: with nothing that authenticates the chain it asks
    nothing, installs nothing and exits 1603 naming CatalogKeys; with CatalogKeys, a
    rewritten catalogue exits 1603 with the rule on stderr and downloads nothing, and the
    signed one installs (exit 0)."""
    vendor = vendor_of(ctx)
    genuine_file = ctx.site.site.root / "setups" / "Dic" / "3.0.xml"
    content = genuine_file.read_bytes()
    update = ("update", "--catalog", ctx.site.url("/setups"), "--product", "Dic", "--version", "3.0", "--download",
              ctx.site.url("/download?file="), "--setup", str(scenario.UPDATE_SETUP_ID), "--quiet")
    marker = ctx.fresh_update()
    rc, out, err = program_cases.program(ctx, *update)
    expect(rc == 1603 and "CatalogKeys" in err and "AllowUnauthenticatedUpdates=1" in err, f"exit {rc}: {err}")
    expect(not ctx.site.proxy.requests, f"requests: {ctx.site.proxy.requests}")
    try:
        genuine_file.write_bytes(vendor.sign(content, 30, "a"))
        with machine_keys(ctx, vendor, "a"):
            ctx.site.proxy.choose = answering([lambda b: b.replace(b'size="', b'size="1', 1)])
            rc, out, err = program_cases.program(ctx, *update)
            expect(rc == 1603 and "refused by the machine's CatalogKeys (signature" in err, f"exit {rc}: {err}")
            expect(not ctx.site.requests_to("/download"), f"downloads: {ctx.site.requests_to('/download')}")
            rc, out, err = program_cases.program(ctx, *update)
            expect(rc == 0 and marker.exists(), f"exit {rc}: {err}")
    finally:
        genuine_file.write_bytes(content)


CASES = [
    ("signed_catalogues_refuse_a_man_in_the_middle", case_signed_catalogues_refuse_a_man_in_the_middle),
    ("signed_catalogue_threshold_and_install", case_signed_catalogue_threshold_and_install),
    ("program_installs_only_through_an_authenticated_chain", case_program_installs_only_through_an_authenticated_chain),
]
