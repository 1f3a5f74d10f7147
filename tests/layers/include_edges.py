#!/usr/bin/env python3
"""The core's layers depend one way. Every `#include "folder/..."` from one core folder into
another must be an edge of this table; any other is reported with its file and line, and
the check fails. Adapters (src/platform) and front ends sit on top and are not checked."""
import re
import sys
from pathlib import Path

# folder -> the core folders it may include (besides itself).
ALLOWED = {
    "common": set(),
    "state": {"common"},
    "trust": {"common", "state"},
    "inspect": {"common", "state"},
    "catalog": {"common", "state", "trust", "inspect"},
    "update": {"common", "state", "trust", "inspect"},
    "control": {"common", "state", "trust", "inspect", "catalog", "update"},
}
INCLUDE = re.compile(r'\s*#\s*include\s+"([A-Za-z_]+)/')


def violations(src):
    for folder, allowed in ALLOWED.items():
        for path in sorted((src / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                if target != folder and target not in allowed:
                    yield f"{path}:{number}: {folder} may not include {target} ({line.strip()})"


def main():
    src = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "src"
    missing = [f for f in ALLOWED if not (src / f).is_dir()]
    if missing:
        print(f"no such core folder: {', '.join(missing)}")
        return 1
    found = list(violations(src))
    for v in found:
        print(v)
    print(f"include edges: {len(found)} outside the table" if found else "include edges: every edge is in the table")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
