"""What the module's tests share: the golden runs, the built tool, and the tool's text formats."""

from __future__ import annotations

import json
import math
import os
import subprocess
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

import numpy as np
import pytest

REPO = Path(__file__).resolve().parents[2]
GOLDEN = Path(os.environ.get("LORVENK_GOLDEN_DIR", REPO / "tests" / "golden"))
TOOL = os.environ.get("LORVENK_TOOL", str(REPO / "build" / "test" / "lorvenk"))


@dataclass(frozen=True)
class GoldenCase:
    name: str
    fs: int
    reference: str  # relative to GOLDEN, as the expected entries name them
    processed: str
    vad: Optional[str]

    def path(self, relative: str) -> Path:
        return GOLDEN / relative

    def samples(self, relative: str) -> np.ndarray:
        return np.fromfile(GOLDEN / relative, dtype="<i2").astype(np.int16)


def golden_cases() -> list[GoldenCase]:
    cases = []
    for line in (GOLDEN / "cases.tsv").read_text().splitlines():
        if not line.strip():
            continue
        name, fs, ref, proc, vad = line.split("\t")[:5]
        cases.append(GoldenCase(name, int(fs), ref, proc, None if vad == "-" else vad))
    return cases


def run_tool(*args: str, cwd: Path) -> subprocess.CompletedProcess:
    return subprocess.run([TOOL, "-q", *args], cwd=cwd, capture_output=True, check=False)


def band_line(band) -> str:
    """A band line of the results entry, from a lorvenk.Band."""
    return "Ener Ratio (Out/In) for critical band %2i (%5.0f Hz - %5.0f Hz) = %+10.6f dB  (%+7.2f%%)" % (
        band.band,
        band.low_hz,
        band.high_hz,
        band.gain_db,
        band.change_percent,
    )


def entry_band_lines(entry: str) -> list[str]:
    return [line for line in entry.splitlines() if line.startswith("Ener Ratio")]


# How the tool writes each key of a -j record: a printf format for a number, "text" for a
# string or null, "bands" for the list of bands.
RECORD_FORMATS = {
    "tool": "text", "version": "text", "reference": "text", "processed": "text", "vad": "text",
    "channel": "%d", "fs": "%.9g", "frames_read": "%d", "frames_analysed": "%d",
    "selection": "text", "delay_samples": "%d", "delay_confidence": "%.9g", "drift_ppm": "%.2f",
    "band_preset": "text", "reference_samples": "%d", "processed_samples": "%d",
    "wide_resolution_hz": "%.17g",
    "tags": "object",
    "bands": "bands",
}
BAND_FORMATS = {
    "band": "%d", "low_hz": "%.9g", "high_hz": "%.9g", "ratio": "%.9g", "gain_db": "%.6f",
    "change_percent": "%.2f", "ratio_precise": "%.17g", "gain_db_precise": "%.6f",
    "ref_level_dbfs": "%.6f", "proc_level_dbfs": "%.6f", "ref_floor_frames": "%d",
    "gain_db_wide": "%.6f", "ref_level_dbfs_wide": "%.6f", "proc_level_dbfs_wide": "%.6f",
    "wide_frames": "%d", "wide_limited": "truth",
}


def _json_value(value, form: str) -> str:
    if value is None:
        return "null"
    if value == "-inf" or (isinstance(value, float) and value == -math.inf and form != "text"):
        return '"-inf"'
    if form == "text":
        return json.dumps(value)
    if form == "truth":
        return "true" if value else "false"
    if form == "object":
        return json.dumps(value, separators=(",", ":"))
    if isinstance(value, float) and not math.isfinite(value):
        return "null"
    return form % value


def _json_object(record: dict, formats: dict) -> str:
    cells = []
    for key, value in record.items():  # in the order of the dict: the record's order
        form = formats[key]
        if form == "bands":
            text = "[" + ",".join(_json_object(b, BAND_FORMATS) for b in value) + "]"
        else:
            text = _json_value(value, form)
        cells.append(f'"{key}":{text}')
    return "{" + ",".join(cells) + "}"


def record_cell(key: str, value) -> str:
    """A value of a -j record or band, as the tool writes the key's value."""
    return _json_value(value, RECORD_FORMATS.get(key) or BAND_FORMATS[key])


def tool_records(pairs, fs: int, cwd: Path, extra=()) -> list[str]:
    """The built tool's -j line for each (reference, processed) or (reference, processed, vad)
    pair of paths, one run each, in order; `extra` are further arguments of every run."""
    records = cwd / "tool_records.jsonl"
    records.unlink(missing_ok=True)
    for pair in pairs:
        args = ["-i", str(pair[0]), "-o", str(pair[1]), "-t", str(cwd / "tool_results.txt"),
                "-r", str(fs), "-j", str(records)]
        if len(pair) == 3 and pair[2] is not None:
            args += ["-v", str(pair[2])]
        done = run_tool(*args, *extra, cwd=cwd)
        assert done.returncode == 0, done.stderr.decode()
    return records.read_text().splitlines(keepends=True)


def json_line(record: dict) -> str:
    """A -j record as the tool writes it, from Result.to_dict() (paths in plain ASCII)."""
    return _json_object(record, RECORD_FORMATS) + "\n"


def trace_csv(trace) -> str:
    """The -p file of a run, from a lorvenk.Trace."""
    bands = trace.ref_db.shape[1]
    head = "frame,time_s,active" + "".join(
        f",ref_db_{b},proc_db_{b},gain_db_{b}" for b in range(bands)
    ) + "".join(f",ref_dbfs_{b},proc_dbfs_{b}" for b in range(bands))
    rows = [head]
    for i in range(trace.frame.shape[0]):
        cells = [str(int(trace.frame[i])), "%.2f" % trace.time_s[i], "1" if trace.active[i] else "0"]
        for b in range(bands):
            for table in (trace.ref_db, trace.proc_db, trace.gain_db):
                cells.append(_trace_cell(table[i, b]))
        for b in range(bands):
            for table in (trace.ref_dbfs, trace.proc_dbfs):
                cells.append(_trace_cell(table[i, b]))
        rows.append(",".join(cells))
    return "\n".join(rows) + "\n"


def _trace_cell(value: float) -> str:
    return "" if math.isnan(value) else "%.6f" % value


@pytest.fixture
def scratch(tmp_path: Path) -> Path:
    return tmp_path


def noise_pair(fs: int, seconds: float, seed: int, gain: float) -> tuple[np.ndarray, np.ndarray]:
    """Noise and the same noise scaled, filtered by a short moving sum and clipped."""
    rng = np.random.default_rng(seed)
    n = int(fs * seconds) + int(rng.integers(0, fs // 50))
    ref = rng.normal(0.0, 3000.0, n)
    proc = np.convolve(ref, [0.5, 0.3, 0.2], mode="same") * gain + rng.normal(0.0, 30.0, n)
    to_int16 = lambda x: np.clip(np.rint(x), -32768, 32767).astype(np.int16)
    return to_int16(ref), to_int16(proc)
