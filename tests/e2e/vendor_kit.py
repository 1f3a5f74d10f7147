"""End-to-end checks of the vendor's catalogue tool against the control under Wine, on the
sample world of scenario.py:

- snapshot_explain: `zelto-catalog.exe snapshot` (Windows build, under Wine) describes the
  machine for a table of catalogues; the native `zelto-catalog explain` on each description
  must name the same offered setups (ids, in order), the same message and folder code, and
  the same upload section as the control's GetXMLSetups for the same catalogue;
- snapshot_time_zone: the snapshot writes Wine's system time zone as a POSIX rule;
- hash_accepted / hash_refused: a catalogue whose sha256 and bytes `zelto-catalog hash`
  filled, served by the reference server: the control installs the package it names, and
  refuses one altered after hashing (same length, one byte changed) in the download phase.
  The refusal ends the run in the download phase: the download title still up, the status
  line "Instalação não efectuada.", an "Erro" box that names the file and the checksum,
  the received file deleted, nothing installed."""
import json
import os
import re
import subprocess

import scenario

COMPONENT = "{6F1C2A10-1111-4A4B-9C3D-0000000000D1}"  # the base product's dados.txt
EQUAL_INSTANT = 1592222400  # 2020-06-15 12:00:00 UTC, the last write of igual.txt and antigo.txt
DOWNLOAD_TITLE = "A transferir as actualiza\u00e7\u00f5es"
NOT_DONE = "Instala\u00e7\u00e3o n\u00e3o efectuada."
CHECKSUM_WRONG = "a soma de verifica\u00e7\u00e3o est\u00e1 errada"


def rich_catalog(product_code=scenario.BASE_CODE, registry="Path", dated=True):
    """Every kind of decision: a missing required folder found again through the registry,
    a file as old as the catalogue, an older one, one found through its component, a
    missing mandatory and a missing optional entry, a missing optional subfolder, uploads
    probed in two folders."""
    date = 'lastmodified="15-06-2020 12:00:00" ' if dated else ""
    return f"""<?xml version="1.0"?>
<catalog productCode="{product_code}" prodId="77">
<setups>
<setup id="1" name="a.msi" args="" size="1Kb"/>
<setup id="2" name="b.msi" args="" size="1Kb"/>
<setup id="3" name="c.msi" args="" size="1Kb" enable="1"/>
<setup id="4" name="d.msi" args="" size="1Kb"/>
<setup id="5" name="e.msi" args="" size="1Kb"/>
</setups>
<dirs><dir path="C:\\ZuDemo\\Ausente" registry="$HKEY_LOCAL_MACHINE\\$PRODUCT_REGPATH\\{registry}" required="1">
<file name="igual.txt" {date}setup="1"/>
<file name="antigo.txt" lastmodified="15-06-2020 12:00:01" setup="2"/>
<file name="outro.txt" componentGUID="{COMPONENT}" lastmodified="01-01-2030 00:00:00" setup="4"/>
<file name="falta.txt" required="0" mandatory="1" setup="5"/>
<file name="opcional.txt" setup="1"/>
<dir name="Sub" required="0"><file name="x.txt" lastmodified="01-01-2030 00:00:00" setup="1"/></dir>
</dir></dirs>
<uploading><files reg="$HKEY_LOCAL_MACHINE\\$PRODUCT_REGPATH\\Uploads" defaultdir="C:\\ZuDemo\\{{Nada|Dic}}"/></uploading>
<errors><error id="1"><summary>Falta um ficheiro</summary></error><error id="2"><summary>Falta a pasta</summary></error></errors>
</catalog>"""


# name, catalogue, productVersion ("" : the installed version from the registry)
SNAPSHOT_CASES = [
    ("given", rich_catalog(), "3.0"),
    ("installed", rich_catalog(), ""),
    ("notinstalled", rich_catalog(product_code=scenario.UNKNOWN_CODE), "3.0"),
    ("foldercode", rich_catalog(registry="Nenhum"), "3.0"),
    ("undated", rich_catalog(dated=False), "3.0"),
]

MESSAGES = {"225": scenario.MESSAGE_225.replace("Nada", "Dic"), "226": scenario.MESSAGE_226,
            "227": scenario.MESSAGE_227}


def run_tool(ctx, *args):
    p = subprocess.run([str(ctx.tool), *map(str, args)], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=120)
    if p.returncode != 0:
        raise AssertionError(f"zelto-catalog {args[0]} exited {p.returncode}: {p.stderr.decode(errors='replace')}")
    return p.stdout.decode("utf-8", "replace")


def explained(report):
    """(offered ids, message id, folder code, uploads) from an explain report."""
    ids = re.findall(r"^  offered (\d+) ", report, re.M)
    message = re.search(r"^answer: message (\d+)", report, re.M)
    folder = re.search(r"^answer: folder code (\d+)", report, re.M)
    uploads = bool(re.search(r"^  upload ", report, re.M))
    return (",".join(ids), message.group(1) if message else "0", folder.group(1) if folder else "0",
            "true" if uploads else "false")


def answered_script(cases):
    """A visit that asks GetXMLSetups once per case and reports the same four facts."""
    body = ["""
  function ids(a, element) {
    var re = new RegExp("<" + element + "\\\\b[^>]*\\\\bid=\\"(\\\\d+)\\"", "g"), m, all = [];
    while ((m = re.exec(a)) != null) all.push(m[1]);
    return all.join(",");
  }
  c.productName = "Dic";"""]
    for name, url, version in cases:
        body.append(f"""
  c.productVersion = {scenario.js_string(version)};
  c.catalogURL = {scenario.js_string(url)};
  var a = c.GetXMLSetups(), message = "0";""")
        for number, text in MESSAGES.items():
            body.append(f"""
  if (has(a, {scenario.js_string(text)})) message = "{number}";""")
        body.append(f"""
  out("{name}", [message == "0" ? ids(a, "setup") : "", message,
                 message == "0" && has(a, "<errors") ? ids(a, "error") : "0", has(a, "<uploading")].join(";"));""")
    return "".join(body)


def case_snapshot_explain(ctx):
    w = ctx.wine
    kit = ctx.work / "kit"
    kit.mkdir(exist_ok=True)
    install = w.unix_path(scenario.INSTALL_DIR)
    for name in ("igual.txt", "antigo.txt"):
        (install / name).write_bytes(b"x\r\n")
        os.utime(install / name, (EQUAL_INSTANT, EQUAL_INSTANT))
    # A lower version beside the installed one: the registry's highest must be chosen.
    w.reg_add(scenario.REGISTRY_KEY + r"\Dic\2.0", "Path", r"C:\ZuDemo\Velho")
    try:
        control_cases, expected = [], {}
        for name, catalog, version in SNAPSHOT_CASES:
            path = kit / f"{name}.xml"
            path.write_text(catalog, encoding="utf-8")
            machine = kit / f"{name}.json"
            args = ["snapshot", w.windows_path(path), "--product", "Dic", "--out", w.windows_path(machine)]
            p = w.run(w.windows_path(ctx.snapshot_exe), *args + (["--version", version] if version else []))
            expect(p.returncode == 0, f"snapshot {name} exited {p.returncode}: {p.stderr[-800:]!r}")
            report = run_tool(ctx, "explain", path, "--machine", machine)
            if ctx.verbose:
                print(f"    explain {name}:\n" + "".join(f"      {line}\n" for line in report.splitlines()))
            expected[name] = ";".join(explained(report))
            ctx.server.route(f"/kit/{name}", catalog)
            control_cases.append((name, ctx.server.url(f"/kit/{name}"), version))
        rc, got = ctx.script(answered_script(control_cases))
        expect(rc == 0, f"script exit {rc}: {got}")
        wrong = {n: (got.get(n), expected[n]) for n in expected if got.get(n) != expected[n]}
        expect(not wrong, f"control vs explain (ids;message;folder code;uploading): {wrong}")
        # The table means something only if the answers differ as intended.
        expect(expected["given"] == "2,3,4,5;0;0;true", f"the rich catalogue's answer: {expected['given']}")
    finally:
        w.reg_delete(scenario.REGISTRY_KEY + r"\Dic\2.0")


# Wine takes its system time zone from TZ (which the C runtime would then read too: the
# snapshot warns). The native tests check that such rules read local times as the zone
# database does.
TIME_ZONES = [
    ("Europe/Lisbon", "<+00>0<+01>-1,M3.5.0/1:00:00,M10.5.0/2:00:00"),
    ("America/New_York", "<-05>5<-04>4,M3.2.0/2:00:00,M11.1.0/2:00:00"),
    ("Asia/Kolkata", "<+0530>-5:30"),
]


def case_snapshot_time_zone(ctx):
    """The snapshot writes the system's time zone as a POSIX rule."""
    w = ctx.wine
    catalog = ctx.work / "kit" / "empty.xml"
    catalog.parent.mkdir(exist_ok=True)
    catalog.write_text("<catalog/>", encoding="utf-8")
    wrong = {}
    for zone, rule in TIME_ZONES:
        machine = ctx.work / "kit" / f"zone-{zone.replace('/', '-')}.json"
        zoned = with_env(w, TZ=zone)
        p = zoned.run(w.windows_path(ctx.snapshot_exe), "snapshot", w.windows_path(catalog), "--product", "Dic",
                      "--out", w.windows_path(machine))
        expect(p.returncode == 0, f"snapshot in {zone} exited {p.returncode}: {p.stderr[-500:]!r}")
        expect(b"TZ is set" in p.stderr, f"no warning about TZ in {zone}: {p.stderr[-500:]!r}")
        got = json.loads(machine.read_text(encoding="utf-8")).get("timeZone")
        if got != rule:
            wrong[zone] = (got, rule)
    expect(not wrong, f"time zones (written, wanted): {wrong}")


def with_env(wine, **extra):
    """The same prefix with more environment variables."""
    return type(wine)({**wine.env, **extra})


def hashed_site_catalog(ctx, version, package, served_bytes):
    """A catalogue naming `package`, hashed by the tool from the genuine package, laid out
    for the reference server as Dic's `version`; the server offers `served_bytes`."""
    kit = ctx.work / "kit" / version
    (kit / "packages").mkdir(parents=True, exist_ok=True)
    genuine = (ctx.site.site.root / "packages" / scenario.UPDATE_PACKAGE).read_bytes()
    (kit / "packages" / package).write_bytes(genuine)
    source = kit / "setups.xml"
    source.write_text(f"""<?xml version="1.0"?>
<catalog productCode="{scenario.BASE_CODE}" prodId="77">
<setups><setup id="1" name="{package}" args="TARGETDIR=C:\\" size="1Kb"/></setups>
<dirs><dir path="{scenario.INSTALL_DIR}"><file name="dados.txt" lastmodified="01-01-2030 00:00:00" setup="1"/></dir></dirs>
<errors/>
</catalog>""", encoding="utf-8")
    site = ctx.site.site.root
    target = site / "setups" / "Dic" / f"{version}.xml"
    run_tool(ctx, "hash", "--packages", kit / "packages", "-o", target, source)
    expect('sha256="' in target.read_text(encoding="utf-8"), f"hash wrote no sha256 into {target}")
    (site / "packages" / package).write_bytes(served_bytes(genuine))


def hashed_update(ctx, version, package):
    """Update of setup 1 from Dic `version`'s catalogue, with the update product removed
    first: the script's values, the watcher's log and whether the update got installed."""
    w = ctx.wine
    w.run("msiexec", "/qn", "/x", scenario.UPDATE_CODE)
    marker = w.unix_path(scenario.INSTALL_DIR) / scenario.UPDATE_MARKER
    if marker.exists():
        marker.unlink()
    body = f"""
  c.productName = "Dic";
  c.productVersion = {scenario.js_string(version)};
  c.catalogURL = {scenario.js_string(ctx.site.url("/setups"))};
  c.downloadURL = {scenario.js_string(ctx.site.url("/download?file="))};
  out("offered", has(c.GetXMLSetups(), 'id="1"'));
  c.AddSetup(1);
  out("update", c.Update());
  var folder = new ActiveXObject("WScript.Shell").ExpandEnvironmentStrings("%APPDATA%");
  out("downloadLeft", new ActiveXObject("Scripting.FileSystemObject").FileExists(folder + "\\\\{package}"));
"""
    (rc, values), log = ctx.watched_script(body)
    expect(rc == 0, f"script exit {rc}: {values}; watcher: {log}")
    return values, log, marker.exists()


def case_hash_accepted(ctx):
    hashed_site_catalog(ctx, "3.0-hashed", "upd1h.msi", lambda genuine: genuine)
    values, log, installed = hashed_update(ctx, "3.0-hashed", "upd1h.msi")
    expect(values == {"offered": "true", "update": "true", "downloadLeft": "false"}, f"{values}; watcher: {log}")
    expect(installed, f"the package was not installed; watcher: {log}")


def case_hash_refused(ctx):
    def altered(genuine):
        return genuine[:-1] + bytes([genuine[-1] ^ 0xFF])  # the same length, one byte changed
    hashed_site_catalog(ctx, "3.0-altered", "upd1a.msi", altered)
    values, log, installed = hashed_update(ctx, "3.0-altered", "upd1a.msi")
    expect(values == {"offered": "true", "update": "false", "downloadLeft": "false"}, f"{values}; watcher: {log}")
    fetched = [r["path"] for r in ctx.site.requests_to("/download") if "upd1a.msi" in r["path"]]
    expect(fetched, "the altered package was never requested")
    dialog = [line for line in log if line.startswith("DIALOG")]
    expect(dialog and DOWNLOAD_TITLE in dialog[-1] and NOT_DONE in dialog[-1],
           f"the run did not end in the download phase: {log}")
    errors = [line for line in log if line.startswith("ERRO")]
    expect(len(errors) == 1 and "upd1a.msi" in errors[0] and CHECKSUM_WRONG in errors[0],
           f"the refusal is not explained in one error box: {log}")
    expect(not installed, "the altered package was installed")


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


CASES = [
    ("snapshot_explain", case_snapshot_explain),
    ("snapshot_time_zone", case_snapshot_time_zone),
    ("hash_accepted", case_hash_accepted),
    ("hash_refused", case_hash_refused),
]
