"""measure() gives the tool's figures: the golden entries, and records of the built tool on
custom band tables and on generated signals, from paths, from arrays and from both."""

from __future__ import annotations

import json
from pathlib import Path

import numpy as np
import pytest

import lorvenk
from conftest import GOLDEN, GoldenCase, band_line, golden_cases, json_line, noise_pair, run_tool

# The golden run whose flag file is too short ends with a fault (see test_errors.py).
MEASURED = [c for c in golden_cases() if c.name != "sp2_16k_gain-6_short3"]


def entry_after_command_line(result: lorvenk.Result) -> str:
    head = "For Only ACTIVE Frames" if result.selection == "active" else "For all Frames"
    lines = [head] + [band_line(b) for b in result.bands]
    return "\n".join(lines) + "\n\n" + "-" * 126 + "\n\n"


def inputs(case: GoldenCase, form: str):
    """The case's signals and flags as paths, as arrays, or reference path with the rest arrays."""
    if form == "paths":
        return (str(case.path(case.reference)), case.path(case.processed),
                None if case.vad is None else str(case.path(case.vad)))
    flags = None if case.vad is None else case.samples(case.vad)
    if form == "arrays":
        return case.samples(case.reference), case.samples(case.processed), flags
    return case.path(case.reference), case.samples(case.processed), flags


@pytest.mark.parametrize("form", ["paths", "arrays", "mixed"])
@pytest.mark.parametrize("case", MEASURED, ids=lambda c: c.name)
def test_golden_entry(case: GoldenCase, form: str):
    ref, proc, vad = inputs(case, form)
    result = lorvenk.measure(ref, proc, case.fs, vad=vad)
    expected = (GOLDEN / "expected" / f"{case.name}.results").read_text()
    assert entry_after_command_line(result) == expected.split("\n", 1)[1]
    assert result.selection == ("all" if case.vad is None else "active")
    for band in result.bands:
        assert float(np.float32(band.ratio)) == band.ratio  # a single-precision value


def tool_record(scratch: Path, ref: str, proc: str, fs: int, vad=None, bands=None) -> str:
    args = ["-i", ref, "-o", proc, "-t", str(scratch / "results.txt"), "-r", str(fs),
            "-j", str(scratch / "runs.jsonl")]
    if vad is not None:
        args += ["-v", vad]
    if bands is not None:
        args += ["-b", bands]
    done = run_tool(*args, cwd=scratch)
    assert done.returncode == 0, done.stderr.decode()
    return (scratch / "runs.jsonl").read_text()


BAND_TABLES = [
    "300,3400",
    "100,200,300,400,500,600,700,800,900,1000,1200,1400,1600,2000,2500,3000,3500,4000,"
    "5000,6000,7000,8000,12000,16000,24000",  # 25 edges, the last ones above half of any rate
    "3999.9,4100.1,23999",
    "8e3,1.6E4",
]


@pytest.mark.parametrize("table", BAND_TABLES)
@pytest.mark.parametrize("name", ["sp1_8k_compand", "sp1_16k_lp3400_vad", "sp1_48k_telband_vad"])
def test_record_with_custom_bands(scratch: Path, name: str, table: str):
    case = next(c for c in MEASURED if c.name == name)
    ref, proc = str(case.path(case.reference)), str(case.path(case.processed))
    vad = None if case.vad is None else str(case.path(case.vad))
    expected = tool_record(scratch, ref, proc, case.fs, vad, table)
    edges = [float(e) for e in table.split(",")]
    from_paths = lorvenk.measure(ref, proc, case.fs, vad=vad, bands=edges)
    assert json_line(from_paths.to_dict()) == expected
    from_arrays = lorvenk.measure(case.samples(case.reference), case.samples(case.processed),
                                  case.fs, vad=None if vad is None else case.samples(case.vad),
                                  bands=np.array(edges))
    assert from_arrays.bands == from_paths.bands
    assert (from_arrays.frames_read, from_arrays.frames_analysed) == (
        from_paths.frames_read, from_paths.frames_analysed)


@pytest.mark.parametrize("case", MEASURED, ids=lambda c: c.name)
def test_golden_record(scratch: Path, case: GoldenCase):
    """Every figure of the -j record, the further ones too: a silent band's levels are None
    where the record has null."""
    ref, proc = str(case.path(case.reference)), str(case.path(case.processed))
    vad = None if case.vad is None else str(case.path(case.vad))
    expected = tool_record(scratch, ref, proc, case.fs, vad)
    result = lorvenk.measure(ref, proc, case.fs, vad=vad)
    assert json_line(result.to_dict()) == expected
    silent = case.name == "edge_silence_8k"
    for band in result.bands:
        assert (band.ref_level_dbfs is None) == silent and (band.proc_level_dbfs is None) == silent


def test_record_keys_and_version(scratch: Path):
    case = MEASURED[1]
    ref, proc, vad = (str(case.path(p)) for p in (case.reference, case.processed, case.vad))
    record = json.loads(tool_record(scratch, ref, proc, case.fs, vad))
    mine = lorvenk.measure(ref, proc, case.fs, vad=vad).to_dict()
    assert list(mine) == list(record)
    assert [list(b) for b in mine["bands"]] == [list(b) for b in record["bands"]]
    assert lorvenk.__version__ == record["version"]
    assert mine["vad"] == vad and mine["selection"] == "active"


@pytest.mark.parametrize("fs,seed,table", [
    (8000, 1, None), (16000, 2, "250,500,1000,2000,4000,8000"), (32000, 3, None),
    (48000, 4, "1000,3000,9000,15000,21000"), (48000, 5, None), (16000, 6, "7999,8000"),
    (11025, 7, None), (24000, 8, "300,3400,7000"), (44100, 9, None),
    (96000, 10, "1000,4000,16000,30000,47999"),
])
def test_generated_signals_bit_for_bit(scratch: Path, fs: int, seed: int, table):
    ref, proc = noise_pair(fs, 2.0, seed, gain=0.5 + seed / 4)
    ref_path, proc_path = scratch / "ref.raw", scratch / "proc.raw"
    ref.astype("<i2").tofile(ref_path)
    proc.astype("<i2").tofile(proc_path)
    flags = np.random.default_rng(seed).integers(0, 2, ref.size // (fs // 50) + 3).astype(np.int16)
    flag_path = scratch / "flags.vad"
    flags.astype("<i2").tofile(flag_path)
    edges = None if table is None else [float(e) for e in table.split(",")]
    for vad in (None, str(flag_path)):
        expected = tool_record(scratch, str(ref_path), str(proc_path), fs, vad, table)
        (scratch / "runs.jsonl").unlink()
        result = lorvenk.measure(str(ref_path), str(proc_path), fs, vad=vad, bands=edges)
        assert json_line(result.to_dict()) == expected
        from_arrays = lorvenk.measure(ref, proc, fs, vad=None if vad is None else flags,
                                      bands=edges)
        assert from_arrays.bands == result.bands
