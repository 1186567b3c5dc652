"""threads= as --threads: every count gives the same figures and trace, bit for bit, from
arrays and from files; a count outside 0 to 64 is refused with the tool's message."""

from __future__ import annotations

import numpy as np
import pytest

import lorvenk
from conftest import noise_pair

FS = 8000
FRAME = FS // 50


@pytest.fixture(scope="module")
def long_pair():
    # Past the 10 s after which a measurement starts its threads.
    return noise_pair(FS, 31.0, 7, gain=0.6)


def test_every_thread_count_gives_the_figures_of_one_thread(long_pair, tmp_path):
    ref, proc = long_pair
    flags = (np.arange(ref.size // FRAME) % 7 != 3).astype(np.int16)
    ref_path, proc_path = tmp_path / "ref.raw", tmp_path / "proc.raw"
    ref.tofile(ref_path)
    proc.tofile(proc_path)
    one = lorvenk.measure(ref, proc, FS, vad=flags)
    one_trace = lorvenk.trace(ref, proc, FS, vad=flags)
    assert one.frames_read == ref.size // FRAME > 500
    from_files = lorvenk.measure(ref_path, proc_path, FS, vad=flags).to_dict()
    for threads in (1, 2, 3, 8, 0):
        assert lorvenk.measure(ref, proc, FS, vad=flags, threads=threads) == one, threads
        assert lorvenk.measure(ref_path, proc_path, FS, vad=flags,
                               threads=threads).to_dict() == from_files, threads
        got = lorvenk.trace(ref, proc, FS, vad=flags, threads=threads)
        for column in ("active", "ref_db", "proc_db", "gain_db", "ref_dbfs", "proc_dbfs"):
            want = getattr(one_trace, column)
            have = getattr(got, column)
            assert have.tobytes() == want.tobytes(), (threads, column)


@pytest.mark.parametrize("threads", [-1, 65, 2.0, True, "2", 10**30])
def test_a_thread_count_outside_the_range_is_refused(long_pair, threads):
    ref, proc = long_pair
    with pytest.raises(lorvenk.ArgumentError, match="^Incorrect number of threads specified.$"):
        lorvenk.measure(ref, proc, FS, threads=threads)
    with pytest.raises(lorvenk.ArgumentError, match="^Incorrect number of threads specified.$"):
        lorvenk.trace(ref, proc, FS, threads=threads)
