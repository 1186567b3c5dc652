#!/usr/bin/env python3
"""Includes point down only: every quoted include of src/ and python/src must be one that its
layer may make, as docs/architecture.md states the rules. Prints each include in the wrong
direction and exits 1 when there is one.

Usage: include_directions.py SOURCE_DIR
"""
import os
import re
import sys

# What each folder may include besides itself: whole layers ("run/") or single headers.
# The same rules, in words, are in docs/architecture.md ("Includes point down only").
MAY_INCLUDE = {
    "src/analysis": ["lorvenk/"],
    "src/readers": ["analysis/measurement_facts.h"],
    "src/delay": [],
    "src/run": ["readers/", "delay/", "analysis/measurement_facts.h", "lorvenk/"],
    "src/outputs": ["run/", "readers/", "lorvenk/"],
    "src/across_runs": ["outputs/", "readers/", "run/exit_status.h", "lorvenk/"],
    "src/app": ["across_runs/", "outputs/", "run/", "readers/", "delay/",
                "analysis/measurement_facts.h", "lorvenk/"],
    "python/src": ["run/", "outputs/record_fields.h", "outputs/run_tags.h",
                   "analysis/measurement_facts.h", "lorvenk/"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def own_prefix(folder):
    """The include prefix of a folder's own headers: "run/" for src/run, none for python/src."""
    return folder[len("src/"):] + "/" if folder.startswith("src/") else None


def allowed(folder, included):
    own = own_prefix(folder)
    if own is not None and included.startswith(own):
        return True
    # A header of the same folder named without its layer ("run_check.h" from src/run).
    if "/" not in included:
        return own is not None
    return any(included == rule or (rule.endswith("/") and included.startswith(rule))
               for rule in MAY_INCLUDE[folder])


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = sys.argv[1]
    wrong = []
    checked = 0
    for folder in MAY_INCLUDE:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".cpp.in")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        checked += 1
                        if not allowed(folder, m.group(1)):
                            wrong.append("%s:%d: %s may not include \"%s\"" %
                                         (os.path.relpath(path, root), number, folder,
                                          m.group(1)))
    for line in wrong:
        print(line)
    if checked == 0:
        print("no include found under %s" % root)
        return 1
    if wrong:
        return 1
    print("%d includes, all in an allowed direction" % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
