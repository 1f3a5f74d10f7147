"""End-to-end checks of the sample site as one site, on the sample world of scenario.py:

- site_lint: the page and the CAB it names come from the reference server's one origin;
  `zelto-catalog lint --site` on the site the run laid out (catalogues, packages, the
  sample page, the control's CAB and MSIs from the builds) finds no error and says ok; a
  copy whose page asks the CAB for another version fails with the page's file and line;
- sample_page: the script of examples/page/index.html, run by cscript with the real control
  and a stand-in for the browser's document, from the reference server's origin: it lists
  both installed products with their setups, installs the chosen setup of the second one
  behind the progress dialog and lists again (that product is then up to date);
- sample_page_without_control: the same script where the control is missing (no element,
  an <object> without its control, a control without its methods) shows how to install it
  with this origin in the administrator's command.
The site's page, CAB and MSIs come from the reference server of the same origin."""
import re
import shutil
import subprocess
import urllib.request

import scenario

# A stand-in for what the page's script uses of the browser: elements by id (with the
# checkboxes the page wrote into an innerHTML, checked as written), its location, window.
DOCUMENT = r"""
// cscript writes in the OEM code page: every other character goes out as \uXXXX.
function out(k, v) {
  WScript.Echo(k + "=" + String(v).replace(/[^\x20-\x5b\x5d-\x7e]/g, function (c) {
    return "\\u" + ("000" + c.charCodeAt(0).toString(16)).slice(-4);
  }));
}
function Elemento() {
  this.innerText = ""; this.innerHTML = ""; this.className = ""; this.style = {};
  this.disabled = false; this.checked = false;
}
var elementos = {};
var document = {
  getElementById: function (id) {
    if (id == "zu") return CONTROLO;
    if (!elementos[id]) elementos[id] = new Elemento();
    return elementos[id];
  }
};
var location = { protocol: "http:", host: %(host)s };
var window = {};
function caixas() {
  for (var id in elementos) {
    var re = /<input type='checkbox'( checked)? id='([^']+)'/g, m;
    while ((m = re.exec(elementos[id].innerHTML)) != null) document.getElementById(m[2]).checked = !!m[1];
  }
}
// What the page wrote into the elements it touched.
function mostrar(prefixo) {
  var ids = ["produtos", "estado", "componente", "visita", "comando"];
  for (var i = 0; i < ids.length; i++) {
    var e = elementos[ids[i]];
    if (!e) continue;
    if (e.innerHTML || e.innerText) out(prefixo + "." + ids[i], e.innerHTML || e.innerText);
    if (e.className) out(prefixo + "." + ids[i] + ".class", e.className);
    if (e.style.display) out(prefixo + "." + ids[i] + ".display", e.style.display);
  }
}
"""


def unescaped(values):
    """The values a visit printed, with every character as the page wrote it."""
    return {k: re.sub(r"\\u([0-9a-f]{4})", lambda m: chr(int(m.group(1), 16)), v) for k, v in values.items()}


def page_script(ctx):
    html = ctx.sample_page.read_text(encoding="utf-8")
    return re.search(r'<script type="text/javascript">(.*?)</script>', html, re.S).group(1)


def page_visit(ctx, control, steps):
    """The page's script with CONTROLO as the element "zu", loaded, then STEPS."""
    host = scenario.js_string(f"127.0.0.1:{ctx.site.port}")
    return (f"var CONTROLO = {control};\n" + DOCUMENT % {"host": host} + page_script(ctx) +
            "\nwindow.onload();\nmostrar('carregada');\n" + steps + "\nWScript.Quit(0);\n")


def run_tool(ctx, *args):
    return subprocess.run([str(ctx.tool), *map(str, args)], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=300)


def fetch(url):
    with urllib.request.urlopen(url, timeout=30) as r:
        return r.status, r.read()


def case_site_lint(ctx):
    root = ctx.site.site.root
    for name in ("ZeltoUpdate.cab", "ZeltoUpdate-x86.msi", "ZeltoUpdate-x64.msi"):
        expect((root / "packages" / name).exists(), f"the builds' {name} is not in the site")
    # Served as a browser would fetch them: the page and the CAB it names, from one origin.
    for path, local in (("/", root / "index.html"), ("/ZeltoUpdate.cab", root / "packages" / "ZeltoUpdate.cab")):
        status, body = fetch(ctx.site.url(path))
        expect((status, body) == (200, local.read_bytes()), f"GET {path}: {status}, {len(body)} bytes")
    # Warnings may stand before the summary (the products catalogue's deliberate second
    # entry for the base product's code, which GetXMLProducts drops); no error may.
    p = run_tool(ctx, "lint", "--site", root)
    report = p.stdout.decode("utf-8", "replace").splitlines()
    expect(p.returncode == 0 and report[-1].startswith("ok: site ") and
           all(": warning: " in line for line in report[:-1]),
           f"lint --site exited {p.returncode}:\n" + "\n".join(report))

    broken = ctx.work / "broken-site"
    shutil.rmtree(broken, ignore_errors=True)
    shutil.copytree(root, broken)
    page = broken / "index.html"
    text = page.read_text(encoding="utf-8")
    line = text[:text.index('<object id="zu"')].count("\n") + 1
    page.write_text(re.sub(r"#version=[\d,]+", "#version=0,9,0,1", text), encoding="utf-8")
    p = run_tool(ctx, "lint", "--site", broken)
    report = p.stdout.decode("utf-8", "replace")
    expect(p.returncode == 1 and f"{page}:{line}: codebase asks for version 0,9,0,1" in report,
           f"lint --site on a page asking for another version exited {p.returncode}:\n{report}")


def case_sample_page(ctx):
    w = ctx.wine
    marker = w.unix_path(scenario.ATLAS_DIR) / scenario.ATLAS_UPDATE_MARKER
    w.run("msiexec", "/qn", "/x", scenario.ATLAS_UPDATE_CODE)
    steps = "caixas();\ninstalar(1);\nmostrar('depois');\n"
    (rc, v), log = ctx.watched_script(page_visit(ctx, 'new ActiveXObject("ZELTOUPDATE.ZeltoUpdateCtrl.1")', steps),
                                      wrap=False)
    v = unescaped(v)
    expect(rc == 0, f"script exit {rc}: {v}; watcher: {log}")
    listed = v.get("carregada.produtos", "")
    expect("<h3>Dic</h3>" in listed and f"<h3>{scenario.ATLAS_TITLE}</h3>" in listed, f"products listed: {listed}")
    offered = re.findall(r"id='(s\d+-\d+)'", listed)
    expect(offered == ["s0-1", "s0-3", "s1-1"], f"setups offered (product-setup): {offered}")
    expect(any(r["path"] == f"/download?file={scenario.ATLAS_UPDATE_PACKAGE}&codProduto=78"
               for r in ctx.site.requests_to("/download")), "the Atlas update was not downloaded")
    expect(marker.exists(), f"the Atlas update did not install {marker}")
    expect(v.get("depois.estado") == f"As actualiza\u00e7\u00f5es do {scenario.ATLAS_TITLE} foram instaladas."
           and v.get("depois.estado.class") == "ok", f"status after Update: {v}")
    after = v.get("depois.produtos", "")
    expect(f"O {scenario.ATLAS_TITLE} est\u00e1 actualizado." in after and re.findall(r"id='(s\d+-\d+)'", after)
           == ["s0-1", "s0-3"], f"products listed after Update: {after}")
    expect(not any(line.startswith("ERRO") for line in log), f"error boxes: {log}")


# The control as a page meets it when it is missing: no element; the <object> element
# alone; an object that has the property but not the methods.
MISSING_CONTROLS = {"absent": "null", "object": "{}", "methods": '{ productsCatalogURL: "" }'}


def case_sample_page_without_control(ctx):
    command = f"msiexec /i ZeltoUpdate-x86.msi ALLOWEDORIGINS=http://127.0.0.1:{ctx.site.port}"
    wrong = {}
    for name, control in MISSING_CONTROLS.items():
        rc, v = ctx.script(page_visit(ctx, control, ""), wrap=False)
        v = unescaped(v)
        got = (rc, v.get("carregada.componente.display"), v.get("carregada.visita.display"),
               v.get("carregada.comando"))
        if got != (0, "block", "none", command):
            wrong[name] = (got, v)
    expect(not wrong, f"the page without its control (exit, install help, visit, command): {wrong}")


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


CASES = [
    ("site_lint", case_site_lint),
    ("sample_page", case_sample_page),
    ("sample_page_without_control", case_sample_page_without_control),
]
