#!/usr/bin/env python3
"""The layer check on small trees: what it lets through and what it reports."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import layer_order  # noqa: E402


class LayerOrderTest(unittest.TestCase):
    def tree(self, files):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        root = pathlib.Path(folder.name)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text, encoding="utf-8")
        return root

    def test_includes(self):
        # (file, its text, the report expected; None where the include is allowed)
        cases = [
            ("agent/a.cpp", '#include "metrics/m.hpp"\n', None),
            ("metrics/m.cpp", '#include "metrics/n.hpp"\n', None),
            ("shell/s.cpp", '#include <vector>\n#include "core/json.hpp"\n', None),
            ("main.cpp", '#include "shell/s.hpp"\n', None),
            ("files/f.cpp", '#include "scripts/embedded_scripts.hpp"\n', None),
            ("metrics/m.cpp", '// x\n#include "agent/agent_state.hpp"\n',
             "metrics/m.cpp:2: includes agent/, which is not below metrics"),
            ("core/clock.cpp", '#  include "platform/local_time_zone.hpp"\n',
             "core/clock.cpp:1: includes platform/, which is not below core"),
            ("apps/a.cpp", '#include "device/d.hpp"\n',
             "apps/a.cpp:1: includes device/, which is not below apps"),
            ("shell/s.cpp", '#include "tovra_cli.hpp"\n', None),
            ("gadgets/g.cpp", '#include "core/json.hpp"\n', "gadgets/g.cpp: its folder has no layer"),
        ]
        for name, text, expected in cases:
            with self.subTest(name=name, text=text):
                found = layer_order.inversions(self.tree({name: text}))
                self.assertEqual(found, [] if expected is None else [expected])

    def test_every_inversion_of_a_tree_is_reported(self):
        root = self.tree({
            "record/r.hpp": '#include "core/json.hpp"\n#include "framework/app.hpp"\n',
            "device/d.cpp": '#include "record/r.hpp"\n#include "agent/x.hpp"\n#include "shell/y.hpp"\n',
        })
        self.assertEqual(layer_order.inversions(root), [
            "device/d.cpp:2: includes agent/, which is not below device",
            "device/d.cpp:3: includes shell/, which is not below device",
        ])


if __name__ == "__main__":
    unittest.main()
