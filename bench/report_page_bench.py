#!/usr/bin/env python3
"""Times the page of lorvenk report for many runs in headless Chromium: the page built, loaded
(the median of three loads, to the end of its script, when the first rows are drawn), sorted by
a band and by a file name, and filtered; for several sizes side by side, with the ratio of each
load to the first size's. A benchmark, not a test: it prints times.

Usage: report_page_bench.py LORVENK [RUNS[,RUNS...]] [WORKDIR]
RUNS defaults to 10000,100000: runs in 20 groups of 10 bands, checked against a baseline whose
figures differ by a few tenths of a dB. Chromium and chromedriver are found on PATH (or
LORVENK_CHROMIUM, LORVENK_CHROMEDRIVER), as the browser test finds them.
"""
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tool"))
import report_browser  # noqa: E402  (its browser set-up)

EDGES = [0, 250, 500, 1000, 2000, 3000, 4000, 6000, 8000, 12000, 16000]

TIMED = """
var t0 = performance.now();
%s
document.body.offsetHeight;
var done = arguments[arguments.length - 1];
requestAnimationFrame(function () { done(performance.now() - t0); });"""

ACTIONS = [
    ("sort by band 3", "document.querySelector(\"#runs thead th[data-col='b3']\").click();"),
    ("sort by band 3 again", "document.querySelector(\"#runs thead th[data-col='b3']\").click();"),
    ("sort by processed", "document.querySelector(\"#runs thead th[data-col='p']\").click();"),
    ("filter 'codec07'", "var f = document.getElementById('filter');"
                         "f.value = 'codec07'; f.dispatchEvent(new Event('input'));"),
    ("filter cleared", "var f = document.getElementById('filter');"
                       "f.value = ''; f.dispatchEvent(new Event('input'));")]


def write_records(workdir, runs):
    rng = random.Random(10000)
    with open(os.path.join(workdir, "runs.jsonl"), "w") as now, \
            open(os.path.join(workdir, "base.jsonl"), "w") as base:
        for i in range(runs):
            codec = "codec%02d" % (i % 20)
            bands = [{"band": b, "low_hz": EDGES[b], "high_hz": EDGES[b + 1],
                      "gain_db": round(rng.gauss(-0.3 * b, 1.0), 6),
                      "gain_db_precise": round(rng.gauss(-0.3 * b, 1.0), 6)}
                     for b in range(len(EDGES) - 1)]
            record = {"tool": "lorvenk", "version": "1.0", "reference": "ref/s%06d.raw" % i,
                      "processed": "%s/s%06d.raw" % (codec, i), "tags": {"codec": codec},
                      "bands": bands}
            now.write(json.dumps(record) + "\n")
            for band in bands:
                band["gain_db"] = round(band["gain_db"] - rng.gauss(0.0, 0.2), 6)
            base.write(json.dumps(record) + "\n")


def measure(driver, tool, workdir, runs):
    os.makedirs(workdir, exist_ok=True)
    write_records(workdir, runs)
    page = os.path.join(workdir, "report.html")
    start = time.perf_counter()
    subprocess.run([tool, "report", "runs.jsonl", "--by", "codec", "--baseline", "base.jsonl",
                    "--tolerance", "0.5", "--key", "reference,processed", "-o", "report.html"],
                   cwd=workdir, check=True)
    built = time.perf_counter() - start
    print("%d runs: page of %.1f MB built in %.2f s" % (runs, os.path.getsize(page) / 1e6, built))
    loads = []
    for _ in range(3):
        driver.get("about:blank")
        driver.get("file://" + os.path.abspath(page))
        loads.append(driver.execute_script(
            "var t = performance.getEntriesByType('navigation')[0];"
            "return [t.domContentLoadedEventEnd, t.loadEventEnd];"))
    load = statistics.median(l[0] for l in loads)
    print("  loaded (median of 3): rows drawn %.0f ms, load event %.0f ms"
          % (load, statistics.median(l[1] for l in loads)))
    for what, action in ACTIONS:
        print("  %s: %.0f ms" % (what, driver.execute_async_script(TIMED % action)))
    return load


def main():
    tool = os.path.abspath(sys.argv[1])
    sizes = [int(n) for n in (sys.argv[2] if len(sys.argv) > 2 else "10000,100000").split(",")]
    workdir = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="lorvenk-report-bench-")
    chromium = report_browser.find("LORVENK_CHROMIUM", ["chromium", "chromium-browser"])
    chromedriver = report_browser.find("LORVENK_CHROMEDRIVER", ["chromedriver"])
    if chromium is None or chromedriver is None:
        sys.exit("chromium or chromedriver not found")
    profile = tempfile.mkdtemp(prefix="lorvenk-chromium-")
    driver = report_browser.open_browser(chromium, chromedriver, profile)
    try:
        loads = [measure(driver, tool, os.path.join(workdir, str(n)), n) for n in sizes]
    finally:
        driver.quit()
    for n, load in zip(sizes[1:], loads[1:]):
        print("%d runs load in %.2f x the time of %d runs" % (n, load / loads[0], sizes[0]))
    print("pages in " + workdir)


if __name__ == "__main__":
    main()
