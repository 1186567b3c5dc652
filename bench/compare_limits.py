#!/usr/bin/env python3
"""Times the tool at its limits side by side, in interleaved rounds, and prints medians and
ratios: an hour of 48 kHz noise at the default thread count against `cat` of both files and
against a parallel pread of both (the read floor); the same hour with -d auto; a 1 s pair
against `lorvenk --version` as whole processes; --pairs over 400 and 4000 pairs of 1 s (peak
memory); summary, check --junit and report --baseline over 100,000 records against pandas
read_json(lines=True) with a groupby; and, where Chromium is installed, the report page of
10,000 and 100,000 runs (bench/report_page_bench.py); and the hour as WAV files whose
processed signal runs 10 ms late, -d auto against -d 480 (time, CPU, peak memory). It checks
that the default thread count and -d auto give the bytes of --threads 1 (and of 2 and 8
threads for the late WAV files), and prints the machine's load before and after.
A benchmark, not a test: it prints figures, and its exit status says only whether the bytes
agreed.

Usage: compare_limits.py LORVENK [ROUNDS] [WORKDIR]
Environment: MINUTES (default 60), RECORDS (default 100000), PAGE=0 skips the page,
DELAY_ONLY=1 stops after the hour and the delayed hour.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PANDAS_GROUPBY = r"""
import sys
import pandas as pd
df = pd.read_json(sys.argv[1], lines=True)
rows = df[["processed", "bands"]].explode("bands")
bands = pd.DataFrame(rows["bands"].tolist())
bands["group"] = rows["processed"].str.rsplit("/", n=1).str[0].values
print(len(bands.groupby(["group", "band"])["gain_db"].agg(["count", "mean", "std", "min", "max"])))
"""


TIME = shutil.which("time", path="/usr/bin")
DEBIAN_PYTHON = shutil.which("python3", path="/usr/bin") or sys.executable


def timed(args, cwd, memory=True):
    """Wall seconds, peak resident KB and CPU seconds (0 where not asked, or without
    /usr/bin/time) of one whole process. The peak is read by /usr/bin/time: a child of this
    interpreter starts with the interpreter's pages."""
    peak_file = os.path.join(cwd, ".peak")
    if memory and TIME is not None:
        args = [TIME, "-f", "%M %U %S", "-o", peak_file] + args
    start = time.perf_counter()
    status = subprocess.run(args, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL).returncode
    wall = time.perf_counter() - start
    peak = 0
    cpu = 0.0
    if memory and TIME is not None:
        with open(peak_file) as f:
            fields = f.read().split()[-3:]
        peak = int(fields[0])
        cpu = float(fields[1]) + float(fields[2])
    return wall, peak, cpu, status


class series:
    """Times of one command over the rounds."""

    def __init__(self):
        self.walls = []
        self.peaks = []
        self.cpus = []

    def add(self, measured):
        self.walls.append(measured[0])
        self.peaks.append(measured[1])
        self.cpus.append(measured[2])

    def median(self):
        return statistics.median(self.walls)

    def peak_mb(self):
        return max(self.peaks) / 1024.0


def build_helper(name, work):
    out = os.path.join(work, name)
    subprocess.run([os.environ.get("CXX", "c++"), "-O2", "-std=c++20", "-pthread",
                    os.path.join(HERE, name + ".cpp"), "-o", out], check=True)
    return out


def load():
    return "load average %.1f %.1f %.1f" % os.getloadavg()


def show(name, s, against=None, against_name=""):
    line = "   %-34s %8.4f s" % (name, s.median())
    line += "  peak %7.1f MB" % s.peak_mb() if s.peak_mb() > 0 else " " * 18
    line += "  cpu %7.3f s" % statistics.median(s.cpus) if s.peak_mb() > 0 else " " * 16
    if against is not None:
        line += "   %5.2fx %s" % (s.median() / against.median(), against_name)
    print(line)


def same_figures(work, names):
    texts = []
    for name in names:
        with open(os.path.join(work, name, "results.txt")) as f:
            texts.append(f.read().split("\n", 1)[1])  # the first line repeats the command
    return all(t == texts[0] for t in texts)


def wav_of_raw(raw, wav, leading_zeros=0):
    """A 48 kHz 16-bit mono WAV file of a raw file's samples, after `leading_zeros` silent
    samples: the same signal delayed by that many."""
    data = os.path.getsize(raw) + 2 * leading_zeros
    header = b"RIFF" + (36 + data).to_bytes(4, "little") + b"WAVEfmt " + \
        (16).to_bytes(4, "little") + (1).to_bytes(2, "little") + (1).to_bytes(2, "little") + \
        (48000).to_bytes(4, "little") + (96000).to_bytes(4, "little") + \
        (2).to_bytes(2, "little") + (16).to_bytes(2, "little") + b"data" + \
        data.to_bytes(4, "little")
    with open(wav, "wb") as out, open(raw, "rb") as source:
        out.write(header + bytes(2 * leading_zeros))
        shutil.copyfileobj(source, out, 1 << 20)


def delayed_hour(tool, work, rounds):
    """-d auto against the delay given, on WAV files whose processed signal runs 10 ms late,
    at the default thread count: the estimate's own cost in time and peak memory."""
    wav_of_raw(os.path.join(work, "ref.raw"), os.path.join(work, "ref.wav"))
    wav_of_raw(os.path.join(work, "proc.raw"), os.path.join(work, "late.wav"), 480)
    subprocess.run(["cat", "ref.wav", "late.wav"], cwd=work, stdout=subprocess.DEVNULL,
                   check=True)

    def measure(name, *extra):
        folder = os.path.join(work, name)
        os.makedirs(folder, exist_ok=True)
        results = os.path.join(folder, "results.txt")
        if os.path.exists(results):
            os.remove(results)
        return timed([tool, "-i", "../ref.wav", "-o", "../late.wav", "-t", "results.txt"] +
                     list(extra), folder)

    for threads in ("1", "2", "8"):
        measure("late_auto_%s" % threads, "-d", "auto", "--threads", threads)
    runs = {k: series() for k in ["given", "auto"]}
    print("== %d rounds of the hour as WAV files 10 ms apart, side by side" % rounds)
    for _ in range(rounds):
        runs["given"].add(measure("late_given", "-d", "480"))
        runs["auto"].add(measure("late_auto", "-d", "auto"))
    show("-d 480, default threads", runs["given"])
    show("-d auto, default threads", runs["auto"], runs["given"], "-d 480")
    print("   %-34s %8s    peak memory %.2fx -d 480, cpu %.2fx" % (
        "", "", runs["auto"].peak_mb() / runs["given"].peak_mb(),
        statistics.median(runs["auto"].cpus) / statistics.median(runs["given"].cpus)))
    agree = same_figures(work, ["late_auto_1", "late_auto_2", "late_auto_8", "late_auto"])
    with open(os.path.join(work, "late_auto", "results.txt")) as f:
        found = "Delay compensated: +480 samples" in f.read()
    print("== -d auto at 1, 2, 8 and the default threads: %s; the delay %s" % (
        "identical bytes" if agree else "DIFFERENT", "found" if found else "NOT FOUND"))
    return agree and found


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    work = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="lorvenk-limits-")
    os.makedirs(work, exist_ok=True)
    minutes = int(os.environ.get("MINUTES", "60"))
    records = int(os.environ.get("RECORDS", "100000"))
    cpus = len(os.sched_getaffinity(0))
    print("== %d CPUs in the affinity mask, %d online; %s" % (cpus, os.cpu_count(), load()))

    noise = build_helper("make_noise_pair", work)
    floor = build_helper("parallel_read", work)
    subprocess.run([noise, str(minutes * 60 * 48000), "ref.raw", "proc.raw"], cwd=work, check=True)
    subprocess.run([noise, "48000", "ref1.raw", "proc1.raw"], cwd=work, check=True)
    subprocess.run(["cat", "ref.raw", "proc.raw"], cwd=work, stdout=subprocess.DEVNULL, check=True)

    def measure(name, *extra):
        folder = os.path.join(work, name)
        os.makedirs(folder, exist_ok=True)
        results = os.path.join(folder, "results.txt")
        if os.path.exists(results):
            os.remove(results)
        return timed([tool, "-i", "../ref.raw", "-o", "../proc.raw", "-t", "results.txt",
                      "-r", "48000"] + list(extra), folder)

    # One run of each on one thread, for the bytes.
    measure("one", "--threads", "1")
    measure("auto_one", "-d", "auto", "--threads", "1")

    hour = {k: series() for k in ["cat", "floor", "default", "auto"]}
    print("== %d rounds of %d minutes of 48 kHz noise, side by side" % (rounds, minutes))
    for _ in range(rounds):
        hour["cat"].add(timed(["cat", "ref.raw", "proc.raw"], work))
        hour["floor"].add(timed([floor, str(cpus), "ref.raw", "proc.raw"], work))
        hour["default"].add(measure("default"))
        hour["auto"].add(measure("auto", "-d", "auto"))
    show("cat of both files", hour["cat"])
    show("parallel pread of both (%d threads)" % cpus, hour["floor"], hour["cat"], "cat")
    show("default threads", hour["default"], hour["cat"], "cat")
    print("   %-34s %8s    %5.2fx the read floor" % ("", "",
          hour["default"].median() / hour["floor"].median()))
    show("-d auto, default threads", hour["auto"], hour["default"], "plain")
    print("   %-34s %8s    peak memory %.2fx plain" % ("", "",
          hour["auto"].peak_mb() / hour["default"].peak_mb()))
    agree = same_figures(work, ["one", "default"]) and same_figures(work, ["auto_one", "auto"])
    print("== entries of the default and -d auto against --threads 1: %s" %
          ("identical bytes" if agree else "DIFFERENT"))
    agree = delayed_hour(tool, work, rounds) and agree
    if os.environ.get("DELAY_ONLY", "0") != "0":
        print("== %s" % load())
        return 0 if agree else 1

    start = {k: series() for k in ["version", "pair"]}
    for _ in range(max(rounds, 5) * 20):
        start["version"].add(timed([tool, "--version"], work, memory=False))
        start["pair"].add(timed([tool, "-i", "ref1.raw", "-o", "proc1.raw", "-t", "r1.txt",
                                 "-r", "48000"], work, memory=False))
    os.remove(os.path.join(work, "r1.txt"))
    print("== start-up, %d runs each, interleaved" % len(start["pair"].walls))
    show("lorvenk --version", start["version"])
    show("a 1 s pair", start["pair"], start["version"], "--version")

    for count in (400, 4000):
        with open(os.path.join(work, "pairs%d.txt" % count), "w") as f:
            for _ in range(count):
                f.write("ref1.raw\tproc1.raw\n")
    pairs = {}
    for count in (400, 4000):
        pairs[count] = series()
        for _ in range(2):
            if os.path.exists(os.path.join(work, "pairs.txt")):
                os.remove(os.path.join(work, "pairs.txt"))
            pairs[count].add(timed([tool, "--pairs", "pairs%d.txt" % count, "-t", "pairs.txt",
                                    "-r", "48000"], work))
    print("== --pairs of 1 s pairs")
    show("400 pairs", pairs[400])
    show("4000 pairs", pairs[4000], pairs[400], "400 pairs")

    subprocess.run([sys.executable, os.path.join(HERE, "make_records.py"), str(records),
                    "runs.jsonl"], cwd=work, check=True)
    commands = {
        "summary": [tool, "summary", "--by", "processed-folder", "runs.jsonl"],
        "check --junit": [tool, "check", "runs.jsonl", "runs.jsonl", "--tolerance", "0.5",
                          "--junit", "check.xml"],
        "report --baseline": [tool, "report", "runs.jsonl", "--by", "processed-folder",
                              "--baseline", "runs.jsonl", "--tolerance", "0.5", "-o",
                              "report.html"],
    }
    # Debian's interpreter holds Debian's pandas and selenium.
    pandas_python = DEBIAN_PYTHON
    has_pandas = subprocess.run([pandas_python, "-c", "import pandas"],
                                stderr=subprocess.DEVNULL).returncode == 0
    corpus = {name: series() for name in commands}
    corpus["pandas"] = series()
    print("== %d records (%.0f MB), %d rounds" %
          (records, os.path.getsize(os.path.join(work, "runs.jsonl")) / 1e6, rounds))
    for _ in range(rounds):
        for name, args in commands.items():
            corpus[name].add(timed(args, work))
        if has_pandas:
            corpus["pandas"].add(timed([pandas_python, "-c", PANDAS_GROUPBY, "runs.jsonl"], work))
    if has_pandas:
        show("pandas read_json + groupby", corpus["pandas"])
    for name in commands:
        show(name, corpus[name])
        if has_pandas:
            print("   %-34s %8s    %5.1fx faster than pandas" %
                  ("", "", corpus["pandas"].median() / corpus[name].median()))

    if os.environ.get("PAGE", "1") != "0":
        for runs in (10000, 100000):
            print("== the report page of %d runs" % runs)
            page = subprocess.run([DEBIAN_PYTHON, os.path.join(HERE, "report_page_bench.py"),
                                   tool, str(runs), os.path.join(work, "page%d" % runs)],
                                  capture_output=True, text=True)
            text = page.stdout if page.returncode == 0 else page.stdout + page.stderr
            for line in text.splitlines():
                print("   " + line)
    print("== %s" % load())
    return 0 if agree else 1


if __name__ == "__main__":
    sys.exit(main())
