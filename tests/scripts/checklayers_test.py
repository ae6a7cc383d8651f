#!/usr/bin/env python3
"""scripts/check-layers on small planted trees: an include that points up a
folder, or climbs with ../, fails the check; includes down the folders pass.
Also runs it on the repository itself."""
import os
import subprocess
import sys
import tempfile

root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
check = os.path.join(root, "scripts", "check-layers")


def run(files):
    with tempfile.TemporaryDirectory() as tree:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
            with open(os.path.join(tree, path), "w") as f:
                f.write(text)
        r = subprocess.run([sys.executable, check, tree], capture_output=True, text=True)
        return r.returncode, r.stdout


HEADERS = {"base/a.h": "", "settings/s.h": "", "devices/d.h": "", "dsp/p.h": "", "engine/e.h": "",
           "gui/widgets/w.h": "", "gui/display/panel_ui.h": "", "app/mainwindow.h": ""}
CASES = [
    # (name, planted file, its text, expected exit code)
    ("down the folders", "engine/x.cpp", '#include "dsp/p.h"\n#include "devices/d.h"\n', 0),
    ("window on the core", "gui/display/x_ui.cpp", '#include "engine/e.h"\n#include "gui/widgets/w.h"\n', 0),
    ("shell on everything", "app/x.cpp", '#include "gui/display/panel_ui.h"\n#include "engine/e.h"\n', 0),
    ("core on the window", "engine/x.cpp", '#include "gui/widgets/w.h"\n', 1),
    ("devices on the processor", "devices/x.cpp", '#include "dsp/p.h"\n', 1),
    ("settings on a driver", "settings/x.cpp", '#include "devices/d.h"\n', 1),
    ("widgets on a panel", "gui/widgets/x.cpp", '#include "gui/display/panel_ui.h"\n', 1),
    ("panel on the shell", "gui/display/x_ui.cpp", '#include "app/mainwindow.h"\n', 1),
    ("core test on the window", "tests/engine/x_test.cpp", '#include "gui/widgets/w.h"\n', 1),
    ("window test on the shell", "tests/gui/display/x_guitest.cpp", '#include "app/mainwindow.h"\n', 0),
    ("climbing", "engine/x.cpp", '#include "../base/a.h"\n', 1),
]

failures = []
for name, path, text, expected in CASES:
    code, out = run({**HEADERS, path: text})
    if code != expected:
        failures.append(f"{name}: exit {code}, expected {expected}\n{out}")
code, out = subprocess.run([sys.executable, check, root], capture_output=True, text=True).returncode, ""
if code != 0:
    failures.append("the repository itself fails the check")
for f in failures:
    print("FAIL:", f)

sys.exit(1 if failures else 0)
