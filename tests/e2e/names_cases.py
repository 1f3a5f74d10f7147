"""End-to-end case of a product and a package whose names hold accented letters and
blanks, run against both servers (the reference server by run_e2e.py, nginx with
examples/server/nginx.conf by run_nginx.py): a product "Dicionário" 1.0 installed per user
and registered under HKLM\\Software\\Velmora\\Dicionário\\1.0, whose catalogue offers the
package "lexico 1.1.msi". The control escapes the name in its ANSI code page (Windows-1252:
"Dicion%E1rio"); the server finds setups/Dicionário/1.0.xml and packages/lexico 1.1.msi;
the page installs the package."""
import hashlib
import re
import urllib.parse

import scenario

PRODUCT = "Dicion\u00e1rio"
PACKAGE = "lexico 1.1.msi"
FOLDER = r"C:\ZuDemo\Dicionario"
BASE_CODE = "{6F1C2A10-1111-4A4B-9C3D-0000000000D1}"
LEXICO_CODE = "{6F1C2A10-1111-4A4B-9C3D-0000000000D2}"
MARKER = "lexico.txt"
REGISTRY = "HKEY_LOCAL_MACHINE\\Software\\Velmora\\" + PRODUCT


def build(ctx):
    """The base product (installed) and the package "lexico 1.1.msi"."""
    made = {}
    for stem, code, name, component, file_name in (("dic-base", BASE_CODE, "Dicionario", "E1", "base.txt"),
                                                    ("lexico", LEXICO_CODE, "Dicionario Lexico", "E2", MARKER)):
        wxs = scenario.product_wxs(code, name, "{6F1C2A10-1111-4A4B-9C3D-0000000000" + component + "}",
                                   "{6F1C2A10-1111-4A4B-9C3D-0000000000F" + component[1] + "}",
                                   file_name.split(".")[0], file_name, folder="Dicionario")
        made[stem] = scenario.build_msi(ctx.work, stem, wxs, file_name, file_name.encode("ascii") + b"\r\n")
    return made


def catalogue(package):
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<catalog productCode="{BASE_CODE}" prodId="90">
<setups>
<setup id="1" name="{PACKAGE}" args="TARGETDIR=C:\\" size="{scenario.size_kb(package)}" sha256="{hashlib.sha256(package).hexdigest()}" bytes="{len(package)}" description="L\u00e9xico"/>
</setups>
<dirs><dir path="{FOLDER}">
<file name="{MARKER}" lastmodified="01-01-2020 00:00:00" mandatory="1" setup="1"/>
</dir></dirs>
<errors/>
</catalog>"""


def register(ctx):
    """The product's version key, through a .reg file (UTF-16: the name is not ASCII)."""
    reg = ctx.work / "dicionario.reg"
    reg.write_text(f'Windows Registry Editor Version 5.00\r\n\r\n[{REGISTRY}\\1.0]\r\n"Path"="{FOLDER.replace(chr(92), chr(92) * 2)}"\r\n',
                   encoding="utf-16")
    ctx.wine.run("reg", "import", ctx.wine.windows_path(reg), check=True)


def case_accented_and_blank_names(ctx):
    w = ctx.wine
    made = build(ctx)
    root = ctx.site.site.root
    (root / "setups" / PRODUCT).mkdir(parents=True, exist_ok=True)
    (root / "setups" / PRODUCT / "1.0.xml").write_text(catalogue(made["lexico"]), encoding="utf-8")
    (root / "packages" / PACKAGE).write_bytes(made["lexico"])
    for code in (BASE_CODE, LEXICO_CODE):
        w.run("msiexec", "/qn", "/x", code)
    marker = w.unix_path(FOLDER) / MARKER
    try:
        p = w.run("msiexec", "/qn", "/i", w.windows_path(ctx.work / "dic-base" / "dic-base.msi"), "TARGETDIR=C:\\")
        assert p.returncode == 0, f"msiexec of the base product exited {p.returncode}"
        register(ctx)
        body = f"""
  c.productName = {scenario.js_string(PRODUCT)};
  c.catalogURL = {scenario.js_string(ctx.site.url("/setups"))};
  c.downloadURL = {scenario.js_string(ctx.site.url("/download?file="))};
  var a = c.GetXMLSetups();
  out("offered", has(a, {scenario.js_string('name="' + PACKAGE + '"')}));
  c.AddSetup(1);
  out("update", c.Update());
"""
        (rc, v), log = ctx.watched_script(body)
        installed = marker.exists()
    finally:
        for code in (LEXICO_CODE, BASE_CODE):
            w.run("msiexec", "/qn", "/x", code)
        w.reg_delete(REGISTRY)
    assert rc == 0 and v.get("offered") == "true" and v.get("update") == "true", f"exit {rc}: {v}; watcher: {log}"
    assert installed, f"{PACKAGE} did not install {marker}"
    # The control asked in its own code page, and the server found the names.
    asked = [urllib.parse.unquote_to_bytes(r["path"]) for r in ctx.site.requests_to("/setups")]
    assert any(b"productName=Dicion\xe1rio" in a for a in asked), f"setups requests: {asked}"
    got = [r["path"] for r in ctx.site.requests_to("/download")]
    assert any(re.search(r"file=lexico(%20|\+)1\.1\.msi", g) for g in got), f"download requests: {got}"
    assert not any(line.startswith("ERRO") for line in log), f"error boxes: {log}"


CASES = [("accented_and_blank_names", case_accented_and_blank_names)]
