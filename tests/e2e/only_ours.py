"""End-to-end checks that a run touches only what is the control's and does what the
catalogue asked, through the registered OCX under cscript (a host with no page), against
the packages of honest_results.py (ZuMajor 1.0 and 1.1):

- download_folder: the user's application-data folder holds other programs' files of
  names like a part's (any case, old and new suffixes), an earlier version's part with its
  record and a part of ours left 15 days ago. A run with nothing chosen, a run with the
  same setup chosen twice and a run with two ids naming one file: the other programs'
  files survive every run, the earlier version's pair and the old part go (the log says
  why); each entry is fetched (two requests per run), the first installs 1.1, the second
  finds its file deleted and fails with code 1636 without reaching the installer;
- parts_in_the_way: a folder under the part's name, a record with a carriage return in
  its validator and a planted part whose record does not hold its digest: the download
  takes a name of its own, asks for the whole file (no Range, nothing injected), installs,
  and leaves the folder and the record it did not write as they were;
- removal_and_version: a setup that brings the version its package installs succeeds; one
  whose version the package does not bring fails with the control's own "Erro" box (code
  29001) while the installed product stays; a setup with REMOVE=ALL removes the product
  and Update is true with no box."""
import hashlib
import os
import shutil
import time

import honest_results
import scenario
from honest_results import NEW_CODE, expect

OTHERS = {  # other programs' files: none may go
    "relatorio.part": b"relatorio",
    "Backup.PART": b"copia",
    "dic100.msi.part": b"parte de outro programa",
    "zumajor11.msi.part": b"sem registo",
    "sync.part.resume": b"estado da sincronizacao\n",
    "notas.zeltoupdate-part": b"sem registo",
    "outro.msi.zeltoupdate-part-record": b"ZeltoUpdate? nao\n",
}
LEGACY = {  # an earlier version's part and its record: taken over
    "antigo.msi.part": b"x" * 100,
    "antigo.msi.part.resume": b"ZeltoUpdate part 1\nurl http://127.0.0.1/dl?f=antigo.msi\nvalidator \"v\"\n"
                              b"total 200\nwritten 100\n",
}
STALE = {  # a part of ours kept 15 days and never taken up
    "parado.msi.zeltoupdate-part": b"y" * 10,
    "parado.msi.zeltoupdate-part-record": ("ZeltoUpdate part 2\nurl http://127.0.0.1/dl?f=parado.msi\nvalidator \"v\"\n"
                                           "total 20\nwritten 10\nsha256 " + hashlib.sha256(b"y" * 10).hexdigest() +
                                           "\n").encode(),
}
GONE_1636 = "C\u00f3digo de erro: 1636."
VERSION_BOX = "o produto n\u00e3o ficou na vers\u00e3o 1.2."


def appdata(ctx):
    folder = ctx.wine.run("cmd", "/c", "echo %APPDATA%", check=True).stdout.decode("latin-1").strip()
    return ctx.wine.unix_path(folder)


def plant(folder, files, age_days=0):
    for name, data in files.items():
        path = folder / name
        path.write_bytes(data)
        if age_days:
            then = time.time() - age_days * 86400
            os.utime(path, (then, then))


def visits_script(ctx, name, visits):
    """One control per visit, each choosing its ids in turn; out("visit N", Update())."""
    body = [f"""
  function visit(ids) {{
    var z = new ActiveXObject("ZELTOUPDATE.ZeltoUpdateCtrl.1");
    z.productName = "ZuMajor";
    z.productVersion = "1.0";
    z.catalogURL = {scenario.js_string(ctx.server.url(f"/{name}/setups"))};
    z.downloadURL = {scenario.js_string(ctx.server.url(f"/{name}/dl?f="))};
    z.GetXMLSetups();
    for (var i = 0; i < ids.length; ++i) z.AddSetup(ids[i]);
    return z.Update();
  }}
"""]
    for i, ids in enumerate(visits):
        body.append(f'  out("visit {i}", visit([{", ".join(str(n) for n in ids)}]));\n')
    (rc, values), log = ctx.watched_script("".join(body))
    expect(rc == 0, f"script exit {rc}: {values}; watcher: {log}")
    return [values.get(f"visit {i}") for i in range(len(visits))], [line for line in log if line.startswith("ERRO")]


def case_download_folder(ctx):
    _, new = honest_results.packages(ctx)
    honest_results.start_with_old_installed(ctx)
    folder = appdata(ctx)
    plant(folder, OTHERS, age_days=30)
    plant(folder, LEGACY)
    plant(folder, STALE, age_days=15)
    ctx.server.route("/ours/dl", new, ctype="application/octet-stream")
    ctx.server.route("/ours/setups", honest_results.catalog(
        '<setup id="1" name="zumajor11.msi" size="1Kb" enable="1"/>'
        '<setup id="2" name="zumajor11.msi" size="1Kb" enable="1" version="1.1"/>'))
    log_file = diagnostic_log(ctx)
    ctx.wine.reg_add(honest_results.LOG_KEY, "Log", "1", kind="REG_DWORD")
    try:
        results, errors = visits_script(ctx, "ours", [[], [1, 1], [1, 2]])
    finally:
        ctx.wine.run("reg", "delete", honest_results.LOG_KEY, "/v", "Log", "/f")
    try:
        expect(results == ["true", "false", "false"], f"Update results: {results}; boxes: {errors}")
        fetched = ctx.server.requests_to("/ours/dl")
        expect(len(fetched) == 4, f"downloads: {[r['path'] for r in fetched]}")
        expect(len(errors) == 2 and all(GONE_1636 in e and "zumajor11.msi" in e for e in errors),
               f"error boxes: {errors}")
        expect(honest_results.states(ctx) == ("-1", "5"), f"(1.0, 1.1): {honest_results.states(ctx)}")
        left = {p.name for p in folder.iterdir()}
        expect(set(OTHERS) <= left, f"other programs' files removed: {sorted(set(OTHERS) - left)}")
        expect(not (set(LEGACY) | set(STALE)) & left, f"kept: {sorted((set(LEGACY) | set(STALE)) & left)}")
        expect(not {n for n in left if n.lower().startswith("zumajor11.msi") and n not in OTHERS},
               f"the downloads left {sorted(n for n in left if n.lower().startswith('zumajor11.msi'))}")
        text = log_file.read_text(encoding="latin-1") if log_file.exists() else ""
        expect("leftover antigo.msi.part removed: left by an earlier version" in text
               and "leftover parado.msi.zeltoupdate-part removed: kept for 14 days" in text, f"log: {text!r}")
    finally:
        leave_clean(ctx, folder, OTHERS)


def case_parts_in_the_way(ctx):
    _, new = honest_results.packages(ctx)
    honest_results.start_with_old_installed(ctx)
    folder = appdata(ctx)
    url = ctx.server.url("/ways/dl?f=zumajor11.msi&codProduto=9")
    planted = b"z" * 100
    (folder / "zumajor11.msi.zeltoupdate-part").mkdir()
    kept = {
        "zumajor11.msi~1.zeltoupdate-part": planted,
        "zumajor11.msi~1.zeltoupdate-part-record": (
            f"ZeltoUpdate part 2\nurl {url}\nvalidator \"v\"\rX-Injected: 1\ntotal {len(new)}\nwritten 100\n"
            f"sha256 {hashlib.sha256(planted).hexdigest()}\n").encode(),
    }
    plant(folder, kept)
    plant(folder, {  # well formed, but not the digest of the planted bytes
        "zumajor11.msi~2.zeltoupdate-part": planted,
        "zumajor11.msi~2.zeltoupdate-part-record": (
            f"ZeltoUpdate part 2\nurl {url}\nvalidator \"v\"\ntotal {len(new)}\nwritten 100\n"
            f"sha256 {hashlib.sha256(new[:100]).hexdigest()}\n").encode(),
    })
    ctx.server.route("/ways/dl", new, ctype="application/octet-stream")
    ctx.server.route("/ways/setups", honest_results.catalog('<setup id="1" name="zumajor11.msi" size="1Kb" enable="1"/>'))
    try:
        results, errors = visits_script(ctx, "ways", [[1]])
        expect(results == ["true"] and not errors, f"Update: {results}; boxes: {errors}")
        fetched = ctx.server.requests_to("/ways/dl")
        headers = [{k.lower(): v for k, v in r["headers"].items()} for r in fetched]
        expect(len(fetched) == 1 and "range" not in headers[0] and "if-range" not in headers[0]
               and "x-injected" not in headers[0], f"the request: {headers}")
        expect(honest_results.states(ctx) == ("-1", "5"), f"(1.0, 1.1): {honest_results.states(ctx)}")
        left = {p.name for p in folder.iterdir() if p.name.lower().startswith("zumajor11.msi")}
        expect(left == {"zumajor11.msi.zeltoupdate-part", *kept}, f"left: {sorted(left)}")
        expect(all((folder / n).read_bytes() == data for n, data in kept.items()), "a file not ours was changed")
    finally:
        shutil.rmtree(folder / "zumajor11.msi.zeltoupdate-part", ignore_errors=True)
        leave_clean(ctx, folder, kept)


def case_removal_and_version(ctx):
    _, new = honest_results.packages(ctx)
    honest_results.start_with_old_installed(ctx)
    ctx.server.route("/retire/dl", new, ctype="application/octet-stream")
    ctx.server.route("/retire/setups", honest_results.catalog(
        '<setup id="1" name="zumajor11.msi" size="1Kb" enable="1" version="1.1"/>'
        '<setup id="2" name="zumajor11.msi" size="1Kb" enable="1" version="1.2"/>'
        '<setup id="3" name="zumajor11.msi" args="REMOVE=ALL" size="1Kb" enable="1"/>'))
    results, errors = visits_script(ctx, "retire", [[1], [2]])
    expect(results == ["true", "false"], f"Update results: {results}; boxes: {errors}")
    expect(len(errors) == 1 and VERSION_BOX in errors[0] and "29001" in errors[0], f"error boxes: {errors}")
    expect(honest_results.states(ctx) == ("-1", "5"), f"(1.0, 1.1): {honest_results.states(ctx)}")
    results, errors = visits_script(ctx, "retire", [[3]])
    expect(results == ["true"] and not errors, f"a removal asked for: {results}; boxes: {errors}")
    expect(honest_results.states(ctx) == ("-1", "-1"), f"(1.0, 1.1): {honest_results.states(ctx)}")


def leave_clean(ctx, folder, planted):
    """The planted files and the installed 1.1 gone, for the cases after."""
    for name in planted:
        (folder / name).unlink(missing_ok=True)
    ctx.wine.run("msiexec", "/qn", "/x", NEW_CODE)


def diagnostic_log(ctx):
    local = ctx.wine.run("cmd", "/c", "echo %LOCALAPPDATA%", check=True).stdout.decode("latin-1").strip()
    path = ctx.wine.unix_path(local + r"\Velmora\ZeltoUpdate") / "zeltoupdate.log"
    path.unlink(missing_ok=True)
    return path


CASES = [
    ("download_folder", case_download_folder),
    ("parts_in_the_way", case_parts_in_the_way),
    ("removal_and_version", case_removal_and_version),
]
