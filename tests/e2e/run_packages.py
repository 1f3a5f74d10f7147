#!/usr/bin/env python3
"""Tests of the deployment packages that the win64 and win32 builds make (build/*/packages).

usage: run_packages.py WIN64_BUILD WIN32_BUILD [--junit FILE] [-k REGEX] [-v]

Static checks: signatures (osslsigncode, against the roots each build names in its
manifest), the codebase CAB and its .inf, the contents of both packages (the x86 one is
checked only so: this machine runs no 32-bit programs), signing with a vendor's
certificate. Under Wine (x64, the prefix of scripts/wine-env.sh, shared with run_e2e.py):
the x64 package installs with msiexec, writes the same registry entries as regsvr32
(compared as whole trees in both registry views, the module's path aside), the installed
control can be scripted, and uninstallation leaves what regsvr32 /u leaves; the policy
properties become the values the control reads; the machine's InstallId is made once and
kept; a newer package replaces an older one.
Each Wine session runs as one batch file (Wine processes are slow to start), with the
registry snapshots taken by tests/zu_e2e_regdump.exe. Prints PASS/FAIL lines like
run_e2e.py; -k runs only the cases whose names match.
"""
import argparse
import configparser
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(SOURCE / "packaging"))

import pe_exports  # noqa: E402
import registration  # noqa: E402
from registry_snapshot import Snapshot, differences, multi_sz, normalised  # noqa: E402
import run_e2e  # noqa: E402
import signing  # noqa: E402

IDS = registration.Identifiers(SOURCE)
PAGE_PROGID = "ZELTOUPDATE.ZeltoUpdatePropPage.1"
MACHINE = {"x86": 0x14C, "x64": 0x8664}
INSTALLED_OCX = r"C:\Program Files\Velmora\ZeltoUpdate\ZeltoUpdate.ocx"
REGSVR32_OCX = r"C:\zu-regsvr32\ZeltoUpdate.ocx"
PRODUCT_NAME = "ZeltoUpdate ActiveX Control"
REG_SZ, REG_DWORD, REG_MULTI_SZ = "1", "4", "7"
GUID = re.compile(r"\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}")
POLICY_TREE = rf"HKLM\{registration.POLICY_KEY}".lower()

# What the snapshots hold: every tree the module's registration touches, and the subkey
# names of the namespaces it writes into (so that an entry nobody expected shows up).
TREES = [rf"HKCR\CLSID\{IDS.control_clsid}", rf"HKCR\CLSID\{IDS.page_clsid}", rf"HKCR\{IDS.progid}",
         rf"HKCR\{PAGE_PROGID}", rf"HKCR\TypeLib\{IDS.typelib_id}",
         *[rf"HKCR\Interface\{iid}" for iid, _ in IDS.interfaces],
         *[rf"HKCR\Component Categories\{cat}" for cat, _ in registration.CATEGORIES],
         r"HKLM\Software\Velmora"]  # the policy key's parent: the package must leave none of it
# Windows Installer's own records of installed products (HKCR\Installer) are no entry of the control.
INSTALLER_KEYS = {(view, "hkcr", "installer") for view in ("32", "64")}
NAMESPACES = ["HKCR", r"HKCR\CLSID", r"HKCR\Interface", r"HKCR\TypeLib", r"HKCR\Component Categories"]

# Command-line properties and the policy values they must give; publishers in their two
# documented forms (a CN holding a comma, a pinned certificate).
PINNED_PUBLISHER = "sha256:A9:16:E6:BE:A6:E8:78:B0:18:3D:B0:7C:C4:36:15:6B:45:C2:15:69:85:29:0C:DE:C6:F0:F5:29:B3:2D:16:24"
POLICY_PROPERTIES = {
    "ALLOWEDORIGINS": " https://updates.example.com ;;https://*.example.com; https://[::1]:8080 ",
    "TRUSTEDPUBLISHERS": "CN=Velmora Software, Lda.; " + PINNED_PUBLISHER,
    "REQUIREHASHES": "1",
    "REQUIRESIGNEDPACKAGES": "0",
}
POLICY_VALUES = {
    "AllowedOrigins": (REG_MULTI_SZ, ["https://updates.example.com", "https://*.example.com", "https://[::1]:8080"]),
    "TrustedPublishers": (REG_MULTI_SZ, ["CN=Velmora Software, Lda.", PINNED_PUBLISHER]),
    "RequireHashes": (REG_DWORD, "1"),
    "RequireSignedPackages": (REG_DWORD, "0"),
}

SCRIPT = """\
try {
  var c = new ActiveXObject("%s");
  c.productName = "Dic";
  WScript.Echo("productName=" + c.productName);
  WScript.Echo("allowUploads=" + c.allowUploads);
} catch (e) {
  WScript.Echo("error=" + (e.number >>> 0).toString(16));
  WScript.Quit(3);
}
""" % IDS.progid


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def install_id(snapshot, view="64"):
    """The InstallId a snapshot holds in the policy key of VIEW, or None."""
    value = snapshot.keys.get((view, POLICY_TREE), {}).get("installid")
    return value[1] if value and value[0] == REG_SZ else None


def without_policy_key(keys):
    return {where: values for where, values in keys.items() if where[1] != POLICY_TREE}


# --- Wine sessions -------------------------------------------------------------------------

class Session:
    """One batch file run by one Wine process: steps record their exit codes."""

    def __init__(self, ctx, name):
        self.ctx, self.name = ctx, name
        self.dir = ctx.work / name
        shutil.rmtree(self.dir, ignore_errors=True)
        self.dir.mkdir(parents=True)
        self.lines = ["@echo off"]

    def win(self, path):
        return self.ctx.wine.windows_path(path)

    def step(self, label, command):
        self.lines += [command, f'>> "{self.win(self.dir / "steps.txt")}" echo {label} %ERRORLEVEL%']

    def snapshot(self, label, trees=TREES, namespaces=NAMESPACES):
        items = [f'"tree:{t}"' for t in trees] + [f'"children:{n}"' for n in namespaces]
        target = self.win(self.dir / f"{label}.txt")
        self.step(f"snapshot_{label}", f'"{self.win(self.ctx.regdump)}" "{target}" {" ".join(items)}')

    def msiexec(self, label, *args):
        self.step(label, f'start /wait msiexec {" ".join(args)} /qn /l*v "{self.win(self.dir / label)}.log"')

    def script(self, label):
        js = self.dir / "control.js"
        js.write_text(SCRIPT, encoding="utf-8")
        self.step(label, f'cscript //nologo "{self.win(js)}" > "{self.win(self.dir / label)}.txt"')

    def run(self, timeout=900):
        bat = self.dir / f"{self.name}.bat"
        bat.write_text("\r\n".join(self.lines) + "\r\n", encoding="ascii")
        self.ctx.wine.run("cmd", "/c", self.win(bat), timeout=timeout)
        codes = {}
        steps = self.dir / "steps.txt"
        for line in steps.read_text(errors="replace").splitlines() if steps.exists() else []:
            label, _, code = line.strip().rpartition(" ")
            codes[label] = int(code) if code.lstrip("-").isdigit() else code
        if self.ctx.verbose:
            print(f"    {self.name}: {codes}")
        return codes

    def read(self, label):
        return Snapshot(self.dir / f"{label}.txt")

    def output(self, label):
        path = self.dir / f"{label}.txt"
        return dict(line.split("=", 1) for line in path.read_text(errors="replace").splitlines() if "=" in line) \
            if path.exists() else {}

    def log_tail(self, label):
        path = self.dir / f"{label}.log"
        if not path.exists():
            return "(no log)"
        text = path.read_bytes().decode("utf-16" if path.read_bytes()[:2] == b"\xff\xfe" else "latin-1", "replace")
        return "\n".join(line for line in text.splitlines() if "rror" in line or "eturn value 3" in line)[-1500:]


# --- the cases -------------------------------------------------------------------------------

class Context:
    def __init__(self, win64, win32, work, verbose):
        self.builds = {"x64": win64, "x86": win32}
        self.packages = {arch: build / "packages" for arch, build in self.builds.items()}
        self.manifests = {arch: json.loads((p / "manifest.json").read_text()) for arch, p in self.packages.items()}
        self.msi = {arch: self.packages[arch] / f"ZeltoUpdate-{arch}.msi" for arch in self.builds}
        self.cab = self.packages["x86"] / "ZeltoUpdate.cab"
        self.regdump = win64 / "tests" / "zu_e2e_regdump.exe"
        self.work = work
        self.verbose = verbose
        self._wine = None

    @property
    def wine(self):
        if self._wine is None:
            self._wine = run_e2e.Wine(run_e2e.wine_environment(self.builds["x64"]))
        return self._wine

    def extract_msi(self, arch):
        folder = self.work / f"msi-{arch}"
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        subprocess.run(["msiextract", "-C", str(folder), str(self.msi[arch])], check=True, stdout=subprocess.DEVNULL)
        found = list(folder.rglob("ZeltoUpdate.ocx"))
        expect(len(found) == 1, f"{self.msi[arch].name} holds {len(found)} ZeltoUpdate.ocx")
        return found[0]


def machine(path):
    pe = pe_exports.PeFile(path)
    offset = struct.unpack_from("<I", pe.data, 0x3C)[0]
    return struct.unpack_from("<H", pe.data, offset + 4)[0]


def file_version(path):
    """The FileVersion of the module's fixed version record, as "a,b,c,d"."""
    data = Path(path).read_bytes()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    expect(at >= 0, f"{path}: no version record")
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return f"{ms >> 16},{ms & 0xFFFF},{ls >> 16},{ls & 0xFFFF}"


def msi_table(msi, table):
    out = subprocess.run(["msiinfo", "export", str(msi), table], check=True, stdout=subprocess.PIPE).stdout
    return [line.split("\t") for line in out.decode().splitlines()[3:]]


def case_signatures(ctx):
    """Every artefact of both builds carries a signature that verifies against the roots its
    build names; a copy with one byte changed fails, so the check has teeth."""
    failures = []
    for arch, manifest in ctx.manifests.items():
        for name in manifest["artefacts"]:
            path = ctx.packages[arch] / name
            ok, out = signing.verify(path, manifest["cafile"])
            if not ok:
                failures.append(f"{arch}/{name}: {out[-400:]}")
            tampered = ctx.work / f"tampered-{arch}-{name}"
            data = bytearray(path.read_bytes())
            data[len(data) // 3] ^= 0xFF
            tampered.write_bytes(bytes(data))
            if signing.verify(tampered, manifest["cafile"])[0]:
                failures.append(f"{arch}/{name}: a changed copy still verifies")
    expect(not failures, "\n".join(failures))


def case_cab(ctx):
    """The codebase CAB holds exactly the signed x86 module and an .inf that names the
    control's class id and the module's own file version and registers it."""
    listing = subprocess.run(["gcab", "-l", str(ctx.cab)], check=True, stdout=subprocess.PIPE).stdout.decode()
    names = sorted(line.split()[0] for line in listing.splitlines() if line.strip())
    expect(names == ["ZeltoUpdate.inf", "ZeltoUpdate.ocx"], f"CAB lists {names}")
    folder = ctx.work / "cab"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    subprocess.run(["gcab", "-x", "-C", str(folder), str(ctx.cab)], check=True, stdout=subprocess.DEVNULL)
    ocx = folder / "ZeltoUpdate.ocx"
    expect(ocx.read_bytes() == (ctx.packages["x86"] / "ZeltoUpdate.ocx").read_bytes(),
           "the CAB's module is not the signed x86 one")
    expect(machine(ocx) == MACHINE["x86"], f"the CAB's module is for machine {machine(ocx):#x}")
    inf = configparser.ConfigParser(strict=True, interpolation=None)
    inf.optionxform = str
    inf.read_string((folder / "ZeltoUpdate.inf").read_text(encoding="ascii"))
    expect(inf["version"]["signature"] == '"$CHICAGO$"', f"signature: {inf['version'].get('signature')}")
    expect(inf["Add.Code"].get("ZeltoUpdate.ocx") == "ZeltoUpdate.ocx", f"Add.Code: {dict(inf['Add.Code'])}")
    section = inf["ZeltoUpdate.ocx"]
    wanted = {"file-win32-x86": "thiscab", "clsid": IDS.control_clsid, "FileVersion": file_version(ocx),
              "RegisterServer": "yes"}
    got = {k: section.get(k) for k in wanted}
    expect(got == wanted, f".inf entries {got}, wanted {wanted}")
    expect(file_version(ocx) == ctx.manifests["x86"]["version"].replace(".", ","),
           f"module version {file_version(ocx)} is not the build's {ctx.manifests['x86']['version']}")


def case_msi_contents(ctx):
    """Each package holds its own build's signed module and a custom action of the same
    architecture, targets its platform's Program Files, and both run the same actions and
    write the same registry entries, but for the type library's target."""
    tables, sequences = {}, {}
    for arch in ("x64", "x86"):
        ocx = ctx.extract_msi(arch)
        expect(ocx.read_bytes() == (ctx.packages[arch] / "ZeltoUpdate.ocx").read_bytes(),
               f"{arch}: the package's module is not the build's signed one")
        expect(machine(ocx) == MACHINE[arch], f"{arch}: module for machine {machine(ocx):#x}")
        action = ctx.work / f"actions-{arch}.dll"
        subprocess.run(["msiinfo", "extract", str(ctx.msi[arch]), "Binary.SetupActions"], check=True,
                       stdout=action.open("wb"))
        expect(machine(action) == MACHINE[arch], f"{arch}: custom action for machine {machine(action):#x}")
        exports = pe_exports.export_names(action)
        expect(exports == ["PolicyValues"], f"{arch}: action exports {exports}")
        summary = subprocess.run(["msiinfo", "suminfo", str(ctx.msi[arch])], check=True,
                                 stdout=subprocess.PIPE).stdout.decode()
        platform = {"x64": "x64;1033", "x86": "Intel;1033"}[arch]
        expect(f"Template: {platform}" in summary, f"{arch}: summary {summary}")
        folders = {row[0] for row in msi_table(ctx.msi[arch], "Directory")}
        program_files = {"x64": "ProgramFiles64Folder", "x86": "ProgramFilesFolder"}[arch]
        expect(program_files in folders, f"{arch}: directories {folders}")
        attributes = {row[0]: int(row[3]) for row in msi_table(ctx.msi[arch], "Component")}
        wide = {c for c, a in attributes.items() if a & 256}
        expect(wide == (set(attributes) - {"Interfaces32"} if arch == "x64" else set()),
               f"{arch}: 64-bit components {wide}")
        tables[arch] = msi_table(ctx.msi[arch], "Registry")
        sequences[arch] = sorted(msi_table(ctx.msi[arch], "InstallExecuteSequence"))
    # The x64 package adds the interfaces' entries of the 32-bit view (their own component).
    as_x86 = sorted([re.sub(r"\\win64$", r"\\win32", field) for field in row]
                    for row in tables["x64"] if row[5] != "Interfaces32")
    expect(as_x86 == sorted(tables["x86"]), "the two Registry tables differ beyond the type library's target")
    expect(sequences["x64"] == sequences["x86"], f"the action sequences differ: {sequences}")


def make_packages(ctx, arch, version, folder, env=None):
    """Runs the packaging on ARCH's build into FOLDER/packages; returns its output."""
    build = ctx.builds[arch]
    p = subprocess.run([sys.executable, str(SOURCE / "packaging" / "make_packages.py"), "--arch", arch,
                        "--ocx", str(build / "ZeltoUpdate.ocx"),
                        "--actions", str(build / "packaging" / "ZeltoUpdateSetup.dll"),
                        "--version", version, "--out", str(folder / "packages"), "--work", str(folder / "work"),
                        *(["--cab"] if arch == "x86" else [])],
                       env={**os.environ, **(env or {})}, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = p.stdout.decode(errors="replace")
    expect(p.returncode == 0, f"packaging {arch} failed: {output}")
    return output


def vendor_credentials(folder, form):
    """A root and a code-signing certificate issued by it, standing in for a vendor's, with
    a password-protected key: as PEM certificate + key, or as one PKCS#12 file."""
    paths = signing.make_test_certificate(folder)
    password = "s3cret pass"
    if form == "pem":
        key = folder / "code-encrypted.key"
        subprocess.run(["openssl", "pkey", "-in", str(paths["code.key"]), "-aes256", "-passout", f"pass:{password}",
                        "-out", str(key)], check=True)
        env = {"ZU_SIGN_CERT": str(paths["chain.pem"]), "ZU_SIGN_KEY": str(key)}
    else:
        pfx = folder / "vendor.pfx"
        subprocess.run(["openssl", "pkcs12", "-export", "-in", str(paths["chain.pem"]),
                        "-inkey", str(paths["code.key"]), "-passout", f"pass:{password}", "-out", str(pfx)], check=True)
        env = {"ZU_SIGN_CERT": str(pfx)}
    return {**env, "ZU_SIGN_PASS": password, "ZU_SIGN_CAFILE": str(paths["root.pem"])}


def case_vendor_certificate(ctx):
    """With the vendor's certificate in the environment (PEM chain and encrypted key, or a
    PKCS#12 file, each with its password) the packaging signs every artefact with it: they
    verify against the vendor's root and not against the build's throwaway one."""
    for form in ("pem", "pkcs12"):
        folder = ctx.work / f"vendor-{form}"
        shutil.rmtree(folder, ignore_errors=True)
        env = vendor_credentials(folder / "certificate", form)
        output = make_packages(ctx, "x86", ctx.manifests["x86"]["version"], folder, env)
        expect("vendor's certificate" in output and "THROWAWAY" not in output, f"{form}: says {output}")
        manifest = json.loads((folder / "packages" / "manifest.json").read_text())
        expect(manifest["cafile"] == env["ZU_SIGN_CAFILE"] and not manifest["throwaway_certificate"],
               f"{form}: manifest {manifest}")
        for name in manifest["artefacts"]:
            path = folder / "packages" / name
            ok, out = signing.verify(path, env["ZU_SIGN_CAFILE"])
            expect(ok, f"{form}: {name} does not verify with the vendor's root: {out[-400:]}")
            expect(not signing.verify(path, ctx.manifests["x86"]["cafile"])[0],
                   f"{form}: {name} verifies with the throwaway root")


def uninstall_leftovers(ctx):
    """Removes earlier installations of either package (a run that stopped half-way)."""
    session = Session(ctx, "leftovers")
    uninstall = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
    session.snapshot("products", trees=[uninstall], namespaces=[])
    session.run()
    products = [key.rsplit("\\", 1)[1] for (view, key), values in session.read("products").keys.items()
                if values.get("displayname", ("", ""))[1].startswith(PRODUCT_NAME)]
    if products:
        cleanup = Session(ctx, "cleanup")
        for i, code in enumerate(products):
            cleanup.msiexec(f"remove{i}", "/x", code)
        cleanup.run()


def case_msi_install(ctx):
    """The x64 package writes what regsvr32 writes (both views, whole trees, the module's
    path aside), installs the signed module under Program Files, the control answers a
    script, and uninstallation leaves exactly what regsvr32 /u leaves: no key of the
    control, no policy key, no folder."""
    uninstall_leftovers(ctx)
    folder = ctx.wine.unix_path(REGSVR32_OCX).parent
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    shutil.copyfile(ctx.packages["x64"] / "ZeltoUpdate.ocx", folder / "ZeltoUpdate.ocx")
    msi = ctx.wine.windows_path(ctx.msi["x64"])
    s = Session(ctx, "lifecycle")
    # The script host registers its own libraries on first use: before the first snapshot.
    s.script("warm_up")
    s.step("regsvr32", f'regsvr32 /s "{REGSVR32_OCX}"')
    s.snapshot("registered")
    s.step("unregsvr32", f'regsvr32 /u /s "{REGSVR32_OCX}"')
    s.snapshot("unregistered")
    s.msiexec("install", "/i", f'"{msi}"')
    s.snapshot("installed")
    s.step("copy_installed", f'copy /y "{INSTALLED_OCX}" "{s.win(s.dir / "installed.ocx")}"')
    s.script("script")
    s.msiexec("uninstall", "/x", f'"{msi}"')
    s.snapshot("uninstalled")
    s.script("script_after")
    codes = s.run()
    shutil.rmtree(folder, ignore_errors=True)

    for step in ("regsvr32", "unregsvr32", "copy_installed", "script"):
        expect(codes.get(step) == 0, f"{step} exited {codes.get(step)}: {codes}")
    expect(codes.get("install") == 0, f"msiexec /i exited {codes.get('install')}:\n{s.log_tail('install')}")
    expect(codes.get("uninstall") == 0, f"msiexec /x exited {codes.get('uninstall')}:\n{s.log_tail('uninstall')}")

    registered, unregistered = s.read("registered"), s.read("unregistered")
    installed, uninstalled = s.read("installed"), s.read("uninstalled")
    expect(registered.under(rf"HKCR\CLSID\{IDS.control_clsid}"), "regsvr32 wrote no class key")
    added_by_regsvr32 = registered.children - unregistered.children
    added_by_msi = installed.children - unregistered.children - INSTALLER_KEYS
    expect(added_by_regsvr32 == added_by_msi,
           f"new keys: regsvr32 only {sorted(added_by_regsvr32 - added_by_msi)}, "
           f"package only {sorted(added_by_msi - added_by_regsvr32)}")
    # The package also gives the machine its id (regsvr32 writes none).
    diff = differences(normalised(registered), without_policy_key(normalised(installed)))
    expect(not diff, "regsvr32 (first) and the package (second) differ:\n" + "\n".join(diff[:30]))
    long_paths = {p for p in installed.module_paths() if "~" not in p}
    expect({p.lower() for p in long_paths} <= {INSTALLED_OCX.lower()}, f"module paths {installed.module_paths()}")
    policy = installed.under(rf"HKLM\{registration.POLICY_KEY}")
    made = install_id(installed)
    expect(made and GUID.fullmatch(made) and policy == {("64", POLICY_TREE): {"installid": (REG_SZ, made)}},
           f"without properties the package writes only a new InstallId: {policy}")

    installed_ocx = s.dir / "installed.ocx"
    expect(installed_ocx.read_bytes() == (ctx.packages["x64"] / "ZeltoUpdate.ocx").read_bytes(),
           "the installed module is not the signed one")
    out = s.output("script")
    expect(out.get("productName") == "Dic" and out.get("allowUploads") in ("false", "0"), f"script: {out}")

    diff = differences(unregistered.keys, uninstalled.keys)
    left = (uninstalled.children ^ unregistered.children) - INSTALLER_KEYS
    expect(not diff and not left, "uninstallation (second) leaves other than regsvr32 /u (first):\n" +
           "\n".join(diff[:30]) + f"\nkeys: {sorted(left)}")
    for key in (rf"HKCR\CLSID\{IDS.control_clsid}", rf"HKCR\{IDS.progid}", rf"HKLM\{registration.POLICY_KEY}"):
        expect(not uninstalled.under(key), f"{key} is left")
    vendor = ctx.wine.unix_path(INSTALLED_OCX).parent.parent
    expect(not vendor.exists(), f"{vendor} is left: {list(vendor.rglob('*'))}")
    expect(codes.get("script_after") != 0, f"the control is still creatable: {s.output('script_after')}")


def case_msi_policies(ctx):
    """Policy properties become the values under HKLM (lists split at ';', blanks and empty
    items dropped, brackets kept), beside the InstallId the machine already has (here in the
    other view, where the other architecture's package wrote it); uninstallation removes
    them; a flag other than 0 or 1 fails the installation, which then leaves nothing."""
    msi = ctx.wine.windows_path(ctx.msi["x64"])
    s = Session(ctx, "policies")
    given = " ".join(f'{k}="{v}"' for k, v in POLICY_PROPERTIES.items())
    policy_tree = [rf"HKLM\{registration.POLICY_KEY}"]
    known_id = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"
    s.step("id_in_32bit_view", f'reg add "HKLM\\{registration.POLICY_KEY}" /v InstallId /d {known_id} /reg:32 /f')
    s.msiexec("install", "/i", f'"{msi}"', given)
    s.snapshot("installed", trees=policy_tree, namespaces=[])
    s.step("id_in_32bit_view_removed", f'reg delete "HKLM\\{registration.POLICY_KEY}" /reg:32 /f')
    s.msiexec("uninstall", "/x", f'"{msi}"')
    s.snapshot("uninstalled", trees=policy_tree, namespaces=[])
    s.msiexec("invalid", "/i", f'"{msi}"', 'REQUIREHASHES="yes"')
    s.snapshot("after_invalid", trees=[*policy_tree, rf"HKCR\CLSID\{IDS.control_clsid}"], namespaces=[])
    codes = s.run()

    expect(codes.get("install") == 0, f"msiexec /i exited {codes.get('install')}:\n{s.log_tail('install')}")
    values = s.read("installed").keys.get(("64", POLICY_TREE))
    expect(values is not None, "no policy key in the 64-bit view")
    got = {name: (t, multi_sz(d) if t == REG_MULTI_SZ else d) for name, (t, d) in values.items()}
    expect(got.pop("installid", None) == (REG_SZ, known_id), f"the machine's id is not kept: {values}")
    wanted = {name.lower(): value for name, value in POLICY_VALUES.items()}
    expect(got == wanted, f"policy values {got}, wanted {wanted}")
    expect(codes.get("uninstall") == 0 and not s.read("uninstalled").keys,
           f"uninstall {codes.get('uninstall')}; left {s.read('uninstalled').keys}")
    expect(codes.get("invalid") not in (0, None), "an installation with REQUIREHASHES=yes succeeded")
    expect(not s.read("after_invalid").keys, f"the failed installation left {s.read('after_invalid').keys}")
    expect(not ctx.wine.unix_path(INSTALLED_OCX).exists(), "the failed installation left the module")


TASK_FILE = r"C:\windows\system32\tasks\Velmora\ZeltoUpdate"


def case_msi_schedule(ctx):
    """SCHEDULE=daily has the package's program register its task; uninstallation removes
    it; without the property no task is made."""
    msi = ctx.wine.windows_path(ctx.msi["x64"])
    s = Session(ctx, "schedule")
    s.msiexec("install", "/i", f'"{msi}"', "SCHEDULE=daily")
    s.step("task_after_install", f'dir "{TASK_FILE}" >nul 2>&1')
    s.msiexec("uninstall", "/x", f'"{msi}"')
    s.step("task_after_uninstall", f'dir "{TASK_FILE}" >nul 2>&1')
    s.msiexec("install_plain", "/i", f'"{msi}"')
    s.step("task_without_property", f'dir "{TASK_FILE}" >nul 2>&1')
    s.msiexec("uninstall_plain", "/x", f'"{msi}"')
    codes = s.run()
    for step in ("install", "uninstall", "install_plain", "uninstall_plain"):
        expect(codes.get(step) == 0, f"{step} exited {codes.get(step)}:\n{s.log_tail(step)}")
    expect(codes.get("task_after_install") == 0, f"no task after installing with SCHEDULE=daily: {codes}")
    expect(codes.get("task_after_uninstall") not in (0, None), f"the task outlived the package: {codes}")
    expect(codes.get("task_without_property") not in (0, None), f"a task without SCHEDULE: {codes}")


def newer_version(version):
    """1.0.0.15 -> 1.0.1.15: Windows Installer compares the first three fields."""
    fields = [int(f) for f in version.split(".")]
    fields[2] += 1
    return ".".join(map(str, fields))


def case_msi_upgrade(ctx):
    """A newer build of the x64 package replaces the installed one (one product left, the
    newer one, with the policy values given to it, and the machine's InstallId as it was);
    uninstalling it leaves no product."""
    folder = ctx.work / "newer"
    version = newer_version(ctx.manifests["x64"]["version"])
    make_packages(ctx, "x64", version, folder)
    older = ctx.wine.windows_path(ctx.msi["x64"])
    newer = ctx.wine.windows_path(folder / "packages" / "ZeltoUpdate-x64.msi")
    trees = [r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall", rf"HKLM\{registration.POLICY_KEY}"]
    s = Session(ctx, "upgrade")
    s.msiexec("install_older", "/i", f'"{older}"', 'ALLOWEDORIGINS="https://old.example.com"')
    s.snapshot("older", trees=trees, namespaces=[])
    s.msiexec("install_newer", "/i", f'"{newer}"', 'ALLOWEDORIGINS="https://new.example.com"')
    s.snapshot("upgraded", trees=trees, namespaces=[])
    s.msiexec("uninstall", "/x", f'"{newer}"')
    s.snapshot("uninstalled", trees=trees, namespaces=[])
    codes = s.run()
    for step in ("install_older", "install_newer", "uninstall"):
        expect(codes.get(step) == 0, f"{step} exited {codes.get(step)}:\n{s.log_tail(step)}")

    def products(snapshot):
        return sorted(values["displayversion"][1] for values in snapshot.keys.values()
                      if values.get("displayname", ("", ""))[1].startswith(PRODUCT_NAME))
    upgraded = s.read("upgraded")
    expect(products(upgraded) == [version], f"installed versions after the upgrade: {products(upgraded)}")
    policy = upgraded.keys.get(("64", rf"HKLM\{registration.POLICY_KEY}".lower()), {})
    expect(policy.get("allowedorigins") == (REG_MULTI_SZ, "https://new.example.com"), f"policy values {policy}")
    first = install_id(s.read("older"))
    expect(first and install_id(upgraded) == first, f"InstallId {first} before the upgrade, {install_id(upgraded)} after")
    uninstalled = s.read("uninstalled")
    left = uninstalled.under(rf"HKLM\{registration.POLICY_KEY}")
    expect(not products(uninstalled) and not left, f"left after uninstalling: {products(uninstalled)}, {left}")


CASES = [
    ("package_signatures", case_signatures),
    ("package_cab", case_cab),
    ("package_msi_contents", case_msi_contents),
    ("package_vendor_certificate", case_vendor_certificate),
    ("package_msi_install", case_msi_install),
    ("package_msi_policies", case_msi_policies),
    ("package_msi_schedule", case_msi_schedule),
    ("package_msi_upgrade", case_msi_upgrade),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("win64", type=Path)
    parser.add_argument("win32", type=Path)
    parser.add_argument("--junit", type=Path)
    parser.add_argument("-k", dest="only", default="")
    parser.add_argument("-v", dest="verbose", action="store_true")
    args = parser.parse_args()
    work = args.win64.resolve() / "package-tests"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)

    start = time.time()
    results = []
    try:
        ctx = Context(args.win64.resolve(), args.win32.resolve(), work, args.verbose)
    except Exception:  # noqa: BLE001 - missing packages are one failure
        results.append(("packages_built", traceback.format_exc(), 0.0))
        print("FAIL packages_built:\n" + results[-1][1])
        ctx = None
    for name, case in CASES if ctx else []:
        if args.only and not re.search(args.only, name):
            continue
        run_e2e.run_case(name, lambda: case(ctx), results)
    return run_e2e.finish("packages", results, args.junit, start)


if __name__ == "__main__":
    sys.exit(main())
