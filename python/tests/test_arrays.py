"""Arrays are read as they are: never changed, views at any offset, float32 samples as int16
samples of the same values, float64 samples rounded once to float32, flags of any integer type,
signals of unequal length; and the interpreter lock is free while the frames are measured."""

from __future__ import annotations

import faulthandler
import os
import threading
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np
import pytest

import lorvenk
from conftest import golden_cases, noise_pair

FS = 16000
FRAME = FS // 50


@pytest.fixture(scope="module")
def pair():
    return noise_pair(FS, 1.5, 21, gain=0.7)


def test_arrays_are_not_modified(pair):
    ref, proc = pair
    flags = (np.arange(ref.size // FRAME) % 3).astype(np.int32)
    kept = [a.copy() for a in (ref, proc, flags)]
    for a in (ref, proc, flags):
        a.setflags(write=False)  # read-only arrays are measured as they are
    try:
        lorvenk.measure(ref, proc, FS, vad=flags)
        lorvenk.trace(ref, proc, FS, vad=flags)
    finally:
        for a in (ref, proc, flags):
            a.setflags(write=True)
    for before, after in zip(kept, (ref, proc, flags)):
        assert np.array_equal(before, after) and before.dtype == after.dtype


def test_views_at_any_offset_measure_like_their_copies(pair):
    ref, proc = pair
    expected = lorvenk.measure(ref.copy(), proc.copy(), FS)
    big = np.concatenate([np.full(777, 12345, np.int16), ref, np.full(555, -3210, np.int16)])
    assert lorvenk.measure(big[777:777 + ref.size], proc, FS) == expected
    # One byte in: a view that is not aligned to its items.
    raw = b"\x7f" + proc.tobytes() + b"\x01"
    odd = np.frombuffer(raw, dtype=np.int16, count=proc.size, offset=1)
    assert not odd.flags.aligned
    assert lorvenk.measure(ref, odd, FS) == expected


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_float_samples_measure_as_int16_samples_of_the_same_values(pair, dtype):
    ref, proc = pair
    expected = lorvenk.measure(ref, proc, FS)
    ref_f, proc_f = ref.astype(dtype), proc.astype(dtype)
    kept = proc_f.copy()
    assert lorvenk.measure(ref_f, proc_f, FS) == expected
    assert lorvenk.measure(ref, proc_f, FS) == expected
    assert np.array_equal(kept, proc_f)
    # Unaligned, as a view one byte into a buffer is.
    odd = np.frombuffer(b"\x00" + ref_f.tobytes(), dtype=dtype, count=ref.size, offset=1)
    assert not odd.flags.aligned
    assert lorvenk.measure(odd, proc, FS) == expected
    traced, expected_trace = lorvenk.trace(ref_f, proc_f, FS), lorvenk.trace(ref, proc, FS)
    for field in ("active", "ref_db", "proc_db", "gain_db", "ref_dbfs", "proc_dbfs"):
        np.testing.assert_array_equal(getattr(traced, field), getattr(expected_trace, field))


def test_float64_samples_are_rounded_once_to_float32(pair):
    """Values between floats: each rounds to its nearest float32, as astype rounds it; the
    figures are those of that float32 array, not of the int16 one."""
    ref, proc = pair
    fine = ref.astype(np.float64) * (1 + 2.0**-30) + 0.3
    rounded = lorvenk.measure(fine, proc.astype(np.float64), FS)
    assert rounded == lorvenk.measure(fine.astype(np.float32), proc, FS)
    assert rounded != lorvenk.measure(ref, proc, FS)


def test_signals_of_unequal_length_stop_at_the_shorter(pair):
    ref, proc = pair
    frames = min(ref.size, proc.size) // FRAME - 2
    cut = frames * FRAME + FRAME // 2  # and a partial frame that must be left out
    result = lorvenk.measure(ref, proc[:cut], FS)
    assert result.frames_read == frames
    assert result.bands == lorvenk.measure(ref[: frames * FRAME], proc[: frames * FRAME], FS).bands


def test_flags_of_any_integer_type_count_non_zero_as_active(pair):
    ref, proc = pair
    pattern = np.arange(ref.size // FRAME) % 4 == 0
    expected = lorvenk.measure(ref, proc, FS, vad=pattern.astype(np.int16))
    assert expected.frames_analysed == int(pattern.sum())
    # 65536 and 256 are non-zero, though their low 16 or 8 bits are 0.
    for flags in (pattern, pattern.astype(np.uint8) * 7, pattern.astype(np.int32) * 65536,
                  pattern.astype(np.int64) * -(2**40), pattern.astype(np.uint16) * 256):
        assert lorvenk.measure(ref, proc, FS, vad=flags) == expected


def test_empty_arrays_measure_no_frame():
    empty = np.zeros(0, np.int16)
    result = lorvenk.measure(empty, empty, 8000, vad=np.zeros(0, np.int16))
    assert (result.bands, result.frames_read, result.frames_analysed) == ([], 0, 0)
    assert result.selection == "active"
    assert lorvenk.trace(empty, empty, 8000).ref_db.shape == (0, 1)


def test_the_lock_is_released_while_measuring(tmp_path: Path, pair):
    """The reference is a pipe that this thread fills only after measure() has begun in
    another: with the lock held there, neither could go on."""
    ref, proc = pair
    fifo = tmp_path / "reference.fifo"
    os.mkfifo(fifo)
    got = {}
    worker = threading.Thread(target=lambda: got.update(result=lorvenk.measure(str(fifo), proc, FS)))
    faulthandler.dump_traceback_later(60, exit=True)  # a held lock ends the run, not hangs it
    try:
        worker.start()
        with open(fifo, "wb") as pipe:
            pipe.write(ref.astype("<i2").tobytes())
        worker.join()
    finally:
        faulthandler.cancel_dump_traceback_later()
    expected = lorvenk.measure(ref, proc, FS)
    assert (got["result"].bands, got["result"].frames_read) == (expected.bands, expected.frames_read)


def test_threads_measuring_at_once_get_the_serial_figures():
    cases = [c for c in golden_cases() if c.name != "sp2_16k_gain-6_short3"]
    jobs = [(c.samples(c.reference), c.samples(c.processed), c.fs,
             None if c.vad is None else c.samples(c.vad)) for c in cases] * 4
    serial = [lorvenk.measure(*job) for job in jobs]
    with ThreadPoolExecutor(max_workers=8) as pool:
        parallel = list(pool.map(lambda job: lorvenk.measure(*job), jobs))
    assert parallel == serial
