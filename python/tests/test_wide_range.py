"""measure(..., wide_range=True): the tool's -w figures in the records' digits, from paths and
arrays, with flags, a delay, and a tail after the last whole frame that holds a wide frame;
-inf and missing figures as the records hold them."""

from __future__ import annotations

import math
from pathlib import Path

import numpy as np
import pytest

import lorvenk
from conftest import GOLDEN, json_line, tool_records

WIDE_FIELDS = ("gain_db_wide", "ref_level_dbfs_wide", "proc_level_dbfs_wide", "wide_frames",
               "wide_limited")


@pytest.fixture(scope="module")
def signals(tmp_path_factory):
    """16000 Hz noise of 32768 samples (the samples after the 102 whole frames complete the
    31st wide frame), a low-passed copy of it, and silence."""
    folder = tmp_path_factory.mktemp("wide")
    noise = (np.random.default_rng(4).standard_normal(32768) * 6000).astype(np.int16)
    smooth = np.convolve(noise.astype(np.float64), [0.25, 0.5, 0.25])[: noise.size]
    files = {"ref.raw": noise, "proc.raw": np.round(smooth).astype(np.int16),
             "silent.raw": np.zeros(noise.size, np.int16)}
    for name, samples in files.items():
        samples.astype("<i2").tofile(folder / name)
    return folder, files


CASES = [
    # (reference, processed, fs, vad, measure()'s keywords, the tool's further arguments)
    ("ref.raw", "proc.raw", 16000, None, {}, []),
    ("ref.raw", "proc.raw", 16000, None, {"delay": 37}, ["-d", "37"]),
    ("ref.raw", "silent.raw", 16000, None, {"bands": [300, 8000]}, ["-b", "300,8000"]),
    (str(GOLDEN / "signals/sp1_16k.raw"), str(GOLDEN / "signals/sp1_16k_lp3400.raw"), 16000,
     str(GOLDEN / "signals/sp1_16k.vad"), {"threads": 2}, []),
]


@pytest.mark.parametrize("reference, processed, fs, vad, keywords, extra", CASES)
def test_records_are_the_tools(signals, reference, processed, fs, vad, keywords, extra):
    folder, arrays = signals
    pair = (str(folder / reference), str(folder / processed), vad)
    [tool_line] = tool_records([pair], fs, folder, ["-w", *extra])
    result = lorvenk.measure(pair[0], pair[1], fs, vad=vad, wide_range=True, **keywords)
    assert result.wide_range
    assert json_line(result.to_dict()) == tool_line
    # The same figures from arrays, int16 and float32 alike.
    if reference in arrays:
        for kind in (np.int16, np.float32):
            from_arrays = lorvenk.measure(arrays[reference].astype(kind),
                                          arrays[processed].astype(kind), fs, wide_range=True,
                                          **keywords)
            assert from_arrays.bands == result.bands


def test_silent_and_missing_figures_and_the_run_without_it(signals):
    folder, arrays = signals
    silent = lorvenk.measure(arrays["ref.raw"], arrays["silent.raw"], 16000, wide_range=True)
    for band in silent.bands:
        assert band.gain_db_wide == band.proc_level_dbfs_wide == -math.inf
        assert math.isfinite(band.ref_level_dbfs_wide) and band.wide_frames == 25
    assert silent.to_dict()["bands"][0]["gain_db_wide"] == "-inf"
    unmeasured = lorvenk.measure(arrays["silent.raw"], arrays["ref.raw"], 16000, wide_range=True)
    assert [b.gain_db_wide for b in unmeasured.bands] == [None, None]
    assert all(b.ref_level_dbfs_wide == -math.inf for b in unmeasured.bands)
    plain = lorvenk.measure(arrays["ref.raw"], arrays["proc.raw"], 16000)
    assert not plain.wide_range
    assert all(getattr(b, f) is None for b in plain.bands for f in WIDE_FIELDS)
    assert not set(WIDE_FIELDS) & set(plain.to_dict()["bands"][0])
    assert plain.wide_resolution_hz is None and "wide_resolution_hz" not in plain.to_dict()
    with pytest.raises(lorvenk.ArgumentError, match="wide_range must be True or False"):
        lorvenk.measure(arrays["ref.raw"], arrays["proc.raw"], 16000, wide_range=1)


@pytest.mark.parametrize("resolution, length", [(None, 8192), (2, 8192), (12, 2048), (500.0, 256)])
def test_resolution_sets_the_bins_as_the_tools_option_does(signals, resolution, length):
    folder, arrays = signals
    extra = ["-w"] if resolution is None else ["--resolution", str(resolution)]
    [tool_line] = tool_records([(folder / "ref.raw", folder / "proc.raw")], 16000, folder, extra)
    result = lorvenk.measure(str(folder / "ref.raw"), str(folder / "proc.raw"), 16000,
                             resolution=resolution, wide_range=resolution is None)
    assert result.wide_range and result.wide_resolution_hz == 16000 / length
    assert all(isinstance(b.wide_limited, bool) for b in result.bands)
    assert json_line(result.to_dict()) == tool_line


@pytest.mark.parametrize("resolution", [0, -1.0, float("nan"), True, "2"])
def test_a_resolution_that_is_no_positive_number_is_refused(signals, resolution):
    _, arrays = signals
    with pytest.raises(lorvenk.ArgumentError, match="^Incorrect wide-range resolution specified.$"):
        lorvenk.measure(arrays["ref.raw"], arrays["proc.raw"], 16000, resolution=resolution)


def test_a_resolution_too_fine_for_the_frames_is_the_tools_fault(signals):
    _, arrays = signals
    with pytest.raises(lorvenk.ArgumentError, match="Incorrect wide-range resolution specified"):
        lorvenk.measure(arrays["ref.raw"], arrays["proc.raw"], 16000, resolution=0.1)


def test_read_records_gives_the_numbers(signals):
    pytest.importorskip("pandas", reason="python3-pandas is not installed")
    folder, _ = signals
    lines = tool_records([(folder / "ref.raw", folder / "silent.raw")], 16000, folder, ["-w"])
    (folder / "w.jsonl").write_text("".join(lines))
    frame = lorvenk.read_records(folder / "w.jsonl")
    assert frame["gain_db_wide"].dtype == np.float64
    assert (frame["gain_db_wide"] == -math.inf).all()
    assert (frame["wide_frames"] == 25).all()
