"""measure_many(): the figures of measure() on each pair and of the tool, in the order of the
pairs, for any count of workers; paths and arrays in any mix; failures raised or returned with
their pair; pairs measured at once."""

from __future__ import annotations

import faulthandler
import os
import threading
from pathlib import Path

import numpy as np
import pytest

import lorvenk
from conftest import json_line, noise_pair, run_tool, tool_records

FS = 16000


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    """Twelve pairs as files, and the same pairs as paths, arrays (int16, float32, float64)
    and both, a third of them with flags (as a file or an array)."""
    folder = tmp_path_factory.mktemp("corpus")
    files, mixed = [], []
    for seed in range(12):
        ref, proc = noise_pair(FS, 0.3 + seed / 10, seed, gain=0.3 + seed / 8)
        flags = (np.arange(ref.size // 320 + 2) % (seed % 3 + 2) != 0).astype(np.int16)
        names = [folder / f"{kind}{seed}.{end}" for kind, end in
                 [("ref", "raw"), ("proc", "raw"), ("flags", "vad")]]
        for values, name in zip((ref, proc, flags), names):
            values.astype("<i2").tofile(name)
        with_flags = seed % 3 == 0
        files.append(tuple(str(n) for n in names[: 3 if with_flags else 2]))
        form = seed % 4
        signals = [(str(names[0]), names[1]), (ref, proc), (names[0], proc.astype(np.float64)),
                   (ref.astype(np.float32), str(names[1]))][form]
        extra = (names[2] if seed % 2 else flags,) if with_flags else ()
        mixed.append(signals + extra)
    return folder, files, mixed


def one_by_one(pairs, **options):
    return [lorvenk.measure(p[0], p[1], FS, vad=p[2] if len(p) == 3 else None, **options)
            for p in pairs]


@pytest.mark.parametrize("workers", [1, 8])
@pytest.mark.parametrize("options", [{}, {"bands": [300, 3400, 7000], "delay": 40, "threads": 2}])
def test_the_figures_of_measure_in_order(corpus, workers, options):
    _, files, mixed = corpus
    expected = one_by_one(files, **options)
    assert lorvenk.measure_many(iter(files), FS, workers=workers, **options) == expected
    many = lorvenk.measure_many(mixed, FS, workers=workers, **options)
    assert [(r.bands, r.frames_read, r.frames_analysed, r.delay_samples) for r in many] == [
        (r.bands, r.frames_read, r.frames_analysed, r.delay_samples) for r in expected]
    assert many == one_by_one(mixed, **options)


def test_the_figures_of_the_tool(corpus):
    folder, files, _ = corpus
    lines = [json_line(r.to_dict()) for r in lorvenk.measure_many(files, FS)]
    assert lines == tool_records(files, FS, folder)


@pytest.mark.parametrize("options, words", [({}, []),
                                            ({"bands": [300, 3400, 7000], "delay": 40},
                                             ["-b", "300,3400,7000", "-d", "40"])])
def test_the_records_of_the_tools_list_of_pairs(corpus, tmp_path, options, words):
    _, files, _ = corpus
    (tmp_path / "pairs.tsv").write_text("".join("\t".join(p) + "\n" for p in files))
    done = run_tool("--pairs", "pairs.tsv", "-t", "r.txt", "-r", str(FS), "-j", "r.jsonl", *words,
                    cwd=tmp_path)
    assert done.returncode == 0, done.stderr.decode()
    lines = [json_line(r.to_dict()) for r in lorvenk.measure_many(files, FS, **options)]
    assert lines == (tmp_path / "r.jsonl").read_text().splitlines(keepends=True)


@pytest.mark.parametrize("workers", [1, 3])
def test_failures_raised_or_returned_with_their_pair(corpus, workers):
    _, files, mixed = corpus
    missing = str(corpus[0] / "missing.raw")
    nan = np.full(3200, np.nan)
    pairs = [files[0], (missing, files[1][1]), mixed[1], (nan, mixed[2][1]), ("lone.raw",),
             mixed[3], "pair.raw"]
    with pytest.raises(lorvenk.FileError) as raised:
        lorvenk.measure_many(pairs, FS, workers=workers)
    error = raised.value
    assert str(error) == (f"Error opening reference input file: {missing} !!\n"
                          "Reason: No such file or directory")
    assert (error.pair_index, error.pair) == (1, pairs[1])
    assert error.__notes__ == [f"lorvenk.measure_many: pair 1 ({missing!r}, {files[1][1]!r})"]

    returned = lorvenk.measure_many(pairs, FS, workers=workers, errors="return")
    failed = {i: (type(r), str(r), r.pair_index) for i, r in enumerate(returned)
              if isinstance(r, Exception)}
    assert failed == {
        1: (lorvenk.FileError, str(error), 1),
        3: (lorvenk.ArgumentError, "reference holds nan at sample 0: samples must be finite", 3),
        4: (lorvenk.ArgumentError, "pair 4 must be (reference, processed) or (reference, "
                                   "processed, vad), not a tuple of 1", 4),
        6: (lorvenk.ArgumentError, "pair 6 must be (reference, processed) or (reference, "
                                   "processed, vad), not str", 6),
    }
    assert returned[3].__notes__ == [
        "lorvenk.measure_many: pair 3 (an array of 3200 float64 items, an array of "
        f"{mixed[2][1].size} float64 items)"]
    assert [returned[i] for i in (0, 2, 5)] == one_by_one([pairs[i] for i in (0, 2, 5)])


def test_a_failure_raised_stops_the_measurements_under_way(corpus):
    """Endless pairs after one that fails: raising it ends them, or the call would not end."""
    endless = ("/dev/zero", "/dev/zero")
    faulthandler.dump_traceback_later(60, exit=True)
    try:
        with pytest.raises(lorvenk.FileError) as raised:
            lorvenk.measure_many([("missing.raw", endless[1]), endless, endless], FS, workers=3)
    finally:
        faulthandler.cancel_dump_traceback_later()
    assert raised.value.pair_index == 0
    assert threading.active_count() == 1


def test_arguments_refused_before_any_pair_is_read(corpus):
    _, files, _ = corpus
    taken = []

    def pairs():
        taken.append(1)
        yield files[0]

    for options, error, message in [
        ({"errors": "ignore"}, lorvenk.ArgumentError, 'errors must be "raise" or "return", not'),
        ({"workers": 0}, lorvenk.ArgumentError, "workers must be None or a whole number from 1"),
        ({"workers": 2.0}, lorvenk.ArgumentError, "workers must be None or a whole number"),
        ({"vad": files[0][0]}, lorvenk.ArgumentError, "vad is given with each pair"),
        ({"wide": True}, TypeError, "got an unexpected keyword argument 'wide'"),
    ]:
        with pytest.raises(error, match=message):
            lorvenk.measure_many(pairs(), FS, **options)
    assert taken == []
    assert lorvenk.measure_many([], FS) == []


def test_pairs_are_measured_at_once(tmp_path: Path, corpus):
    """The first pair's reference is a pipe that is filled only once the second pair's has
    been read whole: one pair at a time, neither could go on."""
    _, files, _ = corpus
    first, second = tmp_path / "first.fifo", tmp_path / "second.fifo"
    for fifo in (first, second):
        os.mkfifo(fifo)
    samples = Path(files[0][0]).read_bytes()

    def feed():
        for fifo in (second, first):
            with open(fifo, "wb") as pipe:
                pipe.write(samples)

    feeder = threading.Thread(target=feed, daemon=True)
    faulthandler.dump_traceback_later(60, exit=True)  # one at a time ends the run, not hangs it
    try:
        feeder.start()
        got = lorvenk.measure_many([(str(first), files[0][1]), (str(second), files[0][1])], FS,
                                   workers=2)
    finally:
        faulthandler.cancel_dump_traceback_later()
    feeder.join()
    expected = lorvenk.measure(files[0][0], files[0][1], FS)
    assert [(r.bands, r.frames_read) for r in got] == [(expected.bands, expected.frames_read)] * 2
