#!/usr/bin/env python3
"""docs/command-line.md and docs/across-runs.md against the option tables.

Usage: docs_options.py LORVENK_OPTIONS SOURCE_DIR

The option tables list every option (lorvenk_options --list, a letter followed by its long
name). docs/command-line.md's "Options" table must name every option of the measuring command
that has no letter and every letter, and nothing else; its "Long options" table every long
name of a letter with that letter, and every long-only option with "(none)"; docs/across-runs.md
must name every option of summary, check and report in backticks.
"""
import re
import subprocess
import sys
from collections import defaultdict

OPTION = re.compile(r"`(--?[a-zA-Z][a-z-]*)(?=[`\s=\[])")


def section(text: str, title: str) -> str:
    match = re.search(r"^## %s\n(.*?)(?=^## |\Z)" % re.escape(title), text, re.M | re.S)
    if match is None:
        raise SystemExit(f"no section \"{title}\"")
    return match.group(1)


def table_rows(text: str) -> list:
    return [[cell.strip() for cell in line.strip().strip("|").split("|")]
            for line in text.splitlines() if line.startswith("|") and not line.startswith("|---")]


def main() -> int:
    listing = subprocess.run([sys.argv[1], "--list"], check=True, capture_output=True,
                             text=True).stdout
    entries = defaultdict(list)
    for line in listing.splitlines():
        command, name, _value = line.split("\t")
        entries[command].append(name)
    # The measuring command: a letter, then its long name where it has one.
    names = entries["lorvenk"]
    long_of = {}
    long_only = []
    for i, name in enumerate(names):
        if name.startswith("--"):
            if i > 0 and not names[i - 1].startswith("--"):
                long_of[names[i - 1]] = name
            else:
                long_only.append(name)
    letters = [n for n in names if not n.startswith("--")]

    failures = []
    with open(f"{sys.argv[2]}/docs/command-line.md", encoding="utf-8") as f:
        command_line = f.read()
    in_options = set()
    for row in table_rows(section(command_line, "Options"))[1:]:
        in_options.update(OPTION.findall(row[0]))
    wanted = set(letters) | set(long_only)
    # -h, --help is one row: the long name beside its letter.
    allowed = wanted | {long_of[l] for l in letters if l in long_of}
    for name in sorted(wanted - in_options):
        failures.append(f"command-line.md, Options: no row for {name}")
    for name in sorted(in_options - allowed):
        failures.append(f"command-line.md, Options: {name} is no option of the tool")

    documented = {}
    for row in table_rows(section(command_line, "Long options"))[1:]:
        for long_cell, letter_cell in ((row[0], row[1]), (row[3], row[4])) if len(row) >= 5 else ():
            if long_cell:
                documented[long_cell.strip("`")] = letter_cell.strip("`")
    for letter, name in sorted(long_of.items()):
        if documented.get(name) != letter:
            failures.append(f"command-line.md, Long options: {name} is the long name of {letter}")
    for name in long_only:
        if documented.get(name) != "(none)":
            failures.append(f"command-line.md, Long options: {name} with \"(none)\"")
    for name in sorted(set(documented) - set(names)):
        failures.append(f"command-line.md, Long options: {name} is no option of the tool")

    with open(f"{sys.argv[2]}/docs/across-runs.md", encoding="utf-8") as f:
        across = set(OPTION.findall(f.read()))
    for command in sorted(c for c in entries if c != "lorvenk"):
        for name in entries[command]:
            if name not in across and name not in ("-h", "--help"):
                failures.append(f"across-runs.md does not name {command}'s {name}")

    for line in failures:
        print(line)
    if failures:
        return 1
    print(f"{len(names)} options of the tool and "
          f"{sum(len(v) for c, v in entries.items() if c != 'lorvenk')} of the subcommands documented")
    return 0


if __name__ == "__main__":
    sys.exit(main())
