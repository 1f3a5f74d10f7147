"""End-to-end checks that the control's answers are true, through the registered OCX under
cscript (a host with no page), against real packages built by wixl:

- major_upgrade: a package with a new product code (a major upgrade of an installed 1.0)
  brought without args is installed with an empty command line: 1.1 ends installed and
  1.0 removed, Update is true;
- installed_nothing: the same package with the reinstall command line given as its args:
  the installer answers success and installs nothing; the control says so in an "Erro" box
  and Update is false;
- not_a_package: a setup named setup.MSI after a real package: both are downloaded, the
  package is installed, setup.MSI is never run (code 1636, message 218) and not kept;
- blank_addresses: catalogue and download addresses with a blank are sent with it escaped;
- no_display: with no usable display (Wine's X11 driver on a display no server answers) the
  progress dialog cannot be made: Update is false at
  once, nothing is downloaded, and the diagnostic log says why with the system's code."""
import subprocess
from pathlib import Path

import scenario

UPGRADE_CODE = "{6F1C2A10-2222-4A4B-9C3D-0000000000E0}"
OLD_CODE = "{6F1C2A10-2222-4A4B-9C3D-0000000000E1}"
NEW_CODE = "{6F1C2A10-2222-4A4B-9C3D-0000000000E2}"
INSTALLED_NOTHING = ("O Windows Installer terminou sem erro mas o produto n\u00e3o ficou instalado.")
MESSAGE_218_PART = "O pacote de actualiza\u00e7\u00e3o n\u00e3o p\u00f4de ser aberto ou executado."
LOG_KEY = r"HKCU\Software\Velmora\ZeltoUpdate"


def product_wxs(code, version, component):
    """A per-user product of the upgrade family: versions replace each other (major upgrade)."""
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{code}" Name="Zu Major" Language="1033" Version="{version}" Manufacturer="Velmora"
           UpgradeCode="{UPGRADE_CODE}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perUser"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version is installed."/>
    <Media Id="1" Cabinet="p.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ZuRoot" Name="ZuMajor">
        <Component Id="Main" Guid="{component}">
          <File Id="versao" Name="versao.txt" Source="versao.txt" KeyPath="yes"/>
        </Component>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="Main"/></Feature>
  </Product>
</Wix>
"""


def packages(ctx):
    """(1.0 package bytes, 1.1 package bytes), built once per run."""
    if not hasattr(ctx, "major_packages"):
        old = scenario.build_msi(ctx.work, "major10", product_wxs(OLD_CODE, "1.0.0", "{6F1C2A10-2222-4A4B-9C3D-0000000000F1}"),
                                 "versao.txt", b"1.0\r\n")
        new = scenario.build_msi(ctx.work, "major11", product_wxs(NEW_CODE, "1.1.0", "{6F1C2A10-2222-4A4B-9C3D-0000000000F2}"),
                                 "versao.txt", b"1.1\r\n")
        ctx.major_packages = (old, new)
    return ctx.major_packages


def states(ctx):
    """{code: installer state} of the two versions, as Windows Installer reports them."""
    rc, values = ctx.script(f"""
  var msi = new ActiveXObject("WindowsInstaller.Installer");
  out("old", msi.ProductState({scenario.js_string(OLD_CODE)}));
  out("new", msi.ProductState({scenario.js_string(NEW_CODE)}));
""")
    expect(rc == 0, f"state script exit {rc}: {values}")
    return values.get("old"), values.get("new")


def start_with_old_installed(ctx):
    w = ctx.wine
    for code in (NEW_CODE, OLD_CODE):
        w.run("msiexec", "/qn", "/x", code)
    old_path = ctx.work / "major10" / "major10.msi"
    p = w.run("msiexec", "/qn", "/i", w.windows_path(old_path))
    expect(p.returncode == 0, f"msiexec of 1.0 exited {p.returncode}")
    expect(states(ctx) == ("5", "-1"), f"1.0 not installed alone: {states(ctx)}")


def catalog(setups):
    return f"""<?xml version="1.0"?>
<catalog prodId="9"><setups>{setups}</setups><dirs/><errors/></catalog>"""


def update_body(catalog_url, download_url, ids, files=()):
    adds = "".join(f"  c.AddSetup({i});\n" for i in ids)
    left = "".join(f'  out("left {name}", fso.FileExists(folder + "\\\\{name}"));\n' for name in files)
    return f"""
  c.productName = "ZuMajor";
  c.productVersion = "1.0";
  c.catalogURL = {scenario.js_string(catalog_url)};
  c.downloadURL = {scenario.js_string(download_url)};
  out("answer", c.GetXMLSetups().length > 0);
{adds}  out("update", c.Update());
  var fso = new ActiveXObject("Scripting.FileSystemObject");
  var folder = new ActiveXObject("WScript.Shell").ExpandEnvironmentStrings("%APPDATA%");
{left}"""


def run_update(ctx, name, setups, ids, files=()):
    """Serves the catalogue and the packages under /NAME/ and runs Update of `ids`."""
    ctx.server.route(f"/{name}/setups", catalog(setups))
    (rc, values), log = ctx.watched_script(update_body(ctx.server.url(f"/{name}/setups"),
                                                       ctx.server.url(f"/{name}/dl?f="), ids, files))
    expect(rc == 0, f"script exit {rc}: {values}; watcher: {log}")
    return values, log


def case_major_upgrade(ctx):
    old, new = packages(ctx)
    start_with_old_installed(ctx)
    ctx.server.route("/major/dl", new, ctype="application/octet-stream")
    values, log = run_update(ctx, "major", '<setup id="1" name="zumajor11.msi" args="" size="1Kb" enable="1"/>', [1])
    expect(values.get("update") == "true", f"{values}; watcher: {log}")
    expect(not any(line.startswith("ERRO") for line in log), f"error boxes: {log}")
    expect(states(ctx) == ("-1", "5"), f"after the upgrade (1.0, 1.1): {states(ctx)}")
    del old


def case_installed_nothing(ctx):
    _, new = packages(ctx)
    start_with_old_installed(ctx)
    ctx.server.route("/nothing/dl", new, ctype="application/octet-stream")
    setups = '<setup id="1" name="zumajor11.msi" args="REINSTALL=ALL REINSTALLMODE=vomus" size="1Kb" enable="1"/>'
    values, log = run_update(ctx, "nothing", setups, [1])
    errors = [line for line in log if line.startswith("ERRO")]
    expect(values.get("update") == "false", f"a removal reported as success: {values}; watcher: {log}")
    expect(len(errors) == 1 and INSTALLED_NOTHING in errors[0] and "zumajor11.msi" in errors[0],
           f"error boxes: {log}")
    expect(states(ctx) == ("-1", "-1"), f"(1.0, 1.1): {states(ctx)}")


def case_not_a_package(ctx):
    old, _ = packages(ctx)
    for code in (NEW_CODE, OLD_CODE):
        ctx.wine.run("msiexec", "/qn", "/x", code)
    ctx.server.route("/kinds/dl?f=zumajor10.msi", old, ctype="application/octet-stream")
    ctx.server.route("/kinds/dl?f=setup.msi", old, ctype="application/octet-stream")  # same bytes, capital extension
    setups = ('<setup id="1" name="zumajor10.msi" args="" size="1Kb" enable="1"/>'
              '<setup id="2" name="setup.MSI" args="" size="1Kb" enable="1"/>')
    values, log = run_update(ctx, "kinds", setups, [1, 2], files=("setup.MSI", "zumajor10.msi"))
    fetched = [r["path"] for r in ctx.server.requests_to("/kinds/dl")]
    expect(len(fetched) == 2, f"downloads: {fetched}")
    errors = [line for line in log if line.startswith("ERRO")]
    expect(values.get("update") == "false", f"{values}; watcher: {log}")
    expect(len(errors) == 1 and "setup.MSI" in errors[0] and MESSAGE_218_PART in errors[0] and "1636" in errors[0],
           f"error boxes: {log}")
    expect(states(ctx)[0] == "5", f"the package before it was not installed: {states(ctx)}")
    expect(values.get("left setup.MSI") == "false", f"the file never run was kept: {values}")
    ctx.wine.run("msiexec", "/qn", "/x", OLD_CODE)


def case_blank_addresses(ctx):
    _, new = packages(ctx)
    for code in (NEW_CODE, OLD_CODE):
        ctx.wine.run("msiexec", "/qn", "/x", code)
    ctx.server.route("/zelto%20update/setups", catalog('<setup id="1" name="zumajor11.msi" size="1Kb" enable="1"/>'))
    ctx.server.route("/zelto%20update/dl", new, ctype="application/octet-stream")
    base = ctx.server.url("/Zelto Update")
    (rc, values), log = ctx.watched_script(update_body(base + "/setups", base + "/dl?f=", [1]))
    expect(rc == 0 and values.get("update") == "true", f"{values}; watcher: {log}")
    paths = [r["path"] for r in ctx.server.requests if "zelto" in r["path"].lower()]
    expect(paths == ["/Zelto%20Update/setups?productName=ZuMajor&productVersion=1.0",
                     "/Zelto%20Update/dl?f=zumajor11.msi&codProduto=9"], f"requests: {paths}")
    expect(states(ctx)[1] == "5", f"not installed: {states(ctx)}")
    ctx.wine.run("msiexec", "/qn", "/x", NEW_CODE)


def case_no_display(ctx):
    _, new = packages(ctx)
    w = ctx.wine
    ctx.server.route("/nodisplay/dl", new, ctype="application/octet-stream")
    local = w.run("cmd", "/c", "echo %LOCALAPPDATA%", check=True).stdout.decode("latin-1").strip()
    log_file = w.unix_path(local + r"\Velmora\ZeltoUpdate") / "zeltoupdate.log"
    if log_file.exists():
        log_file.unlink()
    w.reg_add(LOG_KEY, "Log", "1", kind="REG_DWORD")
    # The X11 driver on a display no server answers: no window can be made. The desktop
    # process decides the driver of every program, so it is started again for this run.
    w.reg_add(r"HKCU\Software\Wine\Drivers", "Graphics", "x11")
    env = dict(w.env)
    env["DISPLAY"] = ":" + str(next(n for n in range(170, 300) if not Path(f"/tmp/.X{n}-lock").exists()
                                    and not Path(f"/tmp/.X11-unix/X{n}").exists()))
    saved, w.env = w.env, env
    stop_wineserver(saved)
    try:
        ctx.server.route("/nodisplay/setups", catalog('<setup id="1" name="zumajor11.msi" size="1Kb" enable="1"/>'))
        rc, values = ctx.script(update_body(ctx.server.url("/nodisplay/setups"), ctx.server.url("/nodisplay/dl?f="), [1]),
                                timeout=120)
    finally:
        w.env = saved
        stop_wineserver(saved)
        w.reg_add(r"HKCU\Software\Wine\Drivers", "Graphics", "null")
        w.run("reg", "delete", LOG_KEY, "/v", "Log", "/f")
        # The desktop those two commands started may have read the driver before it was
        # set back: the cases after this one get a desktop of the null driver.
        stop_wineserver(saved)
        subprocess.run(["wineserver", "-p"], env=saved, stdin=subprocess.DEVNULL, timeout=60)
    expect(rc == 0 and values.get("update") == "false", f"Update without a display: {rc} {values}")
    expect(not ctx.server.requests_to("/nodisplay/dl"), "a download was made without a dialog")
    text = log_file.read_text(encoding="latin-1") if log_file.exists() else ""
    expect("the progress dialog could not be shown: error 0x8007" in text and "Update ended: false" in text,
           f"log: {text!r}")


def stop_wineserver(env):
    for flag in ("-k", "-w"):
        subprocess.run(["wineserver", flag], env=env, stdin=subprocess.DEVNULL, timeout=60)


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


CASES = [
    ("major_upgrade", case_major_upgrade),
    ("installed_nothing", case_installed_nothing),
    ("not_a_package", case_not_a_package),
    ("blank_addresses", case_blank_addresses),
    ("no_display", case_no_display),
]
