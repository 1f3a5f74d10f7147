#!/usr/bin/env python3
"""The layer check against small trees: each kind of bad edge planted alone is reported, and
allowed edges in every spelling are not."""
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import include_edges  # noqa: E402

LINKS = {
    "common": "",
    "state": "zu_common",
    "trust": "zu_state",
    "inspect": "zu_common",
    "catalog": "zu_trust zu_inspect",
    "update": "zu_trust",
    "control": "zu_catalog zu_update",
}


def make_tree(root, files, links=None):
    for folder in include_edges.ALLOWED:
        (root / ("" if folder.startswith("tools/") else "src") / folder).mkdir(parents=True, exist_ok=True)
    for layer, linked in {**LINKS, **(links or {})}.items():
        line = f"target_link_libraries(zu_{layer} PUBLIC {linked})\n" if linked else ""
        (root / "src" / layer / "CMakeLists.txt").write_text(f"add_library(zu_{layer} STATIC x.cpp)\n{line}")
    # Every layer uses what it links, so that only the planted fault is reported.
    base = {
        "src/common/Port.h": "class Port {};\n",
        "src/state/Bundle.h": '#include "common/Port.h"\nstruct Bundle { Port& port; };\n',
        "src/trust/Policy.h": '#include "state/Bundle.h"\n',
        "src/inspect/Probe.h": '#include "common/Port.h"\n',
        "src/catalog/Fetch.h": '#include "trust/Policy.h"\n#include "inspect/Probe.h"\n',
        "src/update/Run.h": '#include "trust/Policy.h"\nclass UpdateJob {};\n',
        "src/control/Control.h": '#include "catalog/Fetch.h"\n#include "update/Run.h"\n',
        "src/platform/win32/Adapter.h": '#include "state/Bundle.h"\n',
        "tests/fakes/Fake.h": "",
    }
    for name, text in {**base, **files}.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text)


def faults(files, links=None):
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        make_tree(root, files, links)
        return [v.replace(str(root) + "/", "") for v in include_edges.violations(root)]


class LayerCheck(unittest.TestCase):
    def test_allowed_edges_in_every_spelling_pass(self):
        self.assertEqual(faults({
            "src/catalog/A.cpp": '#include <state/Bundle.h>\n#  include "../inspect/Probe.h"\n#include "Fetch.h"\n',
            "src/state/B.h": "// an UpdateJob is built above this layer\nconst char* text = \"UpdateJob\";\n",
            "src/platform/win32/com/Object.cpp": '#include "../Adapter.h"\n#include "control/Control.h"\n',
            "tools/zelto-catalog/tests/ToolTest.cpp": '#include "fakes/Fake.h"\n',
        }), [])

    def test_each_kind_of_bad_edge_is_reported(self):
        cases = [
            ("angle brackets", "src/state/A.h", "#include <update/Run.h>\n", "state may not include update"),
            ("a relative path", "src/catalog/A.cpp", '#include "../update/Run.h"\n', "catalog may not include update"),
            ("cli", "src/cli/A.cpp", '#include "platform/win32/Adapter.h"\n', "cli may not include platform/win32"),
            ("an adapter", "src/platform/memory/A.h", '#include "update/Run.h"\n',
             "platform/memory may not include update"),
            ("a nested front end", "src/platform/win32/com/A.cpp", "#include <catalog/Fetch.h>\n",
             "platform/win32/com may not include catalog"),
            ("the tool", "tools/zelto-catalog/A.cpp", '#include "control/Control.h"\n',
             "tools/zelto-catalog may not include control"),
            ("a test helper", "tools/zelto-catalog/B.cpp", '#include "fakes/Fake.h"\n',
             "tools/zelto-catalog may not include tests"),
            ("a forward declaration", "src/state/Ports.h", "class UpdateJob;\n",
             "state names UpdateJob, a type defined above it"),
        ]
        for name, path, text, expected in cases:
            with self.subTest(name):
                found = faults({path: text})
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith(path + ":"), found)
                self.assertIn(expected, found[0])

    def test_links_follow_what_a_layer_includes(self):
        self.assertEqual(faults({}, {"update": "zu_trust zu_inspect"}),
                         ["src/update/CMakeLists.txt: zu_update links zu_inspect, which it does not include"])
        self.assertEqual(faults({}, {"catalog": "zu_trust"}),
                         ["src/catalog/CMakeLists.txt: zu_catalog includes inspect without linking it"])


if __name__ == "__main__":
    unittest.main()
