#!/usr/bin/env python3
"""Times the page of lorvenk report for many runs in headless Chromium: the page built, loaded,
sorted by a band and by a file name, and filtered. A benchmark, not a test: it prints times.

Usage: report_page_bench.py LORVENK [RUNS] [WORKDIR]
RUNS defaults to 10000, in 20 groups of 10 bands. Chromium and chromedriver are found on PATH
(or LORVENK_CHROMIUM, LORVENK_CHROMEDRIVER), as the browser test finds them.
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tool"))
import report_browser  # noqa: E402  (its browser set-up)


def main():
    tool = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    workdir = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="lorvenk-report-bench-")
    os.makedirs(workdir, exist_ok=True)
    chromium = report_browser.find("LORVENK_CHROMIUM", ["chromium", "chromium-browser"])
    chromedriver = report_browser.find("LORVENK_CHROMEDRIVER", ["chromedriver"])
    if chromium is None or chromedriver is None:
        sys.exit("chromium or chromedriver not found")

    rng = random.Random(10000)
    edges = [0, 250, 500, 1000, 2000, 3000, 4000, 6000, 8000, 12000, 16000]
    with open(os.path.join(workdir, "runs.jsonl"), "w") as f:
        for i in range(runs):
            codec = "codec%02d" % (i % 20)
            bands = [{"band": b, "low_hz": edges[b], "high_hz": edges[b + 1],
                      "gain_db": round(rng.gauss(-0.3 * b, 1.0), 6),
                      "gain_db_precise": round(rng.gauss(-0.3 * b, 1.0), 6)}
                     for b in range(len(edges) - 1)]
            f.write(json.dumps({"tool": "lorvenk", "version": "1.0", "reference": "ref/s%05d.raw" % i,
                                "processed": "%s/s%05d.raw" % (codec, i),
                                "tags": {"codec": codec}, "bands": bands}) + "\n")
    page = os.path.join(workdir, "report.html")
    start = time.perf_counter()
    subprocess.run([tool, "report", "runs.jsonl", "--by", "codec", "--baseline", "runs.jsonl",
                    "--tolerance", "0.1", "-o", "report.html"], cwd=workdir, check=True)
    built = time.perf_counter() - start
    print("%d runs: page of %.1f MB built in %.2f s" % (runs, os.path.getsize(page) / 1e6, built))

    profile = tempfile.mkdtemp(prefix="lorvenk-chromium-")
    driver = report_browser.open_browser(chromium, chromedriver, profile)
    try:
        driver.get("file://" + os.path.abspath(page))
        loaded = driver.execute_script(
            "var t = performance.getEntriesByType('navigation')[0];"
            "return [t.domContentLoadedEventEnd, t.loadEventEnd];")
        print("loaded: DOM ready %.0f ms, load event %.0f ms" % tuple(loaded))
        timed = """
var t0 = performance.now();
%s
document.body.offsetHeight;
var done = arguments[arguments.length - 1];
requestAnimationFrame(function () { done(performance.now() - t0); });"""
        for what, action in [
                ("sort by band 3", "document.querySelectorAll('#runs thead th')[8].click();"),
                ("sort by band 3 again", "document.querySelectorAll('#runs thead th')[8].click();"),
                ("sort by processed", "document.querySelectorAll('#runs thead th')[2].click();"),
                ("filter 'codec07'", "var f = document.getElementById('filter');"
                                     "f.value = 'codec07'; f.dispatchEvent(new Event('input'));"),
                ("filter cleared", "var f = document.getElementById('filter');"
                                   "f.value = ''; f.dispatchEvent(new Event('input'));")]:
            print("%s: %.0f ms" % (what, driver.execute_async_script(timed % action)))
    finally:
        driver.quit()
    print("page: " + page)


if __name__ == "__main__":
    main()
