#!/usr/bin/env python3
"""Runs the map generator into a scratch folder: what it writes must be what
data/ holds, or running it as its docstring says would undo a hand edit."""

import difflib
import os
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.dont_write_bytecode = True  # nothing left behind in tools/
sys.path.insert(0, os.path.join(ROOT, "tools", "mapgen"))
import mapgen  # noqa: E402


def main():
    with tempfile.TemporaryDirectory() as out:
        mapgen.main(out)
        names = sorted(os.listdir(out))
        if not names:
            print("the generator wrote nothing")
            return 1
        failed = 0
        for name in names:
            with open(os.path.join(out, name), newline="") as f:
                made = f.read()
            try:
                with open(os.path.join(mapgen.DATA, name), newline="") as f:
                    held = f.read()
            except FileNotFoundError:
                print("data/%s: missing, the generator writes it" % name)
                failed += 1
                continue
            if made != held:
                failed += 1
                diff = difflib.unified_diff(held.splitlines(True), made.splitlines(True),
                                            "data/" + name, "generated/" + name)
                sys.stdout.writelines(list(diff)[:40])
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
