#!/usr/bin/env python3
"""The manual pages name every option of their command, and no option it does not have.

Usage: manual_options.py LORVENK_OPTIONS MAN_DIR

lorvenk.1 names the measuring command's options in its OPTIONS section (the letters in the
option list, the long names under "Long options"); lorvenk-summary.1, lorvenk-check.1 and
lorvenk-report.1 give every option of their command an entry of their OPTIONS section.
"""
import re
import subprocess
import sys
from collections import defaultdict

OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z-]*[a-z]|-[a-zA-Z])(?![\w-])")


def section(page: str, name: str) -> str:
    match = re.search(r"^\.SH %s\n(.*?)(?=^\.SH |\Z)" % re.escape(name), page, re.M | re.S)
    if match is None:
        raise SystemExit(f"no section {name}")
    return match.group(1)


def plain(roff: str) -> str:
    return re.sub(r"\\f[BIRP]", "", roff).replace("\\-", "-")


def entry_heads(options_section: str) -> set:
    heads = re.findall(r"^\.TP\n(.*)$", options_section, re.M)
    return {name for head in heads for name in OPTION.findall(plain(head))}


def main() -> int:
    listing = subprocess.run([sys.argv[1], "--list"], check=True, capture_output=True,
                             text=True).stdout
    tables = defaultdict(set)
    for line in listing.splitlines():
        command, name, _value = line.split("\t")
        tables[command].add(name)
    failures = []
    for command, names in sorted(tables.items()):
        page_name = "lorvenk" if command == "lorvenk" else f"lorvenk-{command}"
        with open(f"{sys.argv[2]}/{page_name}.1", encoding="utf-8") as f:
            options = section(f.read(), "OPTIONS")
        heads = entry_heads(options)
        named = set(OPTION.findall(plain(options))) if command == "lorvenk" else heads
        for name in sorted(names - named):
            failures.append(f"{page_name}.1 does not describe {name}")
        for name in sorted(heads - names):
            failures.append(f"{page_name}.1 describes {name}, which {command} does not have")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
