#!/usr/bin/env python3
"""Reads CSV and JSON Lines records back with the standard parsers and checks them against
the text entries of the same runs.

Usage: records_check.py MANIFEST CSV JSONL
MANIFEST has one line per run, tab-separated: text entry file, reference, processed and flag
paths (hex of their bytes; the flag path empty without one), fs, frames read.
"""
import csv
import json
import math
import re
import struct
import sys

HEADER = ["reference", "processed", "vad", "fs", "frames_read", "frames_analysed", "band",
          "low_hz", "high_hz", "ratio", "gain_db", "change_percent", "ratio_precise",
          "gain_db_precise", "ref_level_dbfs", "proc_level_dbfs", "ref_floor_frames",
          "delay_samples", "channel", "delay_confidence", "tags", "gain_db_wide",
          "ref_level_dbfs_wide", "proc_level_dbfs_wide", "wide_frames"]
WIDE_FIELDS = ["gain_db_wide", "ref_level_dbfs_wide", "proc_level_dbfs_wide", "wide_frames"]
BAND_LINE = re.compile(r"^Ener Ratio \(Out/In\) for critical band (..) \((.....) Hz - (.....) Hz\) = "
                       r"(.{10}) dB  \((.{7})%\)$")
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def as_json_text(raw):
    """The path as the record writes it: UTF-8 where valid, any other byte read as Latin-1."""
    out, i = [], 0
    while i < len(raw):
        for n in (4, 3, 2, 1):
            try:
                out.append(raw[i:i + n].decode("utf-8"))
                i += n
                break
            except UnicodeDecodeError:
                continue
        else:
            out.append(chr(raw[i]))
            i += 1
    return "".join(out)


def frames_analysed(vad_path, frames_read):
    if not vad_path:
        return frames_read
    with open(vad_path, "rb") as f:
        data = f.read(2 * frames_read)
    flags = struct.unpack("<%dh" % frames_read, data)
    return sum(1 for v in flags if v != 0)


def band_lines(text_file):
    with open(text_file, "rb") as f:
        text = f.read().decode("latin-1")
    return [BAND_LINE.match(line).groups() for line in text.split("\n") if line.startswith("Ener")]


def main():
    manifest_path, csv_path, jsonl_path = sys.argv[1:4]
    runs = []
    with open(manifest_path, encoding="ascii") as f:
        for line in f:
            entry, ref, proc, vad, fs, read = line.rstrip("\n").split("\t")
            runs.append((entry, bytes.fromhex(ref), bytes.fromhex(proc), bytes.fromhex(vad),
                         int(fs), int(read)))

    with open(csv_path, encoding="utf-8", errors="surrogateescape", newline="") as f:
        rows = list(csv.reader(f))
    check(rows[0] == HEADER, "csv header")
    rows = rows[1:]
    with open(jsonl_path, "rb") as f:
        raw_lines = f.read().split(b"\n")
    check(raw_lines[-1] == b"", "json lines end with a line end")
    objects = [json.loads(line.decode("utf-8")) for line in raw_lines[:-1]]
    check(len(objects) == len(runs), "one json object per run")

    for n, (entry, ref, proc, vad, fs, read) in enumerate(runs):
        lines = band_lines(entry)
        mine, rows = rows[:len(lines)], rows[len(lines):]
        obj = objects[n]
        analysed = frames_analysed(vad, read)
        where = "run %d (%s)" % (n, entry)
        fsdecode = lambda b: b.decode("utf-8", errors="surrogateescape")
        check(obj["tool"] == "lorvenk" and isinstance(obj["version"], str), where + " tool")
        check([obj["reference"], obj["processed"]] == [as_json_text(ref), as_json_text(proc)],
              where + " json paths")
        check(obj["vad"] == (as_json_text(vad) if vad else None), where + " json vad")
        check(obj["selection"] == ("active" if vad else "all"), where + " selection")
        check(obj["delay_samples"] is None and obj["delay_confidence"] is None,
              where + " no delay compensated")
        check("tags" not in obj, where + " no tags")
        check((obj["fs"], obj["frames_read"], obj["frames_analysed"]) == (fs, read, analysed),
              where + " json counts")
        check(len(obj["bands"]) == len(lines) == len(mine), where + " band count")
        for (b, lo, hi, db, pct), row, jb in zip(lines, mine, obj["bands"]):
            at = where + " band " + b
            check(len(row) == len(HEADER), at + " one width for every row")
            # The cells by their columns' names.
            cell = dict(zip(HEADER, row))
            cells = lambda *names: [cell[name] for name in names]
            check(cells("reference", "processed", "vad", "fs", "frames_read", "frames_analysed")
                  == [fsdecode(ref), fsdecode(proc), fsdecode(vad), str(fs), str(read),
                      str(analysed)], at + " csv run fields")
            check(int(cell["band"]) == int(b) == jb["band"], at + " band number")
            check(cells("delay_samples", "channel", "delay_confidence", "tags") == [""] * 4,
                  at + " no delay compensated, no channel, no tags")
            check(cells(*WIDE_FIELDS) == [""] * 4 and not set(WIDE_FIELDS) & set(jb),
                  at + " no wide-range figures without -w")
            check("%5.0f" % float(cell["low_hz"]) == lo and "%5.0f" % float(cell["high_hz"]) == hi,
                  at + " edges")
            check("%+10.6f" % float(cell["gain_db"]) == db, at + " gain_db matches the entry")
            check("%+7.2f" % float(cell["change_percent"]) == pct,
                  at + " change_percent matches the entry")
            ratio = struct.unpack("f", struct.pack("f", float(cell["ratio"])))[0]
            check("%.9g" % ratio == cell["ratio"], at + " ratio reads back as the same float")
            check("%.6f" % (10 * math.log10(ratio + 0.00001)) == cell["gain_db"],
                  at + " gain_db from ratio")
            check("%.2f" % ((ratio - 1) * 100) == cell["change_percent"],
                  at + " change_percent from ratio")
            band_figures = ("low_hz", "high_hz", "ratio", "gain_db", "change_percent")
            check([jb[name] for name in band_figures]
                  == [float(v) for v in cells(*band_figures)], at + " json band equals csv row")
            # The precise ratio: the same means summed in double, so close to the float ratio
            # on these short runs, and its dB value without the bias.
            precise = float(cell["ratio_precise"])
            check(repr(precise) == repr(float("%.17g" % precise)), at + " ratio_precise reads back")
            check(abs(precise / ratio - 1) < 1e-5, at + " ratio_precise near ratio")
            check("%.6f" % (10 * math.log10(precise)) == cell["gain_db_precise"],
                  at + " gain_db_precise")
            # Empty for a band without energy (digital silence); never above a full-scale
            # square wave's +3.01 dBFS.
            levels = [None if v == "" else float(v)
                      for v in cells("ref_level_dbfs", "proc_level_dbfs")]
            check(all(v is None or v < 3.02 for v in levels), at + " levels in dBFS")
            floor_frames = int(cell["ref_floor_frames"])
            check(0 <= floor_frames <= analysed, at + " ref_floor_frames")
            check([jb["ratio_precise"], jb["gain_db_precise"], jb["ref_level_dbfs"],
                   jb["proc_level_dbfs"], jb["ref_floor_frames"]]
                  == [precise, float(cell["gain_db_precise"])] + levels + [floor_frames],
                  at + " json further figures")
    check(rows == [], "no csv rows left over")

    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
