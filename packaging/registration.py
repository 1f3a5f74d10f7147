"""The registry entries of ZeltoUpdate.ocx as rows of an MSI Registry table.

They are the entries that the module's DllRegisterServer writes (the classes, the ProgID,
the type library and its interfaces, the component categories), derived from the same
sources the module is built from: the identifiers in src/platform/win32/com/Guids.h, the
type names in resources/strings.tsv and the type library in resources/ZeltoUpdate.idl.
The end-to-end tests compare what the package writes with what regsvr32 writes.
"""
import re
from pathlib import Path

GUIDS_H = "src/platform/win32/com/Guids.h"
STRINGS_TSV = "resources/strings.tsv"
IDL = "resources/ZeltoUpdate.idl"

HKCR, HKLM = 0, 2
OCX_FILE_ID = "ZeltoUpdateOcx"
LONG_PATH = f"[#{OCX_FILE_ID}]"
# InprocServer32 and ToolboxBitmap32 hold the module's short path, as the module writes them.
SHORT_PATH = f"[!{OCX_FILE_ID}]"
# The proxy/stub of OLE automation interfaces (the universal marshaller in oleaut32).
AUTOMATION_PROXY = "{00020420-0000-0000-C000-000000000046}"
# LIBFLAGS of the registered library: the IDL's attributes, plus LIBFLAG_FHASDISKIMAGE,
# which the loader sets for a library read from a file.
LIBRARY_ATTRIBUTE_FLAGS = {"restricted": 0x1, "control": 0x2, "hidden": 0x4}
LIBFLAG_FHASDISKIMAGE = 0x8
# With no help folder given, type library registration records the module's folder.
HELP_FOLDER = "[INSTALLDIR]"
POLICY_KEY = r"Software\Velmora\ZeltoUpdate"

# Safe for scripting, safe for initialisation: system-defined categories.
CATEGORIES = [
    ("{7DD95801-9882-11CF-9FA9-00AA006C42C4}", "Controls that are safely scriptable"),
    ("{7DD95802-9882-11CF-9FA9-00AA006C42C4}", "Controls safely initializable from persistent data"),
]
CATEGORY_LOCALE = "409"

# Registry table columns: Name "+" creates a key without values on installation, "-"
# removes the key with everything below it on uninstallation.
CREATE_KEY = "+"
REMOVE_TREE = "-"


def guid_from_initializer(text):
    """'{0x87b67a91, 0xb92f, 0x40c1, {0x98, ...}}' -> '{87B67A91-B92F-40C1-98..-....}'"""
    n = [int(x, 16) for x in re.findall(r"0x([0-9a-fA-F]+)", text)]
    if len(n) != 11:
        raise ValueError(f"not a GUID initializer: {text}")
    tail = "".join(f"{b:02X}" for b in n[3:])
    return f"{{{n[0]:08X}-{n[1]:04X}-{n[2]:04X}-{tail[:4]}-{tail[4:]}}}"


class Identifiers:
    """The module's fixed identifiers and names, read from the sources."""

    def __init__(self, source):
        source = Path(source)
        guids = (source / GUIDS_H).read_text()

        def constant(name, pattern):
            m = re.search(rf"\b{name}\b[^=]*=\s*{pattern}", guids)
            if not m:
                raise ValueError(f"{GUIDS_H}: no {name}")
            return m.group(1)

        guid = r"(\{[^;]*\})\s*;"
        self.control_clsid = guid_from_initializer(constant("kControlClsid", guid))
        self.page_clsid = guid_from_initializer(constant("kPropPageClsid", guid))
        self.typelib_id = guid_from_initializer(constant("kTypeLibId", guid))
        number = r"(\d+)"
        self.typelib_version = f"{int(constant('kTypeLibMajor', number))}.{int(constant('kTypeLibMinor', number))}"
        self.progid = constant("kControlProgId", r'L"([^"]+)"')
        self.misc_status = str(int(constant("kMiscStatus", r"(0x[0-9a-fA-F]+|\d+)"), 0))
        self.toolbox_bitmap = str(int(constant("kToolboxBitmapId", number)))

        strings = {}
        for line in (source / STRINGS_TSV).read_text(encoding="utf-8").splitlines():
            if line and not line.startswith("#") and "\t" in line:
                key, text = line.split("\t", 1)
                strings[key] = text
        self.control_name = strings["1"]
        self.page_name = strings["2"]

        idl = (source / IDL).read_text()
        library = re.search(r"\[([^\]]*)\]\s*library\s+\w+", idl)
        self.typelib_help = re.search(r'helpstring\("([^"]*)"\)', library.group(1)).group(1)
        # Registered under the library's locale, in hexadecimal.
        locale = re.search(r"lcid\(([^)]+)\)", library.group(1)).group(1)
        self.typelib_locale = format(int(locale, 0), "x")
        attributes = set(re.findall(r"\b(\w+)\b\s*(?=,|$)", library.group(1).strip()))
        flags = LIBFLAG_FHASDISKIMAGE
        for name, bit in LIBRARY_ATTRIBUTE_FLAGS.items():
            flags |= bit if name in attributes else 0
        self.typelib_flags = str(flags)
        if guid_text(re.search(r"uuid\(([^)]+)\)", library.group(1)).group(1)) != self.typelib_id:
            raise ValueError(f"{IDL} and {GUIDS_H} disagree on the type library id")
        self.interfaces = [(guid_text(m.group(1)), m.group(2)) for m in
                           re.finditer(r"uuid\(([^)]+)\)[^\]]*\]\s*dispinterface\s+(\w+)", idl)]


def guid_text(text):
    return "{" + text.strip().upper() + "}"


def module_rows(ids, typelib_target):
    """(root, key, name, value) of the class, ProgID and type library entries.
    TYPELIB_TARGET is "win64" or "win32", the library's target."""
    clsid = rf"CLSID\{ids.control_clsid}"
    page = rf"CLSID\{ids.page_clsid}"
    typelib = rf"TypeLib\{ids.typelib_id}"
    version = rf"{typelib}\{ids.typelib_version}"
    rows = [
        (ids.progid, None, ids.control_name),
        (rf"{ids.progid}\CLSID", None, ids.control_clsid),
        (clsid, None, ids.control_name),
        (rf"{clsid}\ProgID", None, ids.progid),
        (rf"{clsid}\InprocServer32", None, SHORT_PATH),
        (rf"{clsid}\InprocServer32", "ThreadingModel", "Apartment"),
        (rf"{clsid}\ToolboxBitmap32", None, f"{SHORT_PATH}, {ids.toolbox_bitmap}"),
        (rf"{clsid}\MiscStatus", None, "0"),
        (rf"{clsid}\MiscStatus\1", None, ids.misc_status),
        (rf"{clsid}\Control", CREATE_KEY, None),
        (rf"{clsid}\TypeLib", None, ids.typelib_id),
        (rf"{clsid}\Version", None, ids.typelib_version),
        *[(rf"{clsid}\Implemented Categories\{cat}", CREATE_KEY, None) for cat, _ in CATEGORIES],
        (page, None, ids.page_name),
        (rf"{page}\InprocServer32", None, SHORT_PATH),
        (version, None, ids.typelib_help),
        (rf"{version}\{ids.typelib_locale}\{typelib_target}", None, LONG_PATH),
        (rf"{version}\FLAGS", None, ids.typelib_flags),
        (rf"{version}\HELPDIR", None, HELP_FOLDER),
    ]
    # Uninstallation removes each tree whole, as DllUnregisterServer does.
    rows += [(key, REMOVE_TREE, None) for key in (clsid, page, ids.progid, typelib)]
    rows += interface_rows(ids)
    return [(HKCR, *row) for row in rows]


def interface_rows(ids):
    """(key, name, value) of the interfaces' entries, then one tree removal per interface."""
    rows = []
    for iid, name in ids.interfaces:
        key = rf"Interface\{iid}"
        rows += [
            (key, None, name),
            (rf"{key}\ProxyStubClsid", None, AUTOMATION_PROXY),
            (rf"{key}\ProxyStubClsid32", None, AUTOMATION_PROXY),
            (rf"{key}\TypeLib", None, ids.typelib_id),
            (rf"{key}\TypeLib", "Version", ids.typelib_version),
        ]
    return rows + [(rf"Interface\{iid}", REMOVE_TREE, None) for iid, _ in ids.interfaces]


def interface_rows_32(ids):
    """A 64-bit module's type library registration also describes its interfaces in the
    32-bit registry view, for 32-bit clients; the x64 package gives them a 32-bit component."""
    return [(HKCR, *row) for row in interface_rows(ids)]


def category_rows():
    return [(HKCR, rf"Component Categories\{cat}", CATEGORY_LOCALE, text) for cat, text in CATEGORIES]


def policy_rows():
    return [(HKLM, POLICY_KEY, REMOVE_TREE, None)]


# Components without a file have their first registry row as key path.
REGISTRY_KEY_PATHS = {"Categories": "Categories1", "Interfaces32": "Interfaces321"}


def table(ids, typelib_target):
    """Rows (id, root, key, name, value, component) of the whole Registry table, by the
    components of ZeltoUpdate.wxs that own them. TYPELIB_TARGET is "win64" or "win32"."""
    components = {"Module": module_rows(ids, typelib_target), "Categories": category_rows(),
                  "Policy": policy_rows()}
    if typelib_target == "win64":
        components["Interfaces32"] = interface_rows_32(ids)
    return [(f"{component}{i}", *row, component)
            for component, rows in components.items() for i, row in enumerate(rows, 1)]


def idt(rows):
    """The Registry table as an .idt file for msibuild -i."""
    def field(v):
        return "" if v is None else str(v)
    lines = ["Registry\tRoot\tKey\tName\tValue\tComponent_", "s72\ti2\tl255\tL255\tL0\ts72", "Registry\tRegistry"]
    lines += ["\t".join(field(v) for v in row) for row in rows]
    return "\r\n".join(lines) + "\r\n"
