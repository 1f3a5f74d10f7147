#!/usr/bin/env python3
"""Builds the signed deployment packages of one architecture from a finished build.

usage: make_packages.py --arch x64|x86 --ocx OCX --actions DLL [--program EXE] --version A.B.C.D
                        --out DIR --work DIR [--cab]

Writes to DIR: the signed ZeltoUpdate.ocx (and, with --program, the signed zeltoupdate.exe,
installed beside it), ZeltoUpdate-<arch>.msi (wixl, with the Registry
table of registration.py) and, with --cab, ZeltoUpdate.cab (gcab) for the codebase of a
page's <object> tag; plus manifest.json naming the artefacts and the roots that verify
their signatures. Signing: signing.py (the vendor's certificate, or a throwaway one).
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import uuid
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent
sys.path.insert(0, str(HERE))

import registration  # noqa: E402
import signing  # noqa: E402

# Stable identities of the packages and their components: every build of one architecture
# is the same product family; the two architectures can be installed side by side.
NAMESPACE = uuid.UUID("5d0c7a52-93b4-4f1e-8a7e-2f6a0f3c9b11")
ARCHITECTURES = {
    "x64": {"wixl": "x64", "ProgramFilesFolder": "ProgramFiles64Folder", "Win64": "yes", "typelib": "win64"},
    "x86": {"wixl": "x86", "ProgramFilesFolder": "ProgramFilesFolder", "Win64": "no", "typelib": "win32"},
}
# Component attributes beyond wixl's: registry key path, permanent, 64-bit.
REGISTRY_KEY_PATH, PERMANENT, SIXTY_FOUR_BIT = 4, 16, 256
# Standard sequence numbers.
REGISTRY_ACTIONS = [("RemoveRegistryValues", 2600), ("WriteRegistryValues", 5000)]
# Public properties that reach the installation when it runs elevated: the properties of
# the table in actions/PolicyValues.cpp.
POLICY_PROPERTIES = ["ALLOWEDORIGINS", "TRUSTEDPUBLISHERS", "REQUIREHASHES", "REQUIRESIGNEDPACKAGES", "CATALOGKEYS",
                     "CATALOGKEYSNEEDED", "ALLOWUNAUTHENTICATEDUPDATES"]
# SCHEDULE=daily (03:00, each run delayed at random by up to an hour, so that the machines
# of one deployment do not all ask the server at once) or SCHEDULE=logon: the package has
# the program register its task as
# the system account, and remove it on uninstallation (not on an upgrade, whose new package
# decides). Custom action types: 51 sets a property; 18 runs an installed program, here
# deferred (1024) without impersonation (2048), and on uninstallation whatever it returns (64).
SCHEDULE_PROPERTY = "SCHEDULE"
SCHEDULE_ACTIONS = [
    # (action, type, source, target, sequence, condition)
    ("ZuScheduleDaily", 51, "ZuScheduleArgs", "--daily 03:00 --random-delay 60", 795, 'SCHEDULE="daily" AND NOT (REMOVE~="ALL")'),
    ("ZuScheduleLogon", 51, "ZuScheduleArgs", "--at-logon", 796, 'SCHEDULE="logon" AND NOT (REMOVE~="ALL")'),
    ("ZuUnscheduleTask", 18 + 64 + 1024 + 2048, "ZeltoUpdateExe", "schedule remove", 3490,
     'REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE'),
    ("ZuScheduleTask", 18 + 1024 + 2048, "ZeltoUpdateExe", "schedule install --system [ZuScheduleArgs]", 6590,
     'ZuScheduleArgs AND NOT (REMOVE~="ALL")'),
]


def stable_guid(arch, name):
    return str(uuid.uuid5(NAMESPACE, f"{arch}/{name}")).upper()


def run(*args, cwd=None):
    p = subprocess.run([str(a) for a in args], cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    if p.returncode != 0:
        raise SystemExit(f"packaging: {' '.join(map(str, args))} failed:\n{p.stdout.decode(errors='replace')}")


def property_value(msi, name):
    table = subprocess.run(["msiinfo", "export", str(msi), "Property"], check=True, stdout=subprocess.PIPE).stdout
    for line in table.decode().splitlines()[3:]:
        key, _, value = line.partition("\t")
        if key == name:
            return value
    return ""


def schedule_edits():
    """The task's custom actions (the package holds the program)."""
    edits = []
    for action, kind, source, target, sequence, condition in SCHEDULE_ACTIONS:
        edits.append("INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) "
                     f"VALUES ('{action}', {kind}, '{source}', '{target}')")
        edits.append("INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) "
                     f"VALUES ('{action}', '{condition}', {sequence})")
    return edits


def table_edits(bits, secure):
    """SQL for what wixl cannot express. BITS: the 64-bit component attribute or 0."""
    key_paths = registration.REGISTRY_KEY_PATHS
    if bits:
        interfaces32 = [f"UPDATE `Component` SET `Attributes` = {REGISTRY_KEY_PATH}, "
                        f"`KeyPath` = '{key_paths['Interfaces32']}' WHERE `Component` = 'Interfaces32'"]
    else:
        interfaces32 = ["DELETE FROM `Component` WHERE `Component` = 'Interfaces32'",
                        "DELETE FROM `FeatureComponents` WHERE `Component_` = 'Interfaces32'"]
    return [
        # The categories stay after uninstallation.
        f"UPDATE `Component` SET `Attributes` = {REGISTRY_KEY_PATH + PERMANENT + bits}, "
        f"`KeyPath` = '{key_paths['Categories']}' WHERE `Component` = 'Categories'",
        *interfaces32,
        # Removing the vendor's folder removes the install folder below it first.
        "DELETE FROM `CreateFolder` WHERE `Component_` = 'Policy'",
        "INSERT INTO `CreateFolder` (`Directory_`, `Component_`) VALUES ('VendorFolder', 'Policy')",
        f"UPDATE `Property` SET `Value` = '{secure}' WHERE `Property` = 'SecureCustomProperties'",
        # wixl schedules the registry actions only for registry elements of its own.
        *[f"INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('{action}', {number})"
          for action, number in REGISTRY_ACTIONS],
    ]


def package_source(with_program):
    """ZeltoUpdate.wxs, without the program's lines (between "<!-- program" and
    "<!-- /program -->") when there is no program to install."""
    lines, keep = [], True
    for line in (HERE / "ZeltoUpdate.wxs").read_text(encoding="utf-8").splitlines(keepends=True):
        if line.strip().startswith("<!-- program"):
            keep = with_program
        if keep:
            lines.append(line)
        if line.strip() == "<!-- /program -->":
            keep = True
    return "".join(lines)


def build_msi(arch, ocx, actions, version, work, target, signer, program=None):
    a = ARCHITECTURES[arch]
    signed_actions = work / "ZeltoUpdateSetup.dll"
    signer.sign(actions, signed_actions)
    defines = {
        # wixl finds files only by paths relative to where it runs.
        "Arch": arch, "Version": version, "Ocx": os.path.relpath(ocx, work), "Actions": signed_actions.name,
        "ProgramFilesFolder": a["ProgramFilesFolder"], "Win64": a["Win64"],
        "UpgradeCode": stable_guid(arch, "UpgradeCode"), "ModuleGuid": stable_guid(arch, "Module"),
        "CategoriesGuid": stable_guid(arch, "Categories"), "PolicyGuid": stable_guid(arch, "Policy"),
        "Interfaces32Guid": stable_guid(arch, "Interfaces32"),
        "PolicyKey": registration.POLICY_KEY,
    }
    if program:
        defines.update({"Program": os.path.relpath(program, work), "ProgramGuid": stable_guid(arch, "Program")})
    unsigned = work / f"ZeltoUpdate-{arch}.unsigned.msi"
    if unsigned.exists():
        unsigned.unlink()
    source = work / "ZeltoUpdate.wxs"
    source.write_text(package_source(program is not None), encoding="utf-8")
    run("wixl", "-a", a["wixl"], "-o", unsigned, *[x for k, v in defines.items() for x in ("-D", f"{k}={v}")],
        source, cwd=work)

    ids = registration.Identifiers(SOURCE)
    (work / "Registry.idt").write_text(registration.idt(registration.table(ids, a["typelib"])), encoding="utf-8")
    bits = SIXTY_FOUR_BIT if a["Win64"] == "yes" else 0
    public = [*POLICY_PROPERTIES, *([SCHEDULE_PROPERTY] if program else [])]
    secure = ";".join([property_value(unsigned, "SecureCustomProperties"), *public]).strip(";")
    queries = table_edits(bits, secure) + (schedule_edits() if program else [])
    run("msibuild", unsigned, "-i", work / "Registry.idt", *[x for q in queries for x in ("-q", q)])
    signer.sign(unsigned, target)


INF = """\
; Installs ZeltoUpdate.ocx from ZeltoUpdate.cab for a page's
;   <object classid="clsid:{clsid}" codebase="ZeltoUpdate.cab#version={commas}">
; The browser's code download extracts the file, registers it and records the version.
[version]
signature="$CHICAGO$"
AdvancedINF=2.0

[Add.Code]
ZeltoUpdate.ocx=ZeltoUpdate.ocx

[ZeltoUpdate.ocx]
file-win32-x86=thiscab
clsid={{{clsid}}}
FileVersion={commas}
RegisterServer=yes
"""


def build_cab(ocx, version, work, target, signer):
    """The codebase CAB: the signed OCX and its .inf. Browsers that install controls from a
    codebase CAB are 32-bit processes, so the CAB carries the x86 module."""
    folder = work / "cab"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    shutil.copyfile(ocx, folder / "ZeltoUpdate.ocx")
    clsid = registration.Identifiers(SOURCE).control_clsid.strip("{}")
    (folder / "ZeltoUpdate.inf").write_text(INF.format(clsid=clsid, commas=version.replace(".", ",")),
                                            encoding="ascii", newline="\r\n")
    unsigned = work / "ZeltoUpdate.unsigned.cab"
    if unsigned.exists():
        unsigned.unlink()
    run("gcab", "-c", "-z", "-n", unsigned, "ZeltoUpdate.ocx", "ZeltoUpdate.inf", cwd=folder)
    signer.sign(unsigned, target)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--arch", choices=sorted(ARCHITECTURES), required=True)
    parser.add_argument("--ocx", type=Path, required=True)
    parser.add_argument("--actions", type=Path, required=True)
    parser.add_argument("--program", type=Path, help="zeltoupdate.exe, the command-line program")
    parser.add_argument("--tool", type=Path, help="zelto-catalog.exe, the vendor's catalogue tool (signed, not packaged)")
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--cab", action="store_true")
    args = parser.parse_args()
    out, work = args.out.resolve(), args.work.resolve()
    out.mkdir(parents=True, exist_ok=True)
    work.mkdir(parents=True, exist_ok=True)

    signer = signing.Signer(work / "test-certificate")
    # The signed module is the one that goes into every package.
    ocx = out / "ZeltoUpdate.ocx"
    signer.sign(args.ocx.resolve(), ocx)
    program = None
    if args.program:
        program = out / "zeltoupdate.exe"
        signer.sign(args.program.resolve(), program)
    tool = None
    if args.tool:
        tool = out / "zelto-catalog.exe"
        signer.sign(args.tool.resolve(), tool)
    msi = out / f"ZeltoUpdate-{args.arch}.msi"
    build_msi(args.arch, ocx, args.actions.resolve(), args.version, work, msi, signer, program)
    artefacts = [ocx, *([program] if program else []), *([tool] if tool else []), msi]
    if args.cab:
        cab = out / "ZeltoUpdate.cab"
        build_cab(ocx, args.version, work, cab, signer)
        artefacts.append(cab)

    manifest = {"arch": args.arch, "version": args.version, "artefacts": [p.name for p in artefacts],
                "cafile": signer.cafile, "throwaway_certificate": signer.throwaway}
    (out / "manifest.json").write_text(json.dumps(manifest, indent=2) + "\n")
    print(f"packaging: {', '.join(p.name for p in artefacts)} in {out}")
    print(f"packaging: {signer.summary}")


if __name__ == "__main__":
    main()
