"""Registry snapshots written by tests/zu_e2e_regdump.exe, and their comparison with the
module's path set aside."""
import re
from pathlib import Path


class Snapshot:
    """A zu_e2e_regdump file: key paths (lower case) per view with their values, and the
    subkey names of each namespace."""

    def __init__(self, path):
        self.keys = {}
        self.children = set()
        for line in Path(path).read_text(encoding="utf-8").splitlines():
            kind, view, key, *rest = line.split("\t")
            where = (view, key.lower())
            if kind == "key":
                self.keys.setdefault(where, {})
            elif kind == "value":
                name, type_, data = rest[0].lower(), rest[1], rest[2] if len(rest) > 2 else ""
                self.keys.setdefault(where, {})[name] = (type_, data)
            elif kind == "child":
                self.children.add((view, key.lower(), rest[0].lower()))

    def under(self, key):
        key = key.lower()
        return {k: v for k, v in self.keys.items() if k[1] == key or k[1].startswith(key + "\\")}

    def module_paths(self):
        return {module_path(d) for values in self.keys.values() for _, d in values.values() if module_path(d)}


MODULE_PATH = re.compile(r"^[a-z]:\\.*\.ocx(?=$|, \d+$)", re.IGNORECASE)


def module_path(text):
    m = MODULE_PATH.match(text)
    return m.group(0) if m else None


def normalised(snapshot):
    """Keys and values with the module's path (long or short form) as <module> and its
    folder (the type library's help folder, with or without a final backslash) as <folder>."""
    folders = {p.rsplit("\\", 1)[0].lower() for p in snapshot.module_paths()}

    def plain(data):
        return "<folder>" if data.rstrip("\\").lower() in folders else MODULE_PATH.sub("<module>", data)
    return {where: {name: (t, plain(data)) for name, (t, data) in values.items()}
            for where, values in snapshot.keys.items()}


def differences(a, b):
    """Lines naming the keys that only one of two {(view, key): values} holds or that differ."""
    lines = []
    for where in sorted(set(a) | set(b)):
        if where not in a or where not in b:
            lines.append(f"{'only in first' if where in a else 'only in second'}: {where}")
        elif a[where] != b[where]:
            lines.append(f"{where}: {a[where]} != {b[where]}")
    return lines


def multi_sz(data):
    """The strings of a REG_MULTI_SZ value as the dump writes it."""
    return data.split("\\0") if data else []
