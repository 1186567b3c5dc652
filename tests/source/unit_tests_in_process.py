#!/usr/bin/env python3
"""The unit tests run in process: no file under tests/unit starts the built tool (through
tests/support/tool_run.h's runners or the tool's path); such a test belongs in tests/tool.
Prints each call found and exits 1 when there is one.

Usage: unit_tests_in_process.py SOURCE_DIR
"""
import os
import re
import sys

# What starts the built tool: the runners of tests/support/tool_run.h and the tool's path.
STARTS_THE_TOOL = re.compile(r"\b(run_tool|run_split|run_for_results|exec_tool)\s*\(|"
                             r"\bLORVENK_BINARY\b")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = sys.argv[1]
    found = []
    checked = 0
    for dirpath, _, files in os.walk(os.path.join(root, "tests", "unit")):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            checked += 1
            path = os.path.join(dirpath, name)
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = STARTS_THE_TOOL.search(line.split("//", 1)[0])
                    if m:
                        found.append("%s:%d: starts the built tool (%s)" %
                                     (os.path.relpath(path, root), number,
                                      m.group(1) or m.group(0)))
    for line in sorted(found):
        print(line)
    if checked == 0:
        print("no unit test found under %s" % root)
        return 1
    if found:
        return 1
    print("%d unit test files, none starts the built tool" % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
