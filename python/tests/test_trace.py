"""trace() holds the figures of the tool's -p file for the same run."""

from __future__ import annotations

from pathlib import Path

import numpy as np
import pytest

import lorvenk
from conftest import golden_cases, noise_pair, run_tool, trace_csv

CASES = {c.name: c for c in golden_cases()}


def tool_trace(scratch: Path, ref: str, proc: str, fs: int, vad=None, bands=None) -> str:
    args = ["-i", ref, "-o", proc, "-t", str(scratch / "results.txt"), "-r", str(fs),
            "-p", str(scratch / "trace.csv")]
    if vad is not None:
        args += ["-v", vad]
    if bands is not None:
        args += ["-b", bands]
    done = run_tool(*args, cwd=scratch)
    assert done.returncode == 0, done.stderr.decode()
    return (scratch / "trace.csv").read_text()


@pytest.mark.parametrize("name,bands", [
    ("sp1_16k_lp3400_vad", None),
    ("sp1_48k_gain+6", None),
    ("sp1_32k_hp300_vad", "300,3400,7000,12000"),
    ("edge_silence_8k", None),
    ("edge_short100_both_8k", "1000"),
])
def test_trace_equals_tool_file(scratch: Path, name: str, bands):
    case = CASES[name]
    ref, proc = str(case.path(case.reference)), str(case.path(case.processed))
    vad = None if case.vad is None else str(case.path(case.vad))
    edges = None if bands is None else [float(e) for e in bands.split(",")]
    expected = tool_trace(scratch, ref, proc, case.fs, vad, bands)
    from_paths = lorvenk.trace(ref, proc, case.fs, vad=vad, bands=edges)
    assert trace_csv(from_paths) == expected
    from_arrays = lorvenk.trace(case.samples(case.reference), case.samples(case.processed),
                                case.fs, vad=None if vad is None else case.samples(case.vad),
                                bands=edges)
    for field in ("frame", "time_s", "active", "ref_db", "proc_db", "gain_db", "ref_dbfs",
                  "proc_dbfs"):
        np.testing.assert_array_equal(getattr(from_arrays, field), getattr(from_paths, field))


def test_trace_shapes_and_types(scratch: Path):
    ref, proc = noise_pair(48000, 1.0, 9, gain=2.0)
    flags = np.tile(np.array([1, 0, 0], dtype=np.int16), 40)
    t = lorvenk.trace(ref, proc, 48000, vad=flags, bands=[2000, 30000])
    frames = ref.size // 960
    assert t.frame.dtype == np.int32 and t.active.dtype == np.bool_
    assert t.ref_db.shape == t.proc_db.shape == t.gain_db.shape == (frames, 2)
    assert t.ref_dbfs.shape == t.proc_dbfs.shape == (frames, 2)
    assert np.array_equal(t.frame, np.arange(frames))
    assert np.array_equal(t.active, flags[:frames] != 0)
    for table in (t.ref_db, t.proc_db, t.ref_dbfs, t.proc_dbfs):
        assert np.isnan(table[~t.active]).all() and not np.isnan(table[t.active]).any()
    np.testing.assert_array_equal(t.gain_db[t.active], (t.proc_db - t.ref_db)[t.active])
    result = lorvenk.measure(ref, proc, 48000, vad=flags, bands=[2000, 30000])
    assert result.frames_read == frames and result.frames_analysed == int(t.active.sum())
