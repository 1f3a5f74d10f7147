"""End-to-end cases of zeltoupdate.exe, the command-line program, on the sample world of
scenario.py: the same answers as the control scripted by cscript, quiet update runs and
their exit codes, and `run` over the products configured in the registry."""
import re
from contextlib import contextmanager

import scenario

SETTINGS_KEY = r"HKLM\Software\Velmora\ZeltoUpdate"
PRODUCTS_KEY = SETTINGS_KEY + r"\Products"
WINE_DEBUG = re.compile(r"^[0-9a-f]{4}:(fixme|err|warn|trace):")


@contextmanager
def unauthenticated_lab(ctx):
    """AllowUnauthenticatedUpdates=1 on the machine for the block: these cases install over
    http from a site that nothing authenticates, as only a lab may (signed_cases.py tests
    the rule itself). The settings key is left as it was found."""
    w = ctx.wine
    had_settings = w.reg_query(SETTINGS_KEY) is not None
    w.reg_add(SETTINGS_KEY, "AllowUnauthenticatedUpdates", "1", kind="REG_DWORD")
    try:
        yield
    finally:
        if had_settings:
            w.run("reg", "delete", SETTINGS_KEY, "/v", "AllowUnauthenticatedUpdates", "/f")
        else:
            w.reg_delete(SETTINGS_KEY)


def program(ctx, *args, timeout=300, lab=False):
    """Runs zeltoupdate.exe; returns (exit code, stdout bytes, stderr text). The program runs
    from a batch file that keeps its whole exit code: Wine hands Linux only its low 8 bits.
    With LAB, the machine allows unauthenticated updates for the run."""
    if lab:
        with unauthenticated_lab(ctx):
            return program(ctx, *args, timeout=timeout)
    batch = ctx.work / "zeltoupdate-exit.cmd"
    code_file = ctx.work / "zeltoupdate-exit.txt"
    exe = ctx.wine.windows_path(ctx.build_dir / "zeltoupdate.exe")
    batch.write_text(f'@"{exe}" %*\r\n@>"{ctx.wine.windows_path(code_file)}" echo %ERRORLEVEL%\r\n', encoding="ascii")
    if code_file.exists():
        code_file.unlink()
    p = ctx.wine.run("cmd", "/c", ctx.wine.windows_path(batch), *args, timeout=timeout)
    code = int(code_file.read_text().strip()) if code_file.exists() else None
    # Redirected, the program writes UTF-8.
    err = p.stderr.decode("utf-8", "replace")
    # Wine's own diagnostics share the stream.
    lines = [line for line in err.splitlines() if not WINE_DEBUG.match(line)]
    if ctx.verbose:
        print(f"    zeltoupdate {' '.join(args)} -> {code}")
        for line in lines:
            print(f"    stderr: {line}")
    return code, p.stdout, "\n".join(lines)


def dic(ctx, *more):
    return ("--catalog", ctx.site.url("/setups"), "--product", "Dic", "--version", "3.0", *more)


def update(ctx, *more):
    return ("update", *dic(ctx), "--download", ctx.site.url("/download?file="), *more)


def case_program_check_answers_as_the_control(ctx):
    """`check` prints byte for byte what GetXMLSetups answers through cscript for the same
    catalogue and machine, and exits 0 (setups are offered); --format table lists them;
    a product with no installed version exits 11 with message 225 on stderr; --log FILE
    appends the run's lines in UTF-8."""
    body = f"""
  c.productName = "Dic";
  c.productVersion = "3.0";
  c.catalogURL = {scenario.js_string(ctx.site.url("/setups"))};
  WScript.Echo(c.GetXMLSetups());
"""
    script = ctx.work / "program-check.js"
    script.write_text(scenario.wrap_script(body), encoding="utf-8")
    by_script = ctx.wine.run("cscript", "//nologo", ctx.wine.windows_path(script))
    rc, out, err = program(ctx, "check", *dic(ctx))
    assert by_script.returncode == 0, f"cscript exited {by_script.returncode}: {by_script.stdout!r}"
    assert rc == 0, f"check exited {rc}: {err}"
    assert out == by_script.stdout, f"check printed {out!r}\nthe control answered {by_script.stdout!r}"

    log = ctx.work / "program-check.log"
    if log.exists():
        log.unlink()
    rc, out, err = program(ctx, "check", *dic(ctx), "--format", "table", "--log", ctx.wine.windows_path(log))
    rows = [line.split("\t") for line in out.decode("utf-8").splitlines()]
    assert rc == 0 and [r[:2] for r in rows] == [["1", scenario.UPDATE_PACKAGE], ["3", scenario.BROKEN_PACKAGE]], rows
    assert rows[0][3] == "Novos dados do Dic", rows

    lines = log.read_text(encoding="utf-8").splitlines() if log.exists() else []
    assert any("zeltoupdate.exe " in line and "[http] GET " in line and "-> answered 200," in line for line in lines) \
        and any("[evaluation] answered the catalogue evaluated: 2 setup(s) offered" in line for line in lines), lines

    rc, out, err = program(ctx, "check", "--catalog", ctx.site.url("/setups"), "--product", "Nada")
    assert rc == 11, f"check of a product not installed exited {rc}"
    assert f"message 225: {scenario.MESSAGE_225}" in err, err


def case_program_usage(ctx):
    """An unknown option gives one line and the command's usage, exit 2; --help exits 0."""
    rc, out, err = program(ctx, "check", "--catalog", "http://x/", "--bogus")
    assert rc == 2 and "zeltoupdate check: unknown option '--bogus'" in err and "usage: zeltoupdate check" in err, \
        (rc, err)
    rc, out, err = program(ctx, "update", "--help")
    assert rc == 0 and b"usage: zeltoupdate update" in out, (rc, out)


def case_program_quiet_update_installs(ctx):
    """`update --quiet` downloads and installs the chosen setup with no window, prints its
    progress on stderr and exits 0."""
    ctx.wine.run("msiexec", "/qn", "/x", scenario.UPDATE_CODE)
    target = ctx.wine.unix_path(scenario.INSTALL_DIR) / scenario.UPDATE_MARKER
    if target.exists():
        target.unlink()
    rc, out, err = program(ctx, *update(ctx, "--setup", str(scenario.UPDATE_SETUP_ID), "--quiet"), lab=True)
    assert rc == 0, f"exit {rc}: {err}"
    assert target.exists(), f"the update package did not install {target}"
    assert "Kb" in err and "%" in err, f"no progress on stderr: {err}"
    assert out == b"", out


def case_program_quiet_update_failure(ctx):
    """An installer failure exits 1603 with the installer's reason on stderr."""
    rc, out, err = program(ctx, *update(ctx, "--setup", str(scenario.BROKEN_SETUP_ID), "--quiet"), lab=True)
    assert rc == 1603, f"exit {rc}: {err}"
    assert scenario.BROKEN_MESSAGE_START in err, err


RESTART_CODE = "{6F1C2A10-1111-4A4B-9C3D-0000000000B9}"
RESTART_MARKER = "reinicio.txt"
RESTART_CATALOGUE = ('<?xml version="1.0"?><catalog prodId="77"><setups>'
                     '<setup id="5" name="restart.msi" args="TARGETDIR=C:\\" size="1Kb" enable="1"/>'
                     "</setups><dirs/><errors/></catalog>")


def restart_package(ctx):
    """A package of the Dic family whose installation asks for a restart (ScheduleReboot)."""
    wxs = scenario.product_wxs(RESTART_CODE, "Dic Reiniciar", "{6F1C2A10-1111-4A4B-9C3D-0000000000C9}",
                               "{6F1C2A10-1111-4A4B-9C3D-0000000000D9}", "reinicio", RESTART_MARKER)
    wxs = wxs.replace("</Feature>", "</Feature>\n    <InstallExecuteSequence><ScheduleReboot After=\"InstallFinalize\"/>"
                                    "</InstallExecuteSequence>")
    return scenario.build_msi(ctx.work, "restart", wxs, RESTART_MARKER, b"reinicio\r\n")


def case_program_quiet_update_restart(ctx):
    """A package that asks for a restart: `update --quiet` installs it, exits 3010, says so
    on stderr, and nothing restarts (the program returns and the prefix keeps running)."""
    w = ctx.wine
    ctx.server.route("/restart/setups", RESTART_CATALOGUE)
    ctx.server.route("/restart/download", restart_package(ctx), ctype="application/octet-stream")
    w.run("msiexec", "/qn", "/x", RESTART_CODE)
    marker = w.unix_path(scenario.INSTALL_DIR) / RESTART_MARKER
    try:
        rc, out, err = program(ctx, "update", "--catalog", ctx.server.url("/restart/setups"), "--product", "Dic",
                               "--version", "3.0", "--download", ctx.server.url("/restart/download?file="), "--all",
                               "--quiet", lab=True)
        installed = marker.exists()
    finally:
        w.run("msiexec", "/qn", "/x", RESTART_CODE)
    assert rc == 3010, f"exit {rc}: {err}"
    assert installed, f"the package did not install {marker}"
    assert "a restart completes the installation (not restarted)" in err, err
    alive = w.run("cmd", "/c", "echo", "alive")
    assert alive.returncode == 0 and b"alive" in alive.stdout, "the prefix did not survive the run"


def watched_program(ctx, *args, timeout=300, lab=False):
    """Runs zeltoupdate.exe while the watcher answers its windows as a user would (closes
    the finished dialog, OK to errors, No to questions); returns (exit code, stderr text,
    the watcher's log lines)."""
    (rc, out, err), lines = ctx.watched(lambda: program(ctx, *args, timeout=timeout, lab=lab),
                                        ctx.work / "program-watcher.log", timeout)
    return rc, err, lines


def case_program_update_with_windows(ctx):
    """Without --quiet the user sees what the control shows: the progress dialog (closed by
    the user once the run is over) and the restart question, whose "No" leaves exit 3010."""
    w = ctx.wine
    w.run("msiexec", "/qn", "/x", scenario.UPDATE_CODE)
    rc, err, log = watched_program(ctx, *update(ctx, "--setup", str(scenario.UPDATE_SETUP_ID)), lab=True)
    assert rc == 0, f"exit {rc}: {err}; watcher: {log}"
    assert any(line.startswith("DIALOG") for line in log), f"no progress dialog: {log}"

    ctx.server.route("/restart/setups", RESTART_CATALOGUE)
    ctx.server.route("/restart/download", restart_package(ctx), ctype="application/octet-stream")
    w.run("msiexec", "/qn", "/x", RESTART_CODE)
    try:
        rc, err, log = watched_program(ctx, "update", "--catalog", ctx.server.url("/restart/setups"), "--product",
                                       "Dic", "--version", "3.0", "--download",
                                       ctx.server.url("/restart/download?file="), "--all", lab=True)
    finally:
        w.run("msiexec", "/qn", "/x", RESTART_CODE)
    assert rc == 3010, f"exit {rc}: {err}; watcher: {log}"
    question = "BOX\tTerminar\tNecessita de reiniciar"
    assert any(line.startswith(question) for line in log), f"no restart question: {log}"


def case_program_run_configured_products(ctx):
    """`run --quiet` updates every product configured under Products: Atlas's update is
    installed, a configured product that is not installed is skipped, and the run exits
    1603 because Dic's catalogue enables a broken package (the worst of the codes)."""
    w = ctx.wine
    w.run("msiexec", "/qn", "/x", scenario.ATLAS_UPDATE_CODE)
    atlas_marker = w.unix_path(scenario.ATLAS_DIR) / scenario.ATLAS_UPDATE_MARKER
    if atlas_marker.exists():
        atlas_marker.unlink()
    # The machine's settings key is left as it was found (the package cases look at it).
    had_settings = w.reg_query(SETTINGS_KEY) is not None
    for name in ("Dic", "Atlas", "Nada"):
        w.reg_add(PRODUCTS_KEY + "\\" + name, "CatalogURL", ctx.site.url("/setups"))
        w.reg_add(PRODUCTS_KEY + "\\" + name, "DownloadURL", ctx.site.url("/download?file="))
    try:
        rc, out, err = program(ctx, "run", "--quiet", timeout=600, lab=True)
        installed = atlas_marker.exists()
    finally:
        w.reg_delete(PRODUCTS_KEY if had_settings else SETTINGS_KEY)
        w.run("msiexec", "/qn", "/x", scenario.ATLAS_UPDATE_CODE)  # the later cases start without it
    assert rc == 1603, f"exit {rc}: {err}"
    assert installed, f"Atlas's update did not install: {err}"
    assert "zeltoupdate run: Atlas: exit 0" in err and "zeltoupdate run: Dic: exit 1603" in err, err
    assert "zeltoupdate run: Nada is skipped: it is not installed" in err, err


def case_program_allowed_origins(ctx):
    """With AllowedOrigins on the machine, the program sends requests only to origins on the
    list, as a page's control does: a catalogue elsewhere is refused (`products` exits 1,
    `check` answers message 227 and exits 1); once its origin is listed, it is fetched."""
    w = ctx.wine
    had_settings = w.reg_query(SETTINGS_KEY) is not None
    site = ctx.site.url("/")
    origin = site[:site.index("/", len("http://"))]
    try:
        w.reg_add(SETTINGS_KEY, "AllowedOrigins", "https://updates.example.com", kind="REG_MULTI_SZ")
        rc, out, err = program(ctx, "products", "--url", ctx.site.url("/products"))
        assert rc == 1 and out == b"", f"products exited {rc}: {err}"
        rc, out, err = program(ctx, "check", *dic(ctx))
        assert rc == 1 and f"message 227: {scenario.MESSAGE_227}" in err, f"check exited {rc}: {err}"
        w.reg_add(SETTINGS_KEY, "AllowedOrigins", "https://updates.example.com\\0" + origin, kind="REG_MULTI_SZ")
        rc, out, err = program(ctx, "check", *dic(ctx))
        assert rc == 0, f"check of a listed origin exited {rc}: {err}"
    finally:
        if had_settings:
            w.run("reg", "delete", SETTINGS_KEY, "/v", "AllowedOrigins", "/f")
        else:
            w.reg_delete(SETTINGS_KEY)


def case_program_schedule(ctx):
    """`schedule install` registers \\Velmora\\ZeltoUpdate through ITaskService, `show` finds
    it, `remove` deletes it. Wine 8 keeps what it implements: the task and its settings
    (C:\\windows\\system32\\tasks\\Velmora\\ZeltoUpdate), but not its triggers nor its action
    (its stored definition has neither, so `show` lists none), no next or last run, and
    a logon trigger cannot be made (E_NOTIMPL): the port's native tests cover what `show`
    prints of a full task."""
    stored = ctx.wine.unix_path(r"C:\windows\system32\tasks\Velmora\ZeltoUpdate")
    rc, out, err = program(ctx, "schedule", "install", "--daily", "03:00")
    try:
        assert rc == 0, f"install exited {rc}: {err}"
        assert stored.exists(), f"no task stored in {stored}"
        rc, out, err = program(ctx, "schedule", "show")
        assert rc == 0 and out.startswith(b"task \\Velmora\\ZeltoUpdate\r\n"), (rc, out, err)
        rc, out, err = program(ctx, "schedule", "install", "--at-logon")
        assert rc == 1 and "(0x80004001)" in err, f"Wine made a logon trigger: exit {rc}, {err}"
    finally:
        rc, out, err = program(ctx, "schedule", "remove")
    assert rc == 0 and b"removed" in out and not stored.exists(), (rc, out, err)
    rc, out, err = program(ctx, "schedule", "show")
    assert rc == 0 and b"not installed" in out, (rc, out, err)


CASES = [
    ("program_usage", case_program_usage),
    ("program_check_answers_as_the_control", case_program_check_answers_as_the_control),
    ("program_quiet_update_installs", case_program_quiet_update_installs),
    ("program_quiet_update_failure", case_program_quiet_update_failure),
    ("program_quiet_update_restart", case_program_quiet_update_restart),
    ("program_update_with_windows", case_program_update_with_windows),
    ("program_run_configured_products", case_program_run_configured_products),
    ("program_allowed_origins", case_program_allowed_origins),
    ("program_schedule", case_program_schedule),
]
