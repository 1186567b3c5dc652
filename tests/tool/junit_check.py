#!/usr/bin/env python3
"""Reads a JUnit XML file back with the standard XML parser, checks the elements and
attributes that CI servers require of it, and prints its testcases for the test to compare.

Usage: junit_check.py FILE
Prints one line per testcase ("testcase CLASSNAME NAME") and one per failure or skip under it
("  failure TYPE: MESSAGE | TEXT", "  skipped: MESSAGE"); exits 1 after listing any fault.
"""
import re
import sys
import xml.etree.ElementTree as ET

faults = []


def check(ok, what):
    if not ok:
        faults.append(what)


def whole_number(element, name):
    value = element.get(name)
    check(value is not None and re.fullmatch(r"[0-9]+", value), f"{element.tag} {name}={value!r}")
    return int(value) if value is not None and value.isdigit() else -1


def decimal(element, name):
    value = element.get(name)
    check(value is not None and re.fullmatch(r"[0-9]+(\.[0-9]+)?", value),
          f"{element.tag} {name}={value!r}")


def in_order(element, order):
    """The children's tags come in the schema's order, and none other."""
    ranks = [order.index(child.tag) if child.tag in order else -1 for child in element]
    check(-1 not in ranks and ranks == sorted(ranks),
          f"{element.tag} children {[c.tag for c in element]}")


root = ET.parse(sys.argv[1]).getroot()
check(root.tag == "testsuites", f"root is {root.tag}")
suites = list(root)
check(len(suites) == 1 and suites[0].tag == "testsuite", "one testsuite")
listing = []
all_tests = all_failures = 0
for suite in suites:
    check(bool(suite.get("name")), "testsuite name")
    tests = whole_number(suite, "tests")
    failures = whole_number(suite, "failures")
    errors = whole_number(suite, "errors")
    skipped = whole_number(suite, "skipped")
    decimal(suite, "time")
    check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d", suite.get("timestamp", "")) is not None,
          "testsuite timestamp")
    check(bool(suite.get("hostname")), "testsuite hostname")
    in_order(suite, ["properties", "testcase", "system-out", "system-err"])
    for prop in suite.iter("property"):
        check(prop.get("name") is not None and prop.get("value") is not None, "property")
    cases = suite.findall("testcase")
    check(len(cases) == tests, f"{len(cases)} testcases, tests={tests}")
    failed = sum(1 for c in cases if c.find("failure") is not None)
    check(failed == failures, f"{failed} failed testcases, failures={failures}")
    check(sum(1 for c in cases if c.find("skipped") is not None) == skipped, "skipped count")
    check(errors == 0, "errors")
    all_tests += tests
    all_failures += failures
    for case in cases:
        check(bool(case.get("name")) and bool(case.get("classname")), "testcase name, classname")
        decimal(case, "time")
        in_order(case, ["skipped", "error", "failure", "system-out", "system-err"])
        # CI servers show one failure per testcase: a second one would be lost.
        check(len(case.findall("failure")) <= 1, f"testcase {case.get('name')}: one failure at most")
        listing.append(f"testcase {case.get('classname')} {case.get('name')}")
        for child in case:
            if child.tag == "failure":
                check(child.get("message") is not None and child.get("type") is not None,
                      "failure message, type")
                listing.append(f"  failure {child.get('type')}: {child.get('message')} | "
                               f"{child.text or ''}")
            else:
                listing.append(f"  skipped: {child.get('message')}")
check(whole_number(root, "tests") == all_tests and whole_number(root, "failures") == all_failures,
      "testsuites counts")

print("\n".join(listing))
for fault in faults:
    print("fault:", fault)
sys.exit(1 if faults else 0)
