#!/usr/bin/env python3
"""The CI gate end to end, as a team runs it: a corpus of synthetic speech (espeak-ng voices,
two sentences each, with pauses and noise) at 16 and 48 kHz, three versions of a processing
stage made with sox (A: a high-pass, an equaliser and a Vorbis round trip; B: A with +1.5 dB
at 1 kHz and 5 ms of delay; C: A with the delay only), each measured by the README's recipe,
run as written. Then:

- the default pairing finds every pair, across the versions' folders, at both rates;
- B's group check fails exactly the bands the 1 kHz boost moved (its response, computed
  here from the peaking filter's formula, beyond the tolerance by a margin), with intervals
  that exclude 0, and passes the bands it left alone;
- C passes the group check at 0.2 dB, although its per-run check fails bands on codec noise;
- the per-run check gives one testcase per pair and band, at most one failure each;
- a reversed record order changes nothing;
- summary --json is valid JSON (no bare infinity), and no record is left out.

Usage: ci_gate.py LORVENK WORKDIR
Exits 77 (skipped) where espeak-ng, sox or sox's Vorbis codec is missing.
"""
import cmath
import json
import math
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
README = os.path.join(HERE, "..", "..", "README.md")
VOICES = ["en-us", "en-gb", "de", "fr-fr", "es", "it", "nl", "pl"]
SENTENCES = ["The quick brown fox jumps over the lazy dog. Then, after a pause, it ran home.",
             "Seven people came home late, and the house was quiet again."]
CHAIN_A = "highpass 100 equalizer 3000 1q 2"
BOOST = (1000.0, 1.0, 1.5)  # the centre in Hz, Q and gain in dB of B's boost
CHAIN_B = CHAIN_A + " equalizer 1000 1q 1.5 delay 0.005"
CHAIN_C = CHAIN_A + " delay 0.005"

faults = []


def check(ok, what):
    if not ok:
        faults.append(what)
        print("FAILED:", what)


def skip(why):
    print("skipped:", why)
    sys.exit(77)


def run(args, cwd, ok_status=(0,)):
    done = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    if done.returncode not in ok_status:
        raise SystemExit("%s: status %d\n%s%s" % (args, done.returncode, done.stdout, done.stderr))
    return done


def sh(command, cwd):
    return run(["bash", "-c", command], cwd)


def strict_json(line):
    """JSON as the standard has it: a bare NaN or Infinity is refused."""
    def refuse(name):
        raise ValueError("not JSON: " + name)
    return json.loads(line, parse_constant=refuse)


def make_corpus(work):
    """ref/NAME_16.wav and ref/NAME_48.wav, and the three versions of each."""
    for folder in ["ref", "verA", "verB", "verC"]:
        os.makedirs(os.path.join(work, folder))
    clips = 0
    for v, voice in enumerate(VOICES):
        for s, sentence in enumerate(SENTENCES):
            name = "v%ds%d" % (v + 1, s + 1)
            spoken = subprocess.run(["espeak-ng", "-v", voice, "-w", "sp.wav", sentence],
                                    cwd=work, capture_output=True)
            if spoken.returncode != 0:
                continue
            clips += 1
            for rate in ["16", "48"]:
                ref = "ref/%s_%s.wav" % (name, rate)
                # Pauses around the speech, and a little noise under it all.
                sh("sox -R sp.wav -r %s000 -b 16 s.wav pad 0.4 0.6 && "
                   "sox -R s.wav n.wav synth whitenoise vol 0.002 && "
                   "sox -R -m s.wav n.wav -b 16 %s" % (rate, ref), work)
                for version, chain in [("A", CHAIN_A), ("B", CHAIN_B), ("C", CHAIN_C)]:
                    sh("sox -R %s -b 16 e.wav %s && sox -R e.wav -C 3 e.ogg && "
                       "sox -R e.ogg -b 16 -r %s000 ver%s/%s_%s.wav"
                       % (ref, chain, rate, version, name, rate), work)
    for scratch in ["sp.wav", "s.wav", "n.wav", "e.wav", "e.ogg"]:
        os.remove(os.path.join(work, scratch))
    return clips


def readme_recipe():
    """The shell block of the README's CI gate, as written."""
    text = open(README, encoding="utf-8").read()
    part = text.split("\n## A CI gate\n", 1)[1]
    return re.search(r"```sh\n(.*?)```", part, re.S).group(1)


def peaking_gain_db(f, fs):
    """The response of a peaking equaliser (the audio cookbook's biquad) at f."""
    f0, q, gain = BOOST
    a = 10 ** (gain / 40)
    w0 = 2 * math.pi * f0 / fs
    alpha = math.sin(w0) / (2 * q)
    b = [1 + alpha * a, -2 * math.cos(w0), 1 - alpha * a]
    den = [1 + alpha / a, -2 * math.cos(w0), 1 - alpha / a]
    z = cmath.exp(-1j * 2 * math.pi * f / fs)
    h = (b[0] + b[1] * z + b[2] * z * z) / (den[0] + den[1] * z + den[2] * z * z)
    return 20 * math.log10(abs(h))


def band_gain_db(low, high, fs):
    """The boost over a band, as the mean of its response over a log-spaced grid."""
    low = max(low, 20.0)
    points = [low * (high / low) ** (k / 32) for k in range(33)]
    return sum(peaking_gain_db(f, fs) for f in points) / len(points)


def lines(text):
    return [strict_json(line) for line in text.splitlines() if line.strip()]


def group_check(tool, work, new, tolerance, extra=()):
    done = run([tool, "check", "A.jsonl", new, "--level", "groups", "--tolerance", str(tolerance),
                "--json"] + list(extra), work, ok_status=(0, 1))
    return done.returncode, lines(done.stdout)


def main():
    tool = os.path.abspath(sys.argv[1])
    work = os.path.abspath(sys.argv[2])
    for program in ["espeak-ng", "sox"]:
        if shutil.which(program) is None:
            skip(program + " not found")
    formats = subprocess.run(["sox", "-h"], capture_output=True, text=True).stdout
    if not re.search(r"AUDIO FILE FORMATS:.* ogg", formats):
        skip("this sox has no Vorbis (ogg) codec")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    clips = make_corpus(work)
    if clips < 4:
        skip("espeak-ng speaks fewer than 4 of the voices")

    # The README's recipe as written, with lorvenk on the PATH; then C measured alike.
    env_path = os.path.dirname(tool) + os.pathsep + os.environ["PATH"]
    os.environ["PATH"] = env_path
    # B moved: the gate, the recipe's last line, fails the job.
    gate_run = subprocess.run(["bash", "-e", "-c", readme_recipe()], cwd=work, capture_output=True,
                              text=True)
    check(gate_run.returncode == 1, "the recipe ended with status %d: %s"
          % (gate_run.returncode, gate_run.stderr))
    sh("set -e\n" + readme_recipe().replace("for v in A B", "for v in C").split("lorvenk check")[0],
       work)
    check(os.path.exists(os.path.join(work, "gate.xml")), "the recipe wrote no gate.xml")
    pairs = 2 * clips

    # Every pair found by default, across the folders, at both rates; nothing left out.
    text = run([tool, "check", "A.jsonl", "B.jsonl", "--level", "groups", "--tolerance", "0.5"],
               work, ok_status=(1,))
    check(text.stderr == "", "group check's standard error: " + text.stderr)
    check(text.stdout.endswith("Groups: 2, bands beyond the tolerance: %d, pairs: %d, only in the "
                               "baseline: 0, only in the new records: 0\n"
                               % (text.stdout.count(", fail\n"), pairs)),
          "group check's last line: " + text.stdout[-200:])

    # B: exactly the bands the boost moved fail, with intervals that exclude 0.
    status, groups = group_check(tool, work, "B.jsonl", 0.5)
    check(status == 1, "B passed the group check")
    names = sorted({g["group"] for g in groups})
    check(names == ["all \u00b7 bark at 16 kHz (22 bands)", "all \u00b7 bark at 48 kHz (24 bands)"],
          "groups: %s" % names)
    for g in groups:
        fs = 16000 if "16 kHz" in g["group"] else 48000
        check(set(g) == {"group", "band", "low_hz", "high_hz", "figure", "n", "mean_difference",
                         "ci_low", "ci_high", "tolerance", "passed"}, "keys: %s" % sorted(g))
        check(g["n"] == clips, "band %s of %s: n %s" % (g["band"], g["group"], g["n"]))
        moved = band_gain_db(g["low_hz"], g["high_hz"], fs)
        where = "%s band %d (%g-%g Hz, boost %.2f dB): %s" % (
            g["group"], g["band"], g["low_hz"], g["high_hz"], moved, g)
        if moved > 0.5 + 0.25:
            check(not g["passed"], "passed though moved: " + where)
        if moved < 0.5 - 0.25:
            check(g["passed"], "failed though not moved: " + where)
        if not g["passed"]:
            check(g["ci_low"] > 0 and g["mean_difference"] > 0, "interval holds 0: " + where)
            check(500 <= g["high_hz"] and g["low_hz"] <= 2500, "failed far from 1 kHz: " + where)

    # C: only the delay, which -d auto takes out: the corpus means pass at 0.2 dB, while
    # single files move on codec noise.
    status, c_groups = group_check(tool, work, "C.jsonl", 0.2)
    largest = max(abs(g["mean_difference"]) for g in c_groups)
    check(status == 0, "C failed the group check: %s"
          % [(g["group"], g["band"], g["mean_difference"]) for g in c_groups if not g["passed"]])
    print("C: largest corpus mean difference %.3f dB: %s" % (largest, [
        (g["group"][-18:], g["band"], g["mean_difference"]) for g in c_groups
        if abs(g["mean_difference"]) > 0.09]))

    # The per-run check: one testcase per pair and band, at most one failure each.
    runs = run([tool, "check", "A.jsonl", "C.jsonl", "--tolerance", "0.2", "--junit", "runs.xml"],
               work, ok_status=(0, 1))
    listing = run([sys.executable, os.path.join(HERE, "junit_check.py"), "runs.xml"], work)
    cases = [l for l in listing.stdout.splitlines() if l.startswith("testcase ")]
    check(len(cases) == clips * (22 + 24), "%d testcases for %d clips" % (len(cases), clips))
    failures = listing.stdout.count("\n  failure ")
    check(failures == runs.stdout.count(", band "), "%d failures for the check's %d lines"
          % (failures, runs.stdout.count(", band ")))
    print("C: %d bands of single runs beyond 0.2 dB" % failures)
    gate = run([sys.executable, os.path.join(HERE, "junit_check.py"), "gate.xml"], work)
    check(gate.stdout.count("testcase ") == 22 + 24, "gate.xml testcases: " + gate.stdout[:300])

    # A reversed record order changes nothing.
    with open(os.path.join(work, "B.jsonl"), encoding="utf-8") as f:
        records = f.readlines()
    with open(os.path.join(work, "B-reversed.jsonl"), "w", encoding="utf-8") as f:
        f.writelines(reversed(records))
    for level in [["--level", "groups"], ["--level", "groups", "--json"], []]:
        one = run([tool, "check", "A.jsonl", "B.jsonl", "--tolerance", "0.5"] + level, work,
                  ok_status=(1,))
        other = run([tool, "check", "A.jsonl", "B-reversed.jsonl", "--tolerance", "0.5"] + level,
                    work, ok_status=(1,))
        if level:
            check(one.stdout == other.stdout, "reversed records changed %s" % level)
        else:  # the lines come in the order of the new records: the same set
            check(sorted(one.stdout.splitlines()) == sorted(other.stdout.splitlines()),
                  "reversed records changed the per-run check")

    # summary: both rates kept, valid JSON, combinations of --by.
    summary = run([tool, "summary", "--json", "--by", "version", "A.jsonl", "B.jsonl",
                   "C.jsonl"], work)
    check(summary.stderr == "", "summary's standard error: " + summary.stderr)
    rows = lines(summary.stdout)
    check({r["group"] for r in rows} == {"%s \u00b7 bark at %s kHz (%d bands)" % (v, r, n)
                                         for v in "ABC" for r, n in [("16", 22), ("48", 24)]},
          "summary groups: %s" % sorted({r["group"] for r in rows}))
    check(all(r["runs"] == clips for r in rows if r["figure"] == "gain_db"), "runs left out")
    combined = lines(run([tool, "summary", "--json", "--by", "version", "--by", "clip",
                          "A.jsonl", "B.jsonl"], work).stdout)
    check(len({r["group"] for r in combined}) == 2 * 2 * clips,
          "--by version --by clip: %d groups" % len({r["group"] for r in combined}))

    if faults:
        sys.exit(1)
    print("ok: %d clips, %d pairs per version" % (clips, pairs))


main()
