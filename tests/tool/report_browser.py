#!/usr/bin/env python3
"""Loads pages of lorvenk report in headless Chromium and checks what a person sees against the
records they were made from: every run with its differences from the baseline, marked where
beyond the tolerance; the differences per group and band, and the heatmap, with their counts;
sorting and the filter, by the rows in view; the name columns in view however the table
scrolls; a page that fits 390 pixels; the rows of a large page drawn as they come into view;
and hostile names that stay text. Leaves screenshots in WORKDIR for a person to look at:
report-1400.png and report-390.png (the first screen), report-1400-full.png and
report-390-full.png (the whole page).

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
    runs[2]["processed"] = "opus/deep/folder/names/s02_a_long_file_name.raw"
    runs[5]["processed"] = HOSTILE_PROCESSED
    runs[5]["tags"]["note"] = HOSTILE_TAG
    runs.append({"tool": "lorvenk", "version": "0.9", "reference": "ref/narrow.raw",
                 "processed": "opus/narrow.raw", "tags": {"codec": "opus"},
                 "bands": [{"band": b, "low_hz": 1000 * b, "high_hz": 1000 * (b + 1),
                            "gain_db": -1.5 * b} for b in range(4)]})
    return runs


def make_baseline(runs):
    """The same runs with a few figures moved, and the last run missing. Band 6 of the amr
    runs moved by 0.15 in each: its mean is beyond the tolerance."""
    base = json.loads(json.dumps(runs[:-1]))
    moves = [(1, 2, 0.25), (7, 9, -0.5), (20, 0, 0.1000004), (5, 4, 0.3)]
    moves += [(i, 6, 0.15) for i in range(12, 24)]
    for i, b, by in moves:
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



def console_errors(driver):
    return [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]


def codec_of(run):
    return run["tags"]["codec"]


# What a person sees of the runs table: the rows drawn and displayed, their cells' text, and
# the marks of the cells.
ROWS = """
return Array.from(document.querySelectorAll('#runs > tbody[data-run]')).filter(function (body) {
  var r = body.getBoundingClientRect();
  return r.height > 0 && getComputedStyle(body).display !== 'none' && !body.hidden;
}).map(function (body) {
  var cells = Array.from(body.rows[0].cells);
  return {run: Number(body.getAttribute('data-run')),
          cells: cells.map(function (c) { return c.textContent; }),
          titles: cells.map(function (c) { return c.title; }),
          beyond: cells.map(function (c) { return c.classList.contains('beyond'); }),
          marks: cells.map(function (c) {
            return getComputedStyle(c, '::after').content; })};
});"""


def shown_rows(driver):
    return driver.execute_script(ROWS)


def band_heads(driver, selector):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll(arguments[0])).map(function (h) {"
        " return h.textContent; });", selector)


def expected_difference(base, run, b):
    a, n = base["bands"][b]["gain_db"], run["bands"][b]["gain_db"]
    if a is None or n is None:
        return None, (a is None) != (n is None)
    d = difference(a, n)
    return d, abs(d) > 0.1


def t95(df):
    """The 95 % two-sided quantile of Student's t, by bisection on its density's integral."""
    import math

    def tail(t):  # P(T > t) by Simpson's rule on the density from t to far out
        c = math.gamma((df + 1) / 2) / (math.sqrt(df * math.pi) * math.gamma(df / 2))
        f = lambda x: c * (1 + x * x / df) ** (-(df + 1) / 2)
        # x = t + u / (1 - u) maps [0, 1) onto [t, inf)
        n = 4000
        total = 0.0
        for k in range(n + 1):
            u = k / n * 0.999999
            x = t + u / (1 - u)
            w = 1 if k in (0, n) else (4 if k % 2 else 2)
            total += w * f(x) / (1 - u) ** 2
        return total * 0.999999 / n / 3
    lo, hi = 0.0, 50.0
    for _ in range(60):
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if tail(mid) > 0.025 else (lo, mid)
    return (lo + hi) / 2


def group_marks(runs, base):
    """Per group (in the page's order) and band, whether the mean difference is beyond 0.1."""
    base_of = {(r["reference"], r["processed"]): r for r in base}
    groups = {}
    for run in runs:
        bands = len(run["bands"])
        name = codec_of(run) if bands == 10 or codec_of(run) != "opus" else "opus narrow"
        groups.setdefault(name, []).append(run)
    marks = {}
    for name, members in groups.items():
        for b in range(len(members[0]["bands"])):
            ds = []
            for run in members:
                was = base_of.get((run["reference"], run["processed"]))
                if was is not None:
                    d, _ = expected_difference(was, run, b)
                    if d is not None:
                        ds.append(d)
            marks[(name, b)] = bool(ds) and abs(sum(ds) / len(ds)) > 0.1
    return marks


def check_table(driver, runs, base):
    heads = band_heads(driver, "#runs > thead th")
    check(heads[:5] == ["#", "reference", "processed", "tags", "group"], "headings: %s" % heads)
    check(heads[5:8] == ["band 00-250 Hz", "band 1250-500 Hz", "band 2500-1000 Hz"],
          "band headings: %s" % heads[5:8])
    check(heads[-2:] == ["beyond", "largest"], "last headings: %s" % heads[-2:])
    # The narrow run's band table has its own heading row, with its own edges.
    narrow = band_heads(driver, "#runs > tbody.band-table th")
    check(narrow[0] == "Band table: bands up to 4000 Hz (4 bands)" and
          narrow[6:10] == ["band 00-1000 Hz", "band 11000-2000 Hz", "band 22000-3000 Hz",
                           "band 33000-4000 Hz"], "the narrow table's headings: %s" % narrow)
    folders = driver.find_element("id", "folders").text
    check("reference files are in ref/" in folders, "folders: " + folders)

    rows = shown_rows(driver)
    wide = [i for i, r in enumerate(runs) if len(r["bands"]) == 10]
    check([r["run"] for r in rows] == wide + [len(runs) - 1], "rows: %s" % [r["run"] for r in rows])
    base_of = {(r["reference"], r["processed"]): r for r in base}
    for row in rows:
        run = runs[row["run"]]
        cells = row["cells"]
        group = codec_of(run)
        if group == "opus":  # two band tables: a group each, named after its table
            group += OPUS_TABLES[len(run["bands"])]
        check(cells[:5] == [str(row["run"] + 1), run["reference"][len("ref/"):], run["processed"],
                            tags_text(run), group],
              "run %d: %s" % (row["run"], cells[:5]))
        check(row["titles"][1:3] == [run["reference"], run["processed"]],
              "run %d: titles %s" % (row["run"], row["titles"][1:3]))
        was = base_of.get((run["reference"], run["processed"]))
        count = len(run["bands"])
        if was is None:
            check(cells[5:5 + count] == [figure(b["gain_db"]) for b in run["bands"]] and
                  cells[-2:] == ["no baseline", "none"], "unpaired run: %s" % cells)
            continue
        shown, beyond, marks = [], [], []
        largest = None
        for b in range(count):
            d, out = expected_difference(was, run, b)
            shown.append(figure(d))
            beyond.append(out)
            marks.append(('"\\25B2"' if d > 0 else '"\\25BC"') if out else "none")
            if d is not None and (largest is None or abs(d) > abs(largest[0])):
                largest = (d, b)
        check(cells[5:5 + count] == shown, "run %d differences: %s, not %s"
              % (row["run"], cells[5:5 + count], shown))
        check(row["beyond"][5:5 + count] == beyond, "run %d marks: %s" % (row["run"], row["beyond"]))
        got = [m.replace('" \u25b2"', '"\\25B2"').replace('" \u25bc"', '"\\25BC"')
               for m in row["marks"][5:5 + count]]
        check(got == marks, "run %d rise and fall marks: %s, not %s" % (row["run"], got, marks))
        check(cells[-2] == str(sum(beyond)), "run %d beyond: %s" % (row["run"], cells[-2]))
        check(cells[-1] == "%s in band %d" % (figure(largest[0]), largest[1]),
              "run %d largest: %s" % (row["run"], cells[-1]))


def check_head_follows(driver):
    """Scrolled past the narrow table's heading, the table's head gives that table's bands."""
    heads = driver.execute_async_script(
        "var done = arguments[0]; var box = document.getElementById('runs-box');"
        "box.style.maxHeight = '120px';"  # room to scroll the narrow table's rows under the head
        "var head = document.querySelector('#runs > tbody.band-table');"
        "box.scrollTop = head.getBoundingClientRect().top - box.getBoundingClientRect().top;"
        "setTimeout(function () { var shown = Array.from(document.querySelectorAll("
        "'#runs > thead th')).map(function (h) { return h.textContent; });"
        " box.scrollTop = 0; box.style.maxHeight = ''; setTimeout(function () { done([shown, Array.from("
        "document.querySelectorAll('#runs > thead th')).map(function (h) {"
        " return h.textContent; })]); }, 100); }, 100);")
    below, top = heads
    check(below[5:9] == ["band 00-1000 Hz", "band 11000-2000 Hz", "band 22000-3000 Hz",
                         "band 33000-4000 Hz"], "the head under the narrow table: %s" % below)
    check(top[5:7] == ["band 00-250 Hz", "band 1250-500 Hz"], "the head back at the top: %s" % top)


def check_summary_box(driver, runs, base):
    counts = driver.find_element("css selector", "#check .counts").text
    expected = sum(expected_difference(base_of_run, run, b)[1]
                   for run in runs for base_of_run in base
                   if (base_of_run["reference"], base_of_run["processed"]) ==
                   (run["reference"], run["processed"]) for b in range(len(run["bands"])))
    check(counts == "Pairs: %d, bands beyond the tolerance: %d, only in the baseline: 0, only "
          "in the new records: 1" % (len(base), expected), "check counts: " + counts)
    named = [li.text for li in driver.find_elements("css selector", "#failed-bands li")]
    check(named == ["amr: band 6 (4000-6000 Hz): 12 of 12 pairs beyond, mean +0.150000 dB (95 % "
                    "interval +0.150000 to +0.150000); the group's mean fails"],
          "failed bands named: %s" % named)
    driver.find_element("css selector", "#check details:has(#pair-bands) > summary").click()
    named = [li.text for li in driver.find_elements("css selector", "#pair-bands li")]
    check([n.split(":")[0] + ":" + n.split(":")[1] for n in named] ==
          ["opus" + OPUS_TABLES[10] + ": band %d (%s Hz)" % (b, e)
           for b, e in [(2, "500-1000"), (4, "2000-3000"), (9, "12000-16000")]],
          "failed bands named: %s" % named)


def check_marks_agree(driver, tool, workdir):
    """The marks of the differences are the bands that lorvenk check --level groups fails."""
    done = subprocess.run([tool, "check", "base.jsonl", "runs.jsonl", "--tolerance", "0.1",
                           "--key", "reference,processed", "--level", "groups", "--by", "codec",
                           "--json"], cwd=workdir, capture_output=True)
    failing = set()
    for line in done.stdout.decode("utf-8").split("\n")[:-1]:
        g = json.loads(line)
        if not g["passed"]:
            failing.add((g["group"], g["band"]))
    check(failing, "the group check fails no band")
    marked = driver.execute_script(
        "return Array.from(document.querySelectorAll('#differences svg')).map(function (svg) {"
        " return [svg.querySelector('title').textContent,"
        " Array.from(svg.querySelectorAll('[data-mark].beyond')).map(function (m) {"
        " return Number(m.getAttribute('data-band')); })]; });")
    shown = set()
    for title, bands in marked:
        group = title[:-len(": the paired differences per band")]
        for b in bands:
            shown.add((group, b))
    # The check names a group by its --by values alone where its pairs have one band table.
    named = {(next((f for f, _ in failing if g == f or g.startswith(f + " \u00b7 ")), g), b)
             for g, b in shown}
    check(named == failing, "marked %s, the check fails %s" % (sorted(shown), sorted(failing)))


def check_differences(driver, runs, base):
    marks = driver.execute_script(
        "return Array.from(document.querySelectorAll('#differences [data-mark]')).map("
        "function (m) { return [Number(m.getAttribute('data-group')),"
        " Number(m.getAttribute('data-band')), m.classList.contains('beyond'),"
        " m.getBoundingClientRect().width > 0]; });")
    check(len(marks) == 3 * 10 + 4, "%d marks of the differences, not 34" % len(marks))
    check(all(m[3] for m in marks), "a mark of the differences is not drawn")
    names = ["amr", HOSTILE_GROUP, "opus", "opus narrow"]
    expected = group_marks(runs, base)
    beyond = [(names[g], b) for g, b, out, _ in marks if out]
    check(beyond == [k for k in sorted(expected, key=lambda k: (names.index(k[0]), k[1]))
                     if expected[k]], "beyond marks: %s" % beyond)
    # The interval of a mark against its own computation: opus, band 4.
    title = driver.execute_script(
        "return document.querySelector('#differences [data-group=\"2\"][data-band=\"4\"] title')"
        ".textContent;")
    import statistics
    ds = [0.0] * 11 + [0.3]
    m = sum(ds) / 12
    half = t95(11) * statistics.stdev(ds) / 12 ** 0.5
    want = "band 4 (2000-3000 Hz): n 12, mean %+.6f dB, 95 %% interval %+.6f to %+.6f, min " \
           "+0.000000, max +0.300000, tolerance 0.100000; 1 of 12 pairs beyond" % (m, m - half, m + half)
    check(title.startswith(want), "band 4 of opus: %s, not %s" % (title, want))


def check_heatmap(driver, runs, base, with_baseline):
    cells = driver.execute_script(
        "return Array.from(document.querySelectorAll('#heatmap [data-cell]')).map(function (c) {"
        " var r = c.getBoundingClientRect();"
        " return [Number(c.getAttribute('data-run')), Number(c.getAttribute('data-band')),"
        " c.getAttribute('data-difference'), c.classList.contains('beyond'), c.textContent,"
        " c.title, r.width > 0 && r.height > 0, getComputedStyle(c).backgroundColor]; });")
    base_of = {(r["reference"], r["processed"]): r for r in base}
    expected = []
    for i, run in enumerate(runs):
        was = base_of.get((run["reference"], run["processed"]))
        if with_baseline and was is None:
            continue
        for b in range(len(run["bands"])):
            expected.append((i, b, was))
    check(len(cells) == len(expected), "%d heatmap cells, not %d" % (len(cells), len(expected)))
    check(all(c[6] for c in cells), "a heatmap cell is not drawn")
    for c, (i, b, was) in zip(cells, expected):
        if (c[0], c[1]) != (i, b):
            check(False, "heatmap cell %s is not run %d band %d" % (c[:2], i, b))
            break
        if not with_baseline:
            check(c[2] is None and not c[3], "a heatmap cell without a baseline: %s" % c)
            continue
        d, out = expected_difference(was, runs[i], b)
        check(c[2] == figure(d), "heatmap run %d band %d: %s, not %s" % (i, b, c[2], figure(d)))
        # Beyond the tolerance: a mark that is not a colour.
        check(c[3] == out and (c[4] == "\u00d7") == out, "heatmap run %d band %d mark" % (i, b))
        check(c[5].startswith(runs[i]["processed"] + ", band %d (" % b) and figure(d) in c[5],
              "heatmap title: %s" % c[5])
    # The colours: white at 0, blue below, red above.
    by = {(c[0], c[1]): c[7] for c in cells}
    if with_baseline:
        check(by[(2, 0)] == "rgb(255, 255, 255)", "a cell of no difference: %s" % by[(2, 0)])
        rise, fall = by[(1, 2)], by[(7, 9)]
        channels = lambda s: [int(v) for v in s[4:-1].split(",")]
        check(channels(rise)[0] > channels(rise)[2] and channels(fall)[2] > channels(fall)[0],
              "rise %s and fall %s" % (rise, fall))


def check_sorting(driver, runs, base):
    base_of = {(r["reference"], r["processed"]): r for r in base}

    def order():
        return [r["run"] for r in shown_rows(driver)]

    def click(column):
        driver.find_element("css selector", "#runs > thead th[data-col='%s']" % column).click()

    wide = [i for i, r in enumerate(runs) if len(r["bands"]) == 10]
    narrow = [len(runs) - 1]

    def band_key(i):
        was = base_of.get((runs[i]["reference"], runs[i]["processed"]))
        return None if was is None else expected_difference(was, runs[i], 2)[0]

    for column, key, rows in [("b2", band_key, wide), ("p", lambda i: runs[i]["processed"], wide)]:
        have = [i for i in rows if key(i) is not None]
        rest = [i for i in rows if key(i) is None]
        click(column)
        check(order() == sorted(have, key=key) + rest + narrow, "sorted up by %s" % column)
        sort_mark = driver.execute_script(
            "return getComputedStyle(document.querySelector(\"#runs > thead th[data-col='%s']\"),"
            " '::after').content;" % column)
        check(sort_mark == '" \u2191"', "the sort mark: %s" % sort_mark)
        click(column)
        check(order() == sorted(have, key=key, reverse=True) + rest + narrow,
              "sorted down by %s" % column)
    click("n")
    check(order() == wide + narrow, "sorted back by #")


def check_filter(driver, runs):
    box = driver.find_element("id", "filter")
    for needle in ["AMR/", "<script>", "sentence=s03", "ref/s04", "no such run"]:
        box.clear()
        box.send_keys(needle)
        shown = sorted(r["run"] for r in shown_rows(driver))
        lower = needle.lower()
        expected = [i for i, r in enumerate(runs)
                    if lower in (r["reference"] + "\n" + r["processed"] + "\n" +
                                 tags_text(r)).lower()]
        check(shown == expected, "filter %r shows %s, not %s" % (needle, shown, expected))
        text = driver.find_element("id", "shown").text
        check(text == "%d of %d runs shown" % (len(expected), len(runs)), "shown: " + text)
    box.clear()
    driver.execute_script("document.getElementById('filter').dispatchEvent(new Event('input'));")
    check(len(shown_rows(driver)) == len(runs), "a cleared filter hides rows")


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


# The names of the first row against the box after it has scrolled sideways: in view, and on
# top, where a person would read them.
NAMES_IN_VIEW = """
var box = document.getElementById('runs-box');
box.scrollLeft = box.scrollWidth;
var edge = box.getBoundingClientRect();
var row = document.querySelector('#runs > tbody[data-run] > tr');
return [box.scrollLeft > 0, [0, 2].map(function (c) {
  var r = row.cells[c].getBoundingClientRect();
  var x = r.left + r.width / 2, y = r.top + r.height / 2;
  var top = document.elementFromPoint(x, y);
  return r.left >= edge.left - 0.5 && r.right <= edge.right + 0.5 &&
         top !== null && row.cells[c].contains(top);
})];"""


def check_names_in_view(driver, width):
    driver.execute_script("document.getElementById('runs-box').scrollIntoView();")
    scrolled, in_view = driver.execute_script(NAMES_IN_VIEW)
    check(scrolled, "at %d px the table does not scroll sideways" % width)
    check(in_view == [True, True], "at %d px the name columns leave the view: %s" % (width, in_view))
    driver.execute_script("document.getElementById('runs-box').scrollLeft = 0;")


# Every element that shows, outside the runs table's own box, lies within the window's width.
SPILLS = """
var box = document.getElementById('runs-box');
var out = [];
document.querySelectorAll('body *').forEach(function (e) {
  if (box.contains(e) && e !== box) return;
  var r = e.getBoundingClientRect();
  if (r.width === 0 && r.height === 0) return;
  if (r.left < -0.5 || r.right > window.innerWidth + 0.5) {
    out.push(e.tagName + (e.id ? '#' + e.id : '') + '.' + e.getAttribute('class') + ' ' +
             Math.round(r.left) + '..' + Math.round(r.right));
  }
});
return [document.documentElement.scrollWidth, window.innerWidth, out.slice(0, 8)];"""

# The smallest text of the plots as drawn: its font's size times the plot's scale, in pixels.
SMALLEST_TEXT = """
var least = 1e9;
document.querySelectorAll('#differences svg, svg.means, svg.strip').forEach(function (svg) {
  var scale = svg.getBoundingClientRect().width / svg.viewBox.baseVal.width;
  svg.querySelectorAll('text').forEach(function (t) {
    if (t.getBoundingClientRect().height > 0) {
      least = Math.min(least, parseFloat(getComputedStyle(t).fontSize) * scale);
    }
  });
});
return least;"""


def check_narrow(driver, runs):
    scroll_width, inner, spills = driver.execute_script(SPILLS)
    check(scroll_width <= inner and not spills,
          "at 390 px the page is %d px wide: %s" % (scroll_width, spills))
    for name in ["filter", "shown"]:
        r = driver.find_element("id", name).rect
        check(r["x"] >= 0 and r["x"] + r["width"] <= inner, "at 390 px #%s is cut off" % name)
    least = driver.execute_script(SMALLEST_TEXT)
    check(least >= 9, "at 390 px a plot's text is %.1f px high" % least)
    # The filter hides rows at this width too.
    box = driver.find_element("id", "filter")
    box.clear()
    box.send_keys("evs/s1")
    shown = sorted(r["run"] for r in shown_rows(driver))
    check(shown == [i for i, r in enumerate(runs) if "evs/s1" in r["processed"]],
          "at 390 px the filter shows %s" % shown)
    box.clear()
    driver.execute_script("document.getElementById('filter').dispatchEvent(new Event('input'));")


def check_name_breaks(driver):
    """A long name breaks only after its path separators, never inside a part."""
    broken = driver.execute_script(
        "var cell = document.querySelector(\"#runs tbody[data-run='2'] td.c2\");"
        "var out = [];"
        "cell.childNodes.forEach(function (n) {"
        "  if (n.nodeType !== 3) return;"
        "  var range = document.createRange(); range.selectNodeContents(n);"
        "  var lines = {}; Array.from(range.getClientRects()).forEach(function (r) {"
        "    if (r.width > 0) lines[Math.round(r.top)] = 1; });"
        "  out.push([n.textContent, Object.keys(lines).length]); });"
        "return [cell.getBoundingClientRect().height, out];")
    height, parts = broken
    check([p[0] for p in parts] == ["opus/", "deep/", "folder/", "names/",
                                    "s02_a_long_file_name.raw"],
          "the parts of a long name: %s" % parts)
    check(all(p[1] == 1 for p in parts), "a part of a name is broken: %s" % parts)


def check_hostile(driver):
    check(driver.execute_script("return window.pwned === undefined;"), "a name ran script")
    check(driver.execute_script("return document.scripts.length;") == 2, "scripts were added")
    check(driver.execute_script("return document.querySelectorAll('#runs b, #runs img, h4 script,"
                                " svg script').length;") == 0, "a name became markup")
    headings = driver.execute_script("return Array.from(document.querySelectorAll('h4'))"
                                     ".map(function (h) { return h.textContent; });")
    check(any(h.startswith(HOSTILE_GROUP) for h in headings), "group headings: %s" % headings)
    legend = driver.execute_script("return Array.from(document.querySelectorAll('text.legend'))"
                                   ".map(function (t) { return [t.textContent,"
                                   " t.parentNode.querySelector('title').textContent]; });")
    expected = ["amr (12 runs)", HOSTILE_GROUP + " (12 runs)", "opus" + OPUS_TABLES[10] + " (12 runs)",
                "opus" + OPUS_TABLES[4] + " (1 run)"]
    check([title for _, title in legend] == expected, "legend titles: %s" % legend)
    # A name too long for the legend's row is cut, its count kept.
    texts = [text for text, _ in legend]
    check(texts[0] == expected[0] and texts[2:] == expected[2:] and
          texts[1].endswith("\u2026 (12 runs)") and len(texts[1]) < len(expected[1]) and
          HOSTILE_GROUP.startswith(texts[1][:-len("\u2026 (12 runs)")]), "legend: %s" % legend)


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


def viewport(driver, width, height):
    """The page's viewport at exactly this size, as a window of it shows it."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1,
                            "mobile": False})


def screenshots(driver, workdir, name, width, height):
    driver.save_screenshot(os.path.join(workdir, name + ".png"))
    full = driver.execute_script("return document.documentElement.scrollHeight;")
    viewport(driver, width, min(full, 16000))
    driver.save_screenshot(os.path.join(workdir, name + "-full.png"))
    viewport(driver, width, height)


def check_large_page(driver, tool, workdir):
    """3000 runs: only the rows near the view are drawn; scrolling, the filter and sorting reach
    every run."""
    rng = random.Random(3000)
    runs = []
    for i in range(3000):
        runs.append({"reference": "r/%04d.raw" % i, "processed": "p/%04d.raw" % i,
                     "tags": {"n": "n%04d" % i},
                     "bands": [{"band": b, "low_hz": 1000 * b, "high_hz": 1000 * (b + 1),
                                "gain_db": round(rng.uniform(-5, 5), 6)} for b in range(3)]})
    write_lines(os.path.join(workdir, "large.jsonl"), runs)
    run_tool(tool, workdir, ["report", "large.jsonl", "-o", "large.html"])
    driver.get("file://" + os.path.abspath(os.path.join(workdir, "large.html")))
    drawn = driver.execute_script("return document.querySelectorAll('#runs > tbody[data-run]')"
                                  ".length;")
    check(0 < drawn < 1000, "%d of 3000 rows drawn at once" % drawn)
    cells = driver.execute_script("return document.querySelectorAll('#heatmap [data-cell]')"
                                  ".length;")
    check(0 < cells < 3000, "%d heatmap cells drawn at once" % cells)
    # Scrolled to the end, the last runs are in view.
    last = driver.execute_async_script(
        "var done = arguments[0]; var box = document.getElementById('runs-box');"
        "box.scrollTop = box.scrollHeight;"
        "setTimeout(function () { box.scrollTop = box.scrollHeight; setTimeout(function () {"
        " var edge = box.getBoundingClientRect();"
        " done(Array.from(document.querySelectorAll('#runs > tbody[data-run]')).filter("
        "  function (b) { var r = b.getBoundingClientRect();"
        "   return r.bottom > edge.top && r.top < edge.bottom; }).map(function (b) {"
        "   return Number(b.getAttribute('data-run')); })); }, 100); }, 100);")
    check(last and last[-1] == 2999, "scrolled to the end, the rows in view: %s" % last[-5:])
    box = driver.find_element("id", "filter")
    box.send_keys("p/2718")
    check([r["run"] for r in shown_rows(driver)] == [2718], "the filter on a large page")
    box.clear()
    driver.execute_script("document.getElementById('filter').dispatchEvent(new Event('input'));")
    driver.find_element("css selector", "#runs > thead th[data-col='b1']").click()
    first = shown_rows(driver)[0]["run"]
    lowest = min(range(3000), key=lambda i: (runs[i]["bands"][1]["gain_db"], i))
    check(first == lowest, "sorted by band 1, run %d first, not %d" % (first, lowest))
    errors = console_errors(driver)
    check(not errors, "console errors on a large page: %s" % errors)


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


# Attributes of the page's drawings that hold no number: a NaN or an infinity drawn.
NOT_NUMBERS = """
var bad = [];
document.querySelectorAll('svg *').forEach(function (e) {
  for (var a = 0; a < e.attributes.length; a++) {
    if (/nan|inf/i.test(e.attributes[a].value)) bad.push(e.outerHTML.slice(0, 80));
  }
});
return bad;"""


def check_infinities(driver, tool, workdir):
    """Pages of figures that are infinite, missing or huge: no coordinate that is not a number,
    infinities shown as "-inf dB" and sorted after every finite figure and before the missing
    ones, whichever the direction; no console error."""
    write_lines(os.path.join(workdir, "inf.jsonl"), make_infinite_records())
    wide = [("-inf" if i == 0 else g) for i, g in enumerate(INFINITE_GAINS)]
    for figure_name, values in [("gain_db", INFINITE_GAINS), ("gain_db_wide", wide)]:
        page = "inf_%s.html" % figure_name
        run_tool(tool, workdir, ["report", "inf.jsonl", "--by", "codec", "--figure", figure_name,
                                 "-o", page])
        driver.get("file://" + os.path.abspath(os.path.join(workdir, page)))
        errors = console_errors(driver)
        check(not errors, "console errors, infinities of %s: %s" % (figure_name, errors))
        bad = driver.execute_script(NOT_NUMBERS)
        check(not bad, "drawn coordinates that are not numbers (%s): %s" % (figure_name, bad[:3]))
        heads = band_heads(driver, "#runs > thead th")
        column = next(c for c, h in enumerate(heads) if h.startswith("band 0"))
        shown = [r["cells"][column] for r in shown_rows(driver)]
        # 1e300 read back whole, as the results entry would print it.
        expected = ["none" if g is None else "-inf dB" if g == "-inf" else figure(g)
                    for g in values]
        check(shown == expected, "infinite cells of %s: %s, not %s" % (figure_name, shown, expected))

        def order():
            return [r["run"] for r in shown_rows(driver)]

        finite = [i for i, g in enumerate(values) if isinstance(g, float)]
        infinite = [i for i, g in enumerate(values) if g == "-inf"]
        missing = [i for i, g in enumerate(values) if g is None]
        def click():
            driver.find_element("css selector", "#runs > thead th[data-col='b0']").click()

        click()
        up = sorted(finite, key=lambda i: values[i]) + infinite + missing
        check(order() == up, "infinities sorted up: %s, not %s" % (order(), up))
        click()
        down = sorted(finite, key=lambda i: values[i], reverse=True) + infinite + missing
        check(order() == down, "infinities sorted down: %s, not %s" % (order(), down))
        errors = console_errors(driver)
        check(not errors, "console errors after sorting infinities: %s" % errors)
    driver.find_element("css selector", "#runs tbody[data-run='0'] button.open").click()
    detail = driver.execute_script(
        "return Array.from(document.querySelectorAll(\"#runs tbody[data-run='0'] tr.detail tbody"
        " tr\")).map(function (r) { return Array.from(r.cells).map(function (c) {"
        " return c.textContent; }); });")
    check(bool(detail) and detail[0][3:6] == ["+1.500000", "+1.500000", "-inf dB"],
          "bands of the silenced run: %s" % detail)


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

    run_tool(tool, workdir, ["report", "runs.jsonl", "--by", "codec", "-o", "plain.html"])

    profile = tempfile.mkdtemp(prefix="lorvenk-chromium-")
    driver = open_browser(chromium, chromedriver, profile)
    try:
        driver.get("file://" + os.path.abspath(os.path.join(workdir, "empty.html")))
        check(driver.execute_script("return document.querySelectorAll('#runs > tbody[data-run]')"
                                    ".length;") == 0, "rows in the page of no runs")
        errors = console_errors(driver)
        check(not errors, "console errors on the page of no runs: %s" % errors)

        driver.get("file://" + os.path.abspath(os.path.join(workdir, "plain.html")))
        check_heatmap(driver, runs, [], False)
        check(driver.execute_script("return document.querySelectorAll('#differences, #check')"
                                    ".length;") == 0, "differences without a baseline")

        viewport(driver, 1400, 1000)
        driver.get("file://" + os.path.abspath(os.path.join(workdir, "report.html")))
        check_table(driver, runs, base)
        check_head_follows(driver)
        check_summary_box(driver, runs, base)
        check_differences(driver, runs, base)
        check_marks_agree(driver, tool, workdir)
        check_heatmap(driver, runs, base, True)
        check_hostile(driver)
        check_summary(driver, tool, workdir)
        check_sorting(driver, runs, base)
        check_filter(driver, runs)
        check_bands_open(driver, runs, base)
        check_names_in_view(driver, 1400)
        errors = console_errors(driver)
        check(not errors, "console errors: %s" % errors)
        driver.execute_script("window.scrollTo(0, 0);")
        screenshots(driver, workdir, "report-1400", 1400, 1000)

        check_name_breaks(driver)
        viewport(driver, 390, 844)
        driver.refresh()
        check_narrow(driver, runs)
        check_names_in_view(driver, 390)
        driver.execute_script("window.scrollTo(0, 0);")
        screenshots(driver, workdir, "report-390", 390, 844)

        viewport(driver, 1400, 1000)
        check_infinities(driver, tool, workdir)
        check_large_page(driver, tool, workdir)
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)

    for f in failures:
        print("FAILED: " + f)
    print("screenshots: " + ", ".join(os.path.join(workdir, "report-%s.png" % n)
                                      for n in ["1400", "1400-full", "390", "390-full"]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
