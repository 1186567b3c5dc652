#!/usr/bin/env python3
"""Loads pages of lorvenk report in headless Chromium and checks them against the records they
were made from: no console error, every run with its figures, sorting, the filter, a run's
bands, the check against a baseline, and hostile names that stay text. Leaves a screenshot,
report.png, in WORKDIR for a person to look at.

Usage: report_browser.py LORVENK WORKDIR
Chromium and chromedriver are found on PATH, or named by LORVENK_CHROMIUM and
LORVENK_CHROMEDRIVER. Without them (or without selenium) it exits with 77, skipped; with
LORVENK_REQUIRE_BROWSER=1 a missing browser is a failure instead.
"""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def skip(why):
    if os.environ.get("LORVENK_REQUIRE_BROWSER") == "1":
        print("FAILED: the browser test cannot run: " + why)
        sys.exit(1)
    print("SKIPPED: " + why)
    sys.exit(SKIPPED)


def find(setting, names):
    given = os.environ.get(setting)
    if given:
        return given if os.access(given, os.X_OK) else None
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return None


def figure(v):
    return "none" if v is None else "%+.6f" % v


def difference(base, now):
    """As the check gives it: rounded to the 6 decimals it is shown with."""
    return round((now - base) * 1e6) / 1e6


HOSTILE_PROCESSED = "amr/</script><script>window.pwned=1</script>\"q'&amp;<b>x</b>.raw"
HOSTILE_TAG = "<img src=x onerror=\"window.pwned=2\">"
HOSTILE_GROUP = "evs</script><script>window.pwned=3</script>\u2028"
EDGES = [0, 250, 500, 1000, 2000, 3000, 4000, 6000, 8000, 12000, 16000]


# The names of the opus group's two parts, by the number of bands of their table.
OPUS_TABLES = {10: " \u00b7 bands up to 16000 Hz (10 bands)", 4: " \u00b7 bands up to 4000 Hz (4 bands)"}


def make_records():
    """Three codecs of 12 sentences over 10 bands, a run of 4 bands, and a hostile name."""
    rng = random.Random(29)
    runs = []
    for codec in ["opus", "amr", HOSTILE_GROUP]:
        for s in range(12):
            bands = []
            for b in range(len(EDGES) - 1):
                g = round(rng.gauss(-0.2 * b, 1.0), 6)
                wide = None if b % 3 == 0 else round(g + rng.uniform(-0.1, 0.1), 6)
                bands.append({"band": b, "low_hz": EDGES[b], "high_hz": EDGES[b + 1], "gain_db": g,
                              "gain_db_precise": round(g + 0.000004, 6), "gain_db_wide": wide})
            processed = "%s/s%02d.raw" % ("evs" if codec == HOSTILE_GROUP else codec, s)
            runs.append({"tool": "lorvenk", "version": "1.0", "reference": "ref/s%02d.raw" % s,
                         "processed": processed,
                         "tags": {"codec": codec, "sentence": "s%02d" % s}, "bands": bands})
    runs[0]["bands"][3]["gain_db"] = None
    runs[5]["processed"] = HOSTILE_PROCESSED
    runs[5]["tags"]["note"] = HOSTILE_TAG
    runs.append({"tool": "lorvenk", "version": "0.9", "reference": "ref/narrow.raw",
                 "processed": "opus/narrow.raw", "tags": {"codec": "opus"},
                 "bands": [{"band": b, "low_hz": 1000 * b, "high_hz": 1000 * (b + 1),
                            "gain_db": -1.5 * b} for b in range(4)]})
    return runs


def make_baseline(runs):
    """The same runs with a few figures moved, and the last run missing."""
    base = json.loads(json.dumps(runs[:-1]))
    for i, b, by in [(1, 2, 0.25), (7, 9, -0.5), (20, 0, 0.1000004), (5, 4, 0.3)]:
        band = base[i]["bands"][b]
        band["gain_db"] = round(band["gain_db"] - by, 6)
    return base


def write_lines(path, records):
    with open(path, "w", encoding="utf-8") as f:
        for r in records:
            f.write(json.dumps(r, ensure_ascii=False) + "\n")


def tags_text(run):
    return " ".join("%s=%s" % (k, v) for k, v in run.get("tags", {}).items())


def run_tool(tool, workdir, args):
    done = subprocess.run([tool] + args, cwd=workdir, capture_output=True)
    check(done.returncode == 0, "lorvenk %s: status %d, %s" % (args, done.returncode, done.stderr))
    return done


def open_browser(chromium, chromedriver, profile):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile, "--window-size=1400,1000"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(executable_path=chromedriver), options=options)


ROWS = """
return Array.from(document.querySelectorAll('#runs > tbody')).map(function (body) {
  return {run: Number(body.getAttribute('data-run')), hidden: body.hidden,
          cells: Array.from(body.rows[0].cells).map(function (c) { return c.textContent; }),
          beyond: Array.from(body.rows[0].cells).map(function (c) {
            return c.classList.contains('beyond'); })};
});"""


def console_errors(driver):
    return [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]


def check_page(driver, runs, base):
    heads = driver.execute_script(
        "return Array.from(document.querySelectorAll('#runs thead th'))"
        ".map(function (h) { return h.firstChild.textContent; });")
    check(heads[:5] == ["#", "reference", "processed", "tags", "group"], "headings: %s" % heads)
    band_column = heads.index("band 0")
    rows = driver.execute_script(ROWS)
    check(len(rows) == len(runs), "%d rows for %d records" % (len(rows), len(runs)))
    check([r["run"] for r in rows] == list(range(len(runs))), "rows not in reading order")

    # Every run's names, tags, group and figures; its bands beyond the tolerance marked.
    base_of = {(r["reference"], r["processed"]): r for r in base}
    beyond_total = 0
    for row, run in zip(rows, runs):
        cells = row["cells"]
        group = run["tags"]["codec"]
        if group == "opus":  # two band tables: a group each, named after its table
            group += OPUS_TABLES[len(run["bands"])]
        check(cells[:5] == [str(row["run"] + 1), run["reference"], run["processed"],
                            tags_text(run), group], "run %d: %s" % (row["run"], cells[:5]))
        figures = [figure(b["gain_db"]) for b in run["bands"]]
        figures += ["-"] * (10 - len(figures))
        check(cells[band_column:band_column + 10] == figures,
              "run %d figures: %s, not %s" % (row["run"], cells[band_column:], figures))
        was = base_of.get((run["reference"], run["processed"]))
        if was is None:
            check(cells[-2:] == ["no baseline", "none"], "unpaired run: %s" % cells[-2:])
            continue
        expected = []
        for b, (old, new) in enumerate(zip(was["bands"], run["bands"])):
            a, n = old["gain_db"], new["gain_db"]
            expected.append((a is None) != (n is None) or
                            (a is not None and abs(difference(a, n)) > 0.1))
        beyond_total += sum(expected)
        check(row["beyond"][band_column:band_column + 10] == expected,
              "run %d marks: %s" % (row["run"], row["beyond"]))
        check(cells[-2] == str(sum(expected)), "run %d beyond: %s" % (row["run"], cells[-2]))
    counts = driver.find_element("css selector", "#check .counts").text
    check(counts == "Pairs: %d, bands beyond the tolerance: %d, only in the baseline: 0, only "
          "in the new records: 1" % (len(base), beyond_total), "check counts: " + counts)

    # Hostile names: shown as the records hold them, and nothing of them ran.
    check(driver.execute_script("return window.pwned === undefined;"), "a name ran script")
    check(driver.execute_script("return document.scripts.length;") == 2, "scripts were added")
    check(driver.execute_script("return document.querySelectorAll('#runs b, #runs img, h3 script,"
                                " svg script').length;") == 0, "a name became markup")
    headings = driver.execute_script("return Array.from(document.querySelectorAll('h3'))"
                                     ".map(function (h) { return h.textContent; });")
    check(any(h.startswith(HOSTILE_GROUP) for h in headings), "group headings: %s" % headings)
    legend = driver.execute_script("return Array.from(document.querySelectorAll('text.legend'))"
                                   ".map(function (t) { return t.textContent; });")
    check(legend == ["amr (12 runs)", HOSTILE_GROUP + " (12 runs)",
                     "opus" + OPUS_TABLES[10] + " (12 runs)", "opus" + OPUS_TABLES[4] + " (1 run)"],
          "legend: %s" % legend)
    labels = driver.execute_script("return Array.from(document.querySelectorAll('text.band-label'))"
                                   ".map(function (t) { return t.textContent; });")
    check(labels == [str(b) for b in range(10)], "band labels: %s" % labels)
    return band_column


def check_sorting(driver, runs, band_column):
    head = driver.find_elements("css selector", "#runs thead th")

    def order():
        return [r["run"] for r in driver.execute_script(ROWS)]

    def band_key(i, b):
        bands = runs[i]["bands"]
        return bands[b]["gain_db"] if b < len(bands) else None

    for column, key in [(band_column + 2, lambda i: band_key(i, 2)),
                        (2, lambda i: runs[i]["processed"])]:
        have = [i for i in range(len(runs)) if key(i) is not None]
        rest = [i for i in range(len(runs)) if key(i) is None]
        head[column].click()
        check(order() == sorted(have, key=key) + rest, "sorted up by column %d" % column)
        head[column].click()
        check(order() == sorted(have, key=key, reverse=True) + rest,
              "sorted down by column %d" % column)
    head[0].click()
    check(order() == list(range(len(runs))), "sorted back by #")


def check_filter(driver, runs):
    box = driver.find_element("id", "filter")
    for needle in ["AMR/", "<script>", "sentence=s03", "no such run"]:
        box.clear()
        box.send_keys(needle)
        shown = [r["run"] for r in driver.execute_script(ROWS) if not r["hidden"]]
        lower = needle.lower()
        expected = [i for i, r in enumerate(runs)
                    if lower in (r["reference"] + "\n" + r["processed"] + "\n" +
                                 tags_text(r)).lower()]
        check(shown == expected, "filter %r shows %s, not %s" % (needle, shown, expected))
        text = driver.find_element("id", "shown").text
        check(text == "%d of %d runs shown" % (len(expected), len(runs)), "shown: " + text)
    box.clear()
    box.send_keys("x")
    box.clear()
    driver.execute_script("document.getElementById('filter')"
                          ".dispatchEvent(new Event('input'));")
    check(all(not r["hidden"] for r in driver.execute_script(ROWS)), "cleared filter hides rows")


def check_bands_open(driver, runs, base):
    i = 1
    driver.find_element("css selector", "#runs tbody[data-run='%d'] button.open" % i).click()
    cells = driver.execute_script(
        "return Array.from(document.querySelectorAll(\"#runs tbody[data-run='%d'] tr.detail tbody"
        " tr\")).map(function (r) { return Array.from(r.cells).map(function (c) {"
        " return c.textContent; }); });" % i)
    expected = []
    for b, (old, new) in enumerate(zip(base[i]["bands"], runs[i]["bands"])):
        expected.append([str(b), str(new["low_hz"]), str(new["high_hz"]), figure(new["gain_db"]),
                         figure(new["gain_db_precise"]), figure(new["gain_db_wide"]),
                         figure(old["gain_db"]), figure(difference(old["gain_db"], new["gain_db"])),
                         "0.100000"])
    check(cells == expected, "bands of run %d: %s, not %s" % (i, cells, expected))
    driver.find_element("css selector", "#runs tbody[data-run='%d'] button.open" % i).click()
    check(driver.execute_script("return document.querySelectorAll('tr.detail').length;") == 0,
          "the bands stay open")


def check_summary(driver, tool, workdir):
    """The page's summary tables hold the figures of lorvenk summary."""
    done = run_tool(tool, workdir, ["summary", "runs.jsonl", "--by", "codec", "--json"])
    expected = []
    for line in done.stdout.decode("utf-8").split("\n")[:-1]:
        s = json.loads(line)
        expected.append([str(s["band"]), "%g" % s["low_hz"], "%g" % s["high_hz"], s["figure"],
                         str(s["runs"])] +
                        ["-" if s[k] is None else "%.6f" % s[k] for k in ["mean", "std", "min", "max"]])
    shown = driver.execute_script(
        "return Array.from(document.querySelectorAll('table.summary tbody tr')).map(function (r)"
        " { return Array.from(r.cells).map(function (c) { return c.textContent; }); });")
    check(shown == expected, "summary tables differ from lorvenk summary")


INFINITE_GAINS = [1.5, "-inf", -2.0, None, 1e300, "-inf", 0.25]


def make_infinite_records():
    """Runs whose band 0 was left silent (-inf), missing or huge; band 1 finite throughout."""
    runs = []
    for i, g in enumerate(INFINITE_GAINS):
        bands = [{"band": 0, "low_hz": 0, "high_hz": 4000, "gain_db": g,
                  "gain_db_precise": g, "gain_db_wide": "-inf" if i == 0 else g},
                 {"band": 1, "low_hz": 4000, "high_hz": 8000, "gain_db": -0.5 * i,
                  "gain_db_precise": -0.5 * i, "gain_db_wide": None}]
        runs.append({"tool": "lorvenk", "version": "1.0", "reference": "ref/s%d.raw" % i,
                     "processed": "opus/s%d.raw" % i, "vad": None, "fs": 16000,
                     "tags": {"codec": "opus" if i % 2 else "amr"}, "bands": bands})
    return runs


def check_infinities(driver, tool, workdir):
    """A page of figures that are infinite, missing or huge: no coordinate that is not a
    number, infinities shown as "-inf dB" and sorted after every finite figure and before the
    missing ones, whichever the direction; no console error."""
    write_lines(os.path.join(workdir, "inf.jsonl"), make_infinite_records())
    for figure_name in ["gain_db", "gain_db_wide"]:
        page = "inf_%s.html" % figure_name
        run_tool(tool, workdir, ["report", "inf.jsonl", "--by", "codec", "--figure", figure_name,
                                 "-o", page])
        driver.get("file://" + os.path.abspath(os.path.join(workdir, page)))
        errors = console_errors(driver)
        check(not errors, "console errors on the page of infinities (%s): %s" % (figure_name, errors))
        bad = driver.execute_script(
            "var bad = [];"
            "document.querySelectorAll('svg *').forEach(function (e) {"
            "  for (var a = 0; a < e.attributes.length; a++) {"
            "    if (/nan|inf/i.test(e.attributes[a].value)) bad.push(e.outerHTML.slice(0, 80));"
            "  }"
            "});"
            "return bad;")
        check(not bad, "coordinates that are not numbers (%s): %s" % (figure_name, bad[:3]))
    heads = driver.execute_script(
        "return Array.from(document.querySelectorAll('#runs thead th'))"
        ".map(function (h) { return h.firstChild.textContent; });")
    column = heads.index("band 0")
    rows = driver.execute_script(ROWS)
    shown = [r["cells"][column] for r in rows]
    wide = [("-inf" if i == 0 else g) for i, g in enumerate(INFINITE_GAINS)]
    expected = ["none" if g is None else "-inf dB" if g == "-inf" else "%+.6f" % g for g in wide]
    check(shown == expected, "infinite cells: %s, not %s" % (shown, expected))
    head = driver.find_elements("css selector", "#runs thead th")

    def order():
        return [r["run"] for r in driver.execute_script(ROWS)]

    finite = [i for i, g in enumerate(wide) if isinstance(g, float)]
    infinite = [i for i, g in enumerate(wide) if g == "-inf"]
    missing = [i for i, g in enumerate(wide) if g is None]
    head[column].click()
    up = sorted(finite, key=lambda i: wide[i]) + infinite + missing
    check(order() == up, "infinities sorted up: %s, not %s" % (order(), up))
    head[column].click()
    down = sorted(finite, key=lambda i: wide[i], reverse=True) + infinite + missing
    check(order() == down, "infinities sorted down: %s, not %s" % (order(), down))
    driver.find_element("css selector", "#runs tbody[data-run='0'] button.open").click()
    detail = driver.execute_script(
        "return Array.from(document.querySelectorAll(\"#runs tbody[data-run='0'] tr.detail tbody"
        " tr\")).map(function (r) { return Array.from(r.cells).map(function (c) {"
        " return c.textContent; }); });")
    check(detail and detail[0][3:6] == ["+1.500000", "+1.500000", "-inf dB"],
          "bands of the silenced run: %s" % detail)
    errors = console_errors(driver)
    check(not errors, "console errors after sorting the infinities: %s" % errors)


def main():
    tool, workdir = os.path.abspath(sys.argv[1]), sys.argv[2]
    chromium = find("LORVENK_CHROMIUM", ["chromium", "chromium-browser"])
    chromedriver = find("LORVENK_CHROMEDRIVER", ["chromedriver"])
    if chromium is None or chromedriver is None:
        skip("chromium or chromedriver not found")
    try:
        import selenium  # noqa: F401
    except ImportError:
        skip("python3-selenium not found")

    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    runs = make_records()
    base = make_baseline(runs)
    write_lines(os.path.join(workdir, "runs.jsonl"), runs)
    write_lines(os.path.join(workdir, "base.jsonl"), base)
    open(os.path.join(workdir, "empty.jsonl"), "w").close()
    run_tool(tool, workdir, ["report", "runs.jsonl", "--by", "codec", "--baseline", "base.jsonl",
                             "--tolerance", "0.1", "--key", "reference,processed",
                             "-o", "report.html"])
    run_tool(tool, workdir, ["report", "empty.jsonl", "-o", "empty.html"])

    profile = tempfile.mkdtemp(prefix="lorvenk-chromium-")
    driver = open_browser(chromium, chromedriver, profile)
    try:
        driver.get("file://" + os.path.abspath(os.path.join(workdir, "empty.html")))
        check(driver.execute_script("return document.querySelectorAll('#runs > tbody').length;")
              == 0, "rows in the page of no runs")
        errors = console_errors(driver)
        check(not errors, "console errors on the page of no runs: %s" % errors)

        driver.get("file://" + os.path.abspath(os.path.join(workdir, "report.html")))
        band_column = check_page(driver, runs, base)
        check_summary(driver, tool, workdir)
        check_sorting(driver, runs, band_column)
        check_filter(driver, runs)
        check_bands_open(driver, runs, base)
        errors = console_errors(driver)
        check(not errors, "console errors: %s" % errors)
        check_infinities(driver, tool, workdir)
        driver.get("file://" + os.path.abspath(os.path.join(workdir, "report.html")))

        height = driver.execute_script("return document.documentElement.scrollHeight;")
        driver.set_window_size(1400, min(height + 100, 16000))
        driver.save_screenshot(os.path.join(workdir, "report.png"))
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)

    for f in failures:
        print("FAILED: " + f)
    print("screenshot: " + os.path.join(workdir, "report.png"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
