"""Float arrays on another scale: full_scale=1.0 measures samples within +-1 as their 16-bit
equivalents, bit for bit; without it, a ScaleWarning names the signals within +-1 and, where
the two differ, the other's scale."""

from __future__ import annotations

import math
import warnings

import numpy as np
import pytest

import lorvenk
from conftest import noise_pair

FS = 16000


@pytest.fixture(scope="module")
def pair():
    ref, proc = noise_pair(FS, 2.5, 38, gain=0.3)
    # A band that the floor swamps at the +-1 scale: processed quiet above 4 kHz.
    return ref, proc


def unit(x: np.ndarray, dtype=np.float32) -> np.ndarray:
    return (x.astype(np.float64) / 32768.0).astype(dtype)


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
@pytest.mark.parametrize("mix", ["both", "reference only", "processed only"])
def test_unit_floats_with_full_scale_1_give_the_int16_figures(pair, dtype, mix):
    ref, proc = pair
    as_int16 = lorvenk.measure(ref, proc, FS, wide_range=True, bands="telephone")
    r = ref if mix == "processed only" else unit(ref, dtype)
    p = proc if mix == "reference only" else unit(proc, dtype)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        scaled = lorvenk.measure(r, p, FS, wide_range=True, bands="telephone", full_scale=1.0)
    assert scaled == as_int16
    assert scaled.bands and all(math.isfinite(b.gain_db) for b in scaled.bands)


def test_other_powers_of_two_and_the_trace_and_delay(pair):
    ref, proc = pair
    # int32-scaled floats: x * 65536 on a full scale of 2^31.
    wide = lambda x: x.astype(np.float64) * 65536.0
    assert lorvenk.measure(wide(ref), wide(proc), FS, full_scale=2.0**31) == \
        lorvenk.measure(ref, proc, FS)
    assert lorvenk.measure(ref, proc, FS, full_scale=32768.0) == lorvenk.measure(ref, proc, FS)
    mine = lorvenk.trace(unit(ref), unit(proc), FS, full_scale=1.0)
    theirs = lorvenk.trace(ref, proc, FS)
    for name in ("active", "ref_db", "proc_db", "gain_db", "ref_dbfs", "proc_dbfs"):
        assert np.array_equal(getattr(mine, name), getattr(theirs, name), equal_nan=True), name
    late = np.concatenate([np.zeros(37, np.int16), ref])[: ref.size]
    assert lorvenk.estimate_delay(unit(ref), unit(late), FS, full_scale=1.0) == \
        lorvenk.estimate_delay(ref, late, FS)


def test_the_arrays_given_are_not_changed(pair):
    ref, proc = pair
    r, p = unit(ref), unit(proc)
    before = r.copy(), p.copy()
    lorvenk.measure(r, p, FS, full_scale=1.0)
    assert np.array_equal(r, before[0]) and np.array_equal(p, before[1])


def test_the_floor_swamps_unit_floats_measured_without_full_scale(pair):
    """What the warning is about: the same signals read differently at the +-1 scale."""
    ref, proc = pair
    with pytest.warns(lorvenk.ScaleWarning):
        swamped = lorvenk.measure(unit(ref), unit(proc), FS, bands="telephone")
    right = lorvenk.measure(ref, proc, FS, bands="telephone")
    assert [round(b.gain_db, 3) for b in swamped.bands] != [round(b.gain_db, 3) for b in right.bands]


@pytest.mark.parametrize("ref_kind, proc_kind, words", [
    ("unit", "unit", ["reference and processed are float arrays within +-1 (peaks "]),
    ("int16", "unit", ["mixed scales: processed is a float array within +-1 (peak ",
                       "reference is an int16 array, on the 16-bit scale"]),
    ("unit", "int16", ["mixed scales: reference is a float array within +-1 (peak ",
                       "processed is an int16 array, on the 16-bit scale"]),
    ("unit", "file", ["mixed scales: reference is a float array within +-1",
                      "processed is a file, read on the 16-bit scale"]),
    ("float", "unit", ["mixed scales: processed is a float array within +-1",
                       "reference is a float array on the 16-bit scale"]),
], ids=["both", "int16 reference", "int16 processed", "file processed", "float reference"])
def test_unit_floats_without_full_scale_warn_and_name_the_scales(pair, tmp_path, ref_kind,
                                                                 proc_kind, words):
    ref, proc = pair
    proc.astype("<i2").tofile(tmp_path / "proc.raw")
    made = {"unit": lambda x: unit(x), "int16": lambda x: x,
            "float": lambda x: x.astype(np.float32), "file": lambda x: str(tmp_path / "proc.raw")}
    with pytest.warns(lorvenk.ScaleWarning) as caught:
        lorvenk.measure(made[ref_kind](ref), made[proc_kind](proc), FS)
    [warning] = caught
    text = str(warning.message)
    for word in words:
        assert word in text
    assert "give full_scale=1.0" in text
    assert warning.filename == __file__  # told at the caller's line


@pytest.mark.parametrize("ref, proc, options", [
    ("int16", "int16", {}),
    ("float", "float", {}),
    ("unit", "unit", {"full_scale": 1.0}),
    ("zeros", "zeros", {}),
], ids=["int16", "16-bit floats", "full_scale given", "silent floats"])
def test_no_warning_where_the_scale_is_plain(pair, ref, proc, options):
    r, p = pair
    made = {"unit": unit, "int16": lambda x: x, "float": lambda x: x.astype(np.float32),
            "zeros": lambda x: np.zeros(x.size, np.float32)}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        lorvenk.measure(made[ref](r), made[proc](p), FS, **options)


@pytest.mark.parametrize("full_scale, message", [
    (3.0, "full_scale must be a power of two, such as 1.0 (float samples within +-1) or "
          "32768.0 (the 16-bit scale), so that scaling changes no bit; not 3.0"),
    (0.0, "full_scale must be a power of two, such as 1.0 (float samples within +-1) or "
          "32768.0 (the 16-bit scale), so that scaling changes no bit; not 0.0"),
    (-1.0, "full_scale must be a power of two, such as 1.0 (float samples within +-1) or "
           "32768.0 (the 16-bit scale), so that scaling changes no bit; not -1.0"),
    (math.inf, "full_scale must be a power of two, such as 1.0 (float samples within +-1) or "
               "32768.0 (the 16-bit scale), so that scaling changes no bit; not inf"),
    ("1.0", "full_scale must be a number, such as 1.0 for float samples within +-1, not str"),
    (True, "full_scale must be a number, such as 1.0 for float samples within +-1, not bool"),
])
def test_a_full_scale_that_is_no_power_of_two_is_refused(pair, full_scale, message):
    ref, proc = pair
    with pytest.raises(lorvenk.ArgumentError) as raised:
        lorvenk.measure(unit(ref), unit(proc), FS, full_scale=full_scale)
    assert str(raised.value) == message


def test_samples_that_overflow_once_scaled_are_refused():
    big = np.full(640, 3e38, np.float32)
    with pytest.raises(lorvenk.ArgumentError) as raised:
        lorvenk.measure(big, big, FS, full_scale=1.0)
    assert str(raised.value) == (f"reference holds {big[0]} at sample 0: samples must be finite "
                                 "once scaled to the 16-bit scale")


def test_measure_many_passes_full_scale_on(pair):
    ref, proc = pair
    [result] = lorvenk.measure_many([(unit(ref), unit(proc))], FS, full_scale=1.0)
    assert result == lorvenk.measure(ref, proc, FS)
