#!/usr/bin/env python3
"""The layers depend one way. Every include from one folder of the table into another must be
an edge of the table, whatever its spelling (`"update/x.h"`, `<update/x.h>`, `"../update/x.h"`):
each include is resolved as the compiler resolves it, from the including file's folder first,
then from the include roots. Besides the includes:
- `state` names no type defined above it (a forward declaration hides an edge from includes);
- each core library links the layers it includes and no other (CMake's target_link_libraries).
Every fault is reported with its file and line, and the check fails."""
import re
import sys
from pathlib import Path

CORE = ["common", "state", "trust", "inspect", "catalog", "update", "control"]
# folder -> the folders it may include (besides itself).
ALLOWED = {
    "common": set(),
    "state": {"common"},
    "trust": {"common", "state"},
    "inspect": {"common", "state"},
    "catalog": {"common", "state", "trust", "inspect"},
    "update": {"common", "state", "trust"},
    "control": {"common", "state", "trust", "inspect", "catalog", "update"},
    # The command line's portable part: a front end over the whole core.
    "cli": set(CORE),
    # Adapters implement the ports of the base layer; they may compose the bundle of them.
    "platform/memory": {"common", "state"},
    "platform/portable": {"common", "state"},
    "platform/win32": {"common", "state"},
    # Front ends on the Win32 adapters: the COM module and the command-line program.
    "platform/win32/com": {"common", "state", "control", "platform/win32"},
    "platform/win32/cli": {"common", "state", "control", "cli", "platform/win32"},
    # The vendor's catalogue tool: the core's own rules on the side's adapters.
    "tools/zelto-catalog": {"common", "state", "trust", "inspect", "catalog", "update",
                            "platform/memory", "platform/portable", "platform/win32"},
}
# Where an include that is not beside its file is looked for (every target adds src/; the
# test helpers' root is here so that product code reaching into them is seen).
ROOTS = ["src", "tests"]
INCLUDE = re.compile(r'\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCES = (".h", ".hpp", ".cpp", ".in")


def folder_of(relative):
    """The table's folder that holds `relative` (a path from the repository root), or None."""
    parts = relative.parts
    for depth in (4, 3, 2):
        name = "/".join(parts[:depth])
        if len(parts) > depth and name.removeprefix("src/") in ALLOWED:
            return name.removeprefix("src/")
    if parts[0] == "tests":
        return "tests"
    return None


def resolve(repo, path, quoted, target):
    """The file `target` names when included from `path`, relative to `repo`; None outside it."""
    candidates = [path.parent / target] if quoted else []
    candidates += [repo / root / target for root in ROOTS]
    for candidate in candidates:
        if candidate.is_file():
            try:
                return candidate.resolve().relative_to(repo.resolve())
            except ValueError:
                return None
    return None


def files_of(repo, folder):
    base = repo / "src" / folder if not folder.startswith("tools/") else repo / folder
    nested = [f"{f}/" for f in ALLOWED if f != folder and f.startswith(folder + "/")]
    for path in sorted(base.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        relative = path.relative_to(repo).as_posix()
        if any(relative.startswith(("src/" + n, n)) for n in nested):
            continue  # a folder of its own in the table
        if folder.startswith("tools/") and path.relative_to(base).parts[0] == "tests":
            continue  # a tool's tests may use the test helpers
        yield path


def include_edges(repo, folder):
    """(file, line number, line, target folder) of every include into another folder."""
    for path in files_of(repo, folder):
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            resolved = resolve(repo, path, match.group(1) == '"', match.group(2))
            target = folder_of(resolved) if resolved else None
            if target and target != folder:
                yield path, number, line.strip(), target


def code_of(text):
    """`text` without its comments and string literals."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    return re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)


# Types at namespace scope (the code does not indent namespace bodies).
DEFINITION = re.compile(r"^(?:template\s*<[^>]*>\s*)?(?:class|struct|enum(?:\s+class)?|union)\s+(\w+)\s*(?:final\s*)?[:{]",
                        re.M)
ALIAS = re.compile(r"^using\s+(\w+)\s*=", re.M)


def types_defined(repo, folders):
    names = set()
    for folder in folders:
        for path in files_of(repo, folder):
            code = code_of(path.read_text(encoding="utf-8"))
            names.update(DEFINITION.findall(code))
            names.update(ALIAS.findall(code))
    return names


def types_from_above(repo):
    """(file, line number, name) of each type defined above `state` that `state` names."""
    below = types_defined(repo, ["common", "state"])
    above = types_defined(repo, CORE[CORE.index("state") + 1:]) - below
    for path in files_of(repo, "state"):
        for number, line in enumerate(code_of(path.read_text(encoding="utf-8")).splitlines(), 1):
            if INCLUDE.match(line):
                continue  # an include is judged as an edge
            for name in sorted(set(re.findall(r"\b\w+\b", line)) & above):
                yield path, number, name


LINKS = re.compile(r"target_link_libraries\(\s*zu_(\w+)\s+(?:PUBLIC|PRIVATE|INTERFACE)\s+([^)]*)\)")


def link_faults(repo):
    """Each core library links exactly the layers it uses: none it never includes, and every
    layer it includes is reachable through its links."""
    links = {}
    for layer in CORE:
        cmake = repo / "src" / layer / "CMakeLists.txt"
        for match in LINKS.finditer(cmake.read_text(encoding="utf-8")):
            if match.group(1) == layer:
                links[layer] = {(cmake, name[3:]) for name in match.group(2).split() if name.startswith("zu_")}
    for layer in CORE:
        used = {target for *_, target in include_edges(repo, layer)}
        linked = {name for _, name in links.get(layer, set())}
        reachable, todo = set(), list(linked)
        while todo:
            name = todo.pop()
            if name not in reachable:
                reachable.add(name)
                todo += [n for _, n in links.get(name, set())]
        cmake = repo / "src" / layer / "CMakeLists.txt"
        for name in sorted(linked - used):
            yield f"{cmake}: zu_{layer} links zu_{name}, which it does not include"
        for name in sorted((used & ALLOWED[layer]) - reachable):  # other edges are faults of their own
            yield f"{cmake}: zu_{layer} includes {name} without linking it"


def violations(repo):
    for folder, allowed in ALLOWED.items():
        for path, number, line, target in include_edges(repo, folder):
            if target not in allowed:
                yield f"{path}:{number}: {folder} may not include {target} ({line})"
    for path, number, name in types_from_above(repo):
        yield f"{path}:{number}: state names {name}, a type defined above it"
    yield from link_faults(repo)


def main():
    repo = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]
    missing = [f for f in ALLOWED if not (repo / ("" if f.startswith("tools/") else "src") / f).is_dir()]
    if missing:
        print(f"no such folder: {', '.join(missing)}")
        return 1
    found = list(violations(repo))
    for v in found:
        print(v)
    print(f"layers: {len(found)} faults" if found else "layers: every edge is in the table")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
