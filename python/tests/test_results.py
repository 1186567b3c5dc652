"""What a run gives beyond its figures: DataFrames of results and of the tool's -j records,
results and their failures that cross process boundaries, and a package namespace that holds
its API alone."""

from __future__ import annotations

import json
import pickle
import re
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import lorvenk
from conftest import golden_cases, json_line, record_cell, run_tool, tool_records

MEASURED = [c for c in golden_cases() if c.name != "sp2_16k_gain-6_short3"]


@pytest.fixture(scope="module")
def runs(tmp_path_factory):
    """Every golden run, by the tool into one -j file and by measure()."""
    folder = tmp_path_factory.mktemp("runs")
    lines, results = [], []
    for case in MEASURED:
        pair = tuple(str(case.path(p)) for p in (case.reference, case.processed, case.vad) if p)
        lines += tool_records([pair], case.fs, folder)
        vad = pair[2] if len(pair) == 3 else None
        results.append(lorvenk.measure(pair[0], pair[1], case.fs, vad=vad))
    records = folder / "all.jsonl"
    records.write_text("".join(lines))
    return records, results


def test_frames_hold_the_tools_records(runs):
    pandas = pytest.importorskip("pandas", reason="python3-pandas is not installed")
    records, results = runs
    read = lorvenk.read_records(records)
    frames = [r.to_frame() for r in results]
    assert [len(f) for f in frames] == [len(r.bands) for r in results]
    made = pandas.concat(frames, ignore_index=True)
    keys = [k for k in results[0].to_dict() if k != "bands"]
    columns = keys + list(lorvenk.Band.__dataclass_fields__)
    assert list(made.columns) == list(read.columns) == columns
    assert len(read) == len(made) == sum(len(r.bands) for r in results)
    for column in read.columns:
        assert [record_cell(column, v) for v in read[column]] == [
            record_cell(column, v) for v in made[column]], column
    # The single-precision figures are the very values of the results.
    for column in ("fs", "low_hz", "high_hz", "ratio"):
        assert np.array_equal(read[column].to_numpy(), made[column].to_numpy()), column
    assert read["ratio"].dtype == np.float64 and read["band"].dtype == np.int64


def test_records_of_several_files_with_tags(runs, tmp_path: Path):
    pytest.importorskip("pandas", reason="python3-pandas is not installed")
    records, results = runs
    lines = records.read_text().splitlines()
    tagged = json.loads(lines[1])
    tagged["tags"] = {"codec": "opus", "band": "wide"}  # a tag with a field's name
    other = json.loads(lines[2])
    other["tags"] = {"bitrate": "12k", "codec": "amr"}
    first, second = tmp_path / "first.jsonl", tmp_path / "second.jsonl"
    first.write_text(lines[0] + "\n" + json.dumps(tagged) + "\n\n")
    second.write_text(json.dumps(other) + "\n")
    read = lorvenk.read_records([first, str(second)])
    bands = [len(r.bands) for r in results[:3]]
    assert list(read.columns[-3:]) == ["tags.codec", "tags.band", "tags.bitrate"]
    expected_tags = [[None, None, None]] * bands[0] + [["opus", "wide", None]] * bands[1] + [
        ["amr", None, "12k"]] * bands[2]
    assert read[["tags.codec", "tags.band", "tags.bitrate"]].where(read.notna(), None).values.tolist() == (
        expected_tags)
    assert read["band"].tolist() == [b.band for r in results[:3] for b in r.bands]
    untagged = lorvenk.read_records(first)
    assert len(untagged) == sum(bands[:2])

    broken = tmp_path / "broken.jsonl"
    for text, line, reason in [
            (lines[0] + "\n" + lines[1][:40] + "\n", 2, "not JSON (at byte 41)"),
            ("[1, 2]\n", 1, "not a JSON object"),
            ('{"reference": "r", "processed": "p", "bands": [1]}\n', 1,
             'band 0 of "bands" is not an object'),
            ('{"reference": "r", "processed": "p", "bands": [], "tags": "a=b"}\n', 1,
             '"tags" is not an object')]:
        broken.write_text(text)
        message = f"^{re.escape(str(broken))}, line {line}: not a -j record \\({re.escape(reason)}\\)$"
        with pytest.raises(ValueError, match=message):
            lorvenk.read_records(broken)


def test_tags_reach_the_record_as_the_tools_do(tmp_path: Path):
    case = next(c for c in MEASURED if c.vad is None)
    ref, proc = str(case.path(case.reference)), str(case.path(case.processed))
    tags = {"codec": "opus", "note": 'a;b\\c, "q"', "empty": "", "band": "wide"}
    records = tmp_path / "tagged.jsonl"
    done = run_tool("-i", ref, "-o", proc, "-t", str(tmp_path / "r.txt"), "-r", str(case.fs),
                    "-j", str(records), *(f"--tag={k}={v}" for k, v in tags.items()), cwd=tmp_path)
    assert done.returncode == 0, done.stderr.decode()
    result = lorvenk.measure(ref, proc, case.fs, tags=tags)
    assert result.tags == tags and list(result.tags) == list(tags)
    assert json_line(result.to_dict()) == records.read_text()
    many = lorvenk.measure_many([(ref, proc), (ref, proc)], case.fs, tags=tags, workers=2)
    assert [json_line(r.to_dict()) for r in many] == [records.read_text()] * 2

    for bad in [{"co dec": "x"}, {"": "x"}, {"k\u00f6": "x"}, {"k": "two\nlines"},
                {"k": "nul\0"}, {"k": 1}, {1: "x"}, ["k=v"], "k=v"]:
        with pytest.raises(lorvenk.ArgumentError, match="tag"):
            lorvenk.measure(ref, proc, case.fs, tags=bad)
    with pytest.raises(lorvenk.ArgumentError, match="tag"):
        lorvenk.measure_many(iter(()), case.fs, tags={"k": "a\nb"})

    # The tags as columns of the records read back and of the Result's frame alike.
    pytest.importorskip("pandas", reason="python3-pandas is not installed")
    read = lorvenk.read_records(records)
    columns = ["tags.codec", "tags.note", "tags.empty", "tags.band"]
    assert list(read.columns[-4:]) == columns
    assert read[columns].values.tolist() == [
        list(tags.values())] * len(result.bands)
    assert list(result.to_frame().columns) == list(read.columns)


def test_without_pandas_the_frames_say_what_to_install(runs):
    records, _ = runs
    child = f"""
import sys
sys.modules["pandas"] = None  # as if it were not installed
import numpy, lorvenk
result = lorvenk.measure(numpy.zeros(640, numpy.int16), numpy.zeros(640, numpy.int16), 16000)
for call in (result.to_frame, lambda: lorvenk.read_records({str(records)!r})):
    try:
        call()
    except ImportError as error:
        print(error)
"""
    done = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True)
    message = ("Result.to_frame() and lorvenk.read_records() need pandas, which this Python "
               "cannot import: install python3-pandas (apt-get install python3-pandas)\n")
    assert (done.stdout, done.stderr) == (message * 2, "")


def test_results_traces_and_failures_pickle(runs):
    _, results = runs
    for result in results:
        back = pickle.loads(pickle.dumps(result))
        assert back == result and type(back) is lorvenk.Result
        assert all(type(band) is lorvenk.Band for band in back.bands)
    case = MEASURED[1]
    traced = lorvenk.trace(str(case.path(case.reference)), str(case.path(case.processed)),
                           case.fs, delay=3)
    back = pickle.loads(pickle.dumps(traced))
    for field in traced.__dataclass_fields__:
        np.testing.assert_array_equal(getattr(back, field), getattr(traced, field))
    pair = ("missing.raw", "other.raw")
    [failed] = lorvenk.measure_many([pair], 16000, errors="return")
    back = pickle.loads(pickle.dumps(failed))
    assert (type(back), str(back), back.pair_index, back.pair, back.__notes__) == (
        lorvenk.FileError, str(failed), 0, pair, failed.__notes__)


def test_the_namespace_holds_the_api_alone():
    api = ["ArgumentError", "Band", "DelayEstimate", "DelayNotFound", "Error", "FileError",
           "Result", "ScaleWarning", "Trace", "estimate_delay", "measure", "measure_many",
           "read_records", "trace", "__version__"]
    assert sorted(lorvenk.__all__) == sorted(api)
    module_dunders = {"__all__", "__annotations__", "__builtins__", "__cached__", "__dir__",
                      "__doc__", "__file__", "__loader__", "__name__", "__package__", "__path__",
                      "__spec__"}
    assert set(dir(lorvenk)) == set(api) | module_dunders
    # Not hidden only: the package holds no public name beyond the API (helpers and the
    # modules they use have private names), and each is the package's own.
    assert {n for n in vars(lorvenk) if not n.startswith("_")} == set(api) - {"__version__"}
    for name in api[:-1]:
        assert getattr(lorvenk, name).__module__ == "lorvenk", name
    star: dict = {}
    exec("from lorvenk import *", star)
    assert set(star) - {"__builtins__"} == set(api)


def test_result_and_band_hold_the_record_fields_by_name():
    """Result and Band are built by name from the record fields: every band field is a Band
    attribute, in the table's order, and every run field that is not a constant a Result
    attribute; a field added to the table without its attribute fails here."""
    from dataclasses import fields

    from lorvenk import _lorvenk

    band_fields = [name for name, _, _ in _lorvenk.band_record_fields]
    assert [f.name for f in fields(lorvenk.Band)] == band_fields
    result_fields = {f.name for f in fields(lorvenk.Result)}
    run_fields = [name for name, constant, _ in _lorvenk.run_record_fields if constant is None]
    assert [name for name in run_fields if name not in result_fields] == []
