"""The module's answers to common mistakes and gaps: presets in bands=, type hints that
resolve, tag columns that never take a field's place, files that hold no records refused by
line, and records written as the Dask recipe writes them read back by summary."""

from __future__ import annotations

import inspect
import json
import re
import subprocess
import typing
from pathlib import Path

import numpy as np
import pytest

import lorvenk
from conftest import TOOL, json_line, noise_pair, tool_records

FS = 16000


def public_callables():
    for name in lorvenk.__all__:
        value = getattr(lorvenk, name)
        if inspect.isfunction(value):
            yield name, value
        elif inspect.isclass(value):
            yield name, value
            for member, function in vars(value).items():
                if inspect.isfunction(function):
                    yield f"{name}.{member}", function


@pytest.mark.parametrize("name, value", list(public_callables()),
                         ids=[n for n, _ in public_callables()])
def test_type_hints_resolve_on_every_public_function(name, value):
    hints = typing.get_type_hints(value)
    assert not any(isinstance(h, (str, typing.ForwardRef)) for h in hints.values()), hints


def test_type_hints_name_what_the_arguments_take():
    hints = typing.get_type_hints(lorvenk.measure)
    assert hints["return"] is lorvenk.Result
    assert hints["full_scale"] == typing.Optional[float]
    assert np.ndarray in typing.get_args(hints["reference"])
    assert str in typing.get_args(hints["bands"])


@pytest.mark.parametrize("preset", ["bark", "octave", "telephone"])
@pytest.mark.parametrize("fs", [8000, 48000])
def test_presets_in_bands_give_the_tools_record(tmp_path: Path, preset, fs):
    ref, proc = noise_pair(fs, 0.6, 7, gain=0.5)
    paths = tmp_path / "ref.raw", tmp_path / "proc.raw"
    ref.astype("<i2").tofile(paths[0])
    proc.astype("<i2").tofile(paths[1])
    [tools] = tool_records([tuple(map(str, paths))], fs, tmp_path, extra=["-b", preset])
    result = lorvenk.measure(str(paths[0]), str(paths[1]), fs, bands=preset)
    assert result.band_preset == preset
    assert json_line(result.to_dict()) == tools


def test_tag_columns_all_have_the_prefix(tmp_path: Path):
    pytest.importorskip("pandas", reason="python3-pandas is not installed")
    ref, proc = noise_pair(FS, 0.5, 3, gain=0.5)
    result = lorvenk.measure(ref, proc, FS, tags={"version": "v2", "codec": "opus"})
    frame = result.to_frame()
    assert list(frame.columns[-2:]) == ["tags.version", "tags.codec"]
    assert frame["version"].iloc[0] == lorvenk.__version__
    assert frame["tags.version"].iloc[0] == "v2"


NO_BANDS = 'no "bands" list: write one record per run, as -j and json.dumps(result.to_dict()) do'
GOOD = '{"reference": "r", "processed": "p", "bands": [%s]}'
BAND = '{"band": 0, "low_hz": 0, "high_hz": 4000, "gain_db": %s}'


@pytest.mark.parametrize("data, line, reason", [
    (b'{"a": 1}\n', 1, NO_BANDS),
    (b"\n" + b'{"tool": "lorvenk", "band": 0, "gain_db": 1.5}\n', 2, NO_BANDS),
    (b"[1]\n", 1, "not a JSON object"),
    # What the tools' summary, check and report refuse, refused alike.
    ((GOOD % (BAND % "NaN")).encode(), 1, "not JSON (NaN or Infinity)"),
    ((GOOD % (BAND % "-Infinity")).encode(), 1, "not JSON (NaN or Infinity)"),
    ((GOOD % (BAND % "1e999")).encode(), 1, "not JSON (a number out of range)"),
    ((GOOD % (BAND % '"oops"')).encode(), 1, 'band 0 of "bands" has no "gain_db"'),
    ((GOOD % (BAND % "true")).encode(), 1, 'band 0 of "bands" has no "gain_db"'),
    ((GOOD % '{"band": 0, "low_hz": 0, "high_hz": 1, "gain_db": 1, "gain_db_wide": []}').encode(),
     1, 'band 0 of "bands" has a "gain_db_wide" that is not a number'),
    ((GOOD % '{"band": -1, "low_hz": 0, "high_hz": 1, "gain_db": 1}').encode(), 1,
     'band 0 of "bands" has no band number'),
    ((GOOD % '{"band": 0, "high_hz": 1, "gain_db": 1}').encode(), 1,
     'band 0 of "bands" has no edges in "low_hz" and "high_hz"'),
    (b'{"reference": "r", "processed": "p"}\n', 1, NO_BANDS),
    (b'{"reference": "r", "processed": "p", "bands": {}}\n', 1, 'no "bands" list'),
    (b'{"processed": "p", "bands": []}\n', 1, 'no file name in "reference"'),
    (b'{"reference": "r\\u0000", "processed": "p", "bands": []}\n', 1,
     'no file name in "reference"'),
    (b'{"reference": "\\ud800", "processed": "p", "bands": []}\n', 1,
     'no file name in "reference"'),
    (b'{"reference": "r", "processed": "p", "bands": [], "tags": {"k": 1}}\n', 1,
     'tag "k" is not text'),
    (b'{"reference": "r", "processed": "p", "bands": [], "channel": 0}\n', 1,
     '"channel" is not a channel number'),
    (b'{"reference": "r", "processed": "p", "bands": [], "fs": -8000}\n', 1,
     '"fs" is not a rate'),
    (b'{"reference": "r\xe9", "processed": "p", "bands": []}\n', 1,
     "not JSON (at byte 17, not UTF-8)"),
    (b"[" * 100000 + b"]" * 100000 + b"\n", 1, "not JSON (nested too deep)"),
], ids=lambda value: value[:40].decode("latin-1") if isinstance(value, bytes) else None)
def test_a_line_the_tools_refuse_is_refused_by_its_line(tmp_path: Path, data, line, reason):
    pytest.importorskip("pandas", reason="python3-pandas is not installed")
    path = tmp_path / "rows.jsonl"
    path.write_bytes(data if data.endswith(b"\n") else data + b"\n")
    with pytest.raises(ValueError) as raised:
        lorvenk.read_records(path)
    assert str(raised.value) == f"{path}, line {line}: not a -j record ({reason})"
    # The tool refuses it too (its reason may be worded for its own messages).
    summary = subprocess.run([TOOL, "summary", str(path)], capture_output=True, text=True)
    assert summary.returncode == 1, summary.stdout
    assert summary.stderr.startswith(f"Malformed record in {path}, line {line}: "), summary.stderr


def test_a_dataframes_rows_are_refused_and_the_recipes_records_are_read(tmp_path: Path):
    pd = pytest.importorskip("pandas", reason="python3-pandas is not installed")
    results = []
    for n in range(3):
        paths = tmp_path / f"ref{n}.raw", tmp_path / f"proc{n}.raw"
        for path, signal in zip(paths, noise_pair(FS, 0.5, n, gain=0.3 + n / 10)):
            signal.astype("<i2").tofile(path)
        results.append(lorvenk.measure(str(paths[0]), str(paths[1]), FS))
    rows = tmp_path / "rows.jsonl"
    pd.concat([r.to_frame() for r in results]).to_json(rows, orient="records", lines=True)
    with pytest.raises(ValueError, match=re.escape(f"{rows}, line 1: not a -j record (no")):
        lorvenk.read_records(rows)
    # As docs/python.md's recipe writes them.
    records = tmp_path / "corpus.jsonl"
    with open(records, "w") as out:
        for r in results:
            out.write(json.dumps(r.to_dict()) + "\n")
    read = lorvenk.read_records(records)
    assert len(read) == sum(len(r.bands) for r in results)
    summary = subprocess.run([TOOL, "summary", str(records)], capture_output=True, text=True)
    assert summary.returncode == 0, summary.stdout + summary.stderr
    assert "3" in summary.stdout


def test_different_lengths_reach_the_result_as_the_tools_record(tmp_path: Path):
    ref, proc = noise_pair(FS, 1.0, 5, gain=0.5)
    paths = tmp_path / "ref.raw", tmp_path / "proc.raw"
    ref.astype("<i2").tofile(paths[0])
    proc[: proc.size // 2].astype("<i2").tofile(paths[1])
    [tools] = tool_records([tuple(map(str, paths))], FS, tmp_path)
    result = lorvenk.measure(str(paths[0]), str(paths[1]), FS)
    assert (result.reference_samples, result.processed_samples) == (ref.size, proc.size // 2)
    assert json_line(result.to_dict()) == tools
    same = lorvenk.measure(ref, proc, FS)
    assert same.reference_samples is None and "reference_samples" not in same.to_dict()
