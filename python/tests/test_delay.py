"""delay= takes out a delay as -d does: the tool's -j record and -p file of the same -d, from
paths and from arrays; a given delay measures as the signals trimmed by hand; and
estimate_delay() finds a pure delay exactly, either way."""

from __future__ import annotations

import pickle
import wave
from pathlib import Path

import numpy as np
import pytest

import lorvenk
from conftest import band_line, json_line, noise_pair, run_tool, trace_csv


def speech_like(fs: int, seconds: float, seed: int) -> np.ndarray:
    """Syllables of noise through a resonator tuned afresh for each, with pauses between."""
    rng = np.random.default_rng(seed)
    out = np.zeros(int(fs * seconds))
    at = int(0.05 * fs)
    while at < out.size:
        n = min(int((0.08 + 0.22 * rng.random()) * fs), out.size - at)
        hz, r = 300 + 2500 * rng.random(), np.exp(-np.pi * 150 / fs)
        a1, a2 = 2 * r * np.cos(2 * np.pi * hz / fs), -r * r
        x, y = rng.normal(0.0, 1.0, n), np.zeros(n + 2)
        for i in range(n):
            y[i + 2] = x[i] + a1 * y[i + 1] + a2 * y[i]
        out[at:at + n] = y[2:] * np.sin(np.pi * np.arange(n) / n)
        at += n + int((0.02 + 0.15 * rng.random()) * fs)
    out *= 12000.0 / max(np.abs(out).max(), 1e-9)
    return np.rint(out).astype(np.int16)


def delayed(x: np.ndarray, lag: int) -> np.ndarray:
    """x late by `lag` samples (early for a negative one), the length kept."""
    if lag >= 0:
        return np.concatenate([np.zeros(lag, np.int16), x])[:x.size]
    return np.concatenate([x[-lag:], np.zeros(-lag, np.int16)])


def write_wav(path: Path, x: np.ndarray, fs: int) -> None:
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(fs)
        w.writeframes(x.astype("<i2").tobytes())


def write_signal(path: Path, x: np.ndarray, fs: int) -> None:
    if path.suffix == ".wav":
        write_wav(path, x, fs)
    else:
        x.astype("<i2").tofile(path)


def tool_run(scratch: Path, ref: Path, proc: Path, fs: int, delay: str, vad=None, trace=False):
    args = ["-i", str(ref), "-o", str(proc), "-t", str(scratch / "results.txt"), "-r", str(fs),
            "-d", delay, "-j", str(scratch / "runs.jsonl")]
    if vad is not None:
        args += ["-v", str(vad)]
    if trace:
        args += ["-p", str(scratch / "trace.csv")]
    done = run_tool(*args, cwd=scratch)
    assert done.returncode == 0, done.stderr.decode()
    return done


def as_delay(text: str):
    """delay= for a -d value: an int for a number, the text for "auto" and "auto:MS"."""
    return text if text.startswith("auto") else int(text)


# id, rate, seconds, signal, delay applied to the processed one (after its filter and gain),
# -d's value, suffix of the files, with flags.
RECORD_CASES = [
    pytest.param(16000, 3.0, "noise", 197, "197", ".raw", False, id="given, late, 16k"),
    pytest.param(8000, 3.0, "noise", -85, "-85", ".raw", False, id="given, early, 8k"),
    pytest.param(16000, 2.0, "noise", 0, "+0", ".raw", False, id="given 0"),
    pytest.param(16000, 1.0, "noise", 0, "20000", ".raw", False, id="given past the signal"),
    pytest.param(16000, 3.0, "speech", 500, "500", ".raw", True, id="given, with flags"),
    pytest.param(48000, 2.0, "speech", 4321, "auto", ".raw", False, id="auto, late, 48k"),
    pytest.param(16000, 3.0, "speech", -1234, "auto", ".raw", True, id="auto, early, flags"),
    pytest.param(22050, 3.0, "noise", 6615, "auto:400", ".raw", False, id="auto:400, 22050"),
    pytest.param(44100, 2.0, "speech", 777, "auto", ".wav", False, id="auto, WAV files"),
    pytest.param(8000, 2.0, "speech", -300, "-300", ".wav", False, id="given, WAV files"),
]


@pytest.mark.parametrize("fs,seconds,kind,applied,delay,suffix,with_flags", RECORD_CASES)
def test_record_equals_tool(scratch: Path, fs, seconds, kind, applied, delay, suffix,
                            with_flags):
    if kind == "noise":
        ref, proc = noise_pair(fs, seconds, seed=fs + applied, gain=0.7)
    else:
        ref = speech_like(fs, seconds, seed=fs + applied)
        proc = (ref // 2).astype(np.int16)
    proc = delayed(proc, applied)
    ref_path, proc_path = scratch / f"ref{suffix}", scratch / f"proc{suffix}"
    write_signal(ref_path, ref, fs)
    write_signal(proc_path, proc, fs)
    flags = vad_path = None
    if with_flags:
        flags = np.random.default_rng(applied & 0xFFFF).integers(0, 2, 200).astype(np.int16)
        vad_path = scratch / "flags.vad"
        flags.astype("<i2").tofile(vad_path)
    tool_run(scratch, ref_path, proc_path, fs, delay, vad=vad_path)
    expected = (scratch / "runs.jsonl").read_text()
    entry = (scratch / "results.txt").read_text()

    from_paths = lorvenk.measure(str(ref_path), str(proc_path), fs,
                                 vad=None if vad_path is None else str(vad_path),
                                 delay=as_delay(delay))
    assert json_line(from_paths.to_dict()) == expected
    assert from_paths.delay_samples is not None
    assert [band_line(b) for b in from_paths.bands] == [
        line for line in entry.splitlines() if line.startswith("Ener Ratio")]

    from_arrays = lorvenk.measure(ref, proc, fs, vad=flags, delay=as_delay(delay))
    record = from_arrays.to_dict()
    record.update(reference=str(ref_path), processed=str(proc_path),
                  vad=None if vad_path is None else str(vad_path))
    assert json_line(record) == expected


@pytest.mark.parametrize("delay", ["auto", "-160"])
def test_trace_equals_tool_file(scratch: Path, delay: str):
    fs = 16000
    ref = speech_like(fs, 2.0, seed=5)
    proc = delayed(ref, -160)
    write_signal(scratch / "ref.raw", ref, fs)
    write_signal(scratch / "proc.raw", proc, fs)
    tool_run(scratch, scratch / "ref.raw", scratch / "proc.raw", fs, delay, trace=True)
    from_paths = lorvenk.trace(str(scratch / "ref.raw"), str(scratch / "proc.raw"), fs,
                               delay=as_delay(delay))
    assert trace_csv(from_paths) == (scratch / "trace.csv").read_text()
    assert from_paths.delay_samples == -160
    from_arrays = lorvenk.trace(ref, proc, fs, delay=as_delay(delay))
    assert trace_csv(from_arrays) == trace_csv(from_paths)
    assert lorvenk.trace(ref, proc, fs).delay_samples is None


@pytest.mark.parametrize("lag", [1, 333, 7999, -1, -450])
def test_given_delay_measures_as_signals_trimmed_by_hand(lag: int):
    """The late signal loses its first samples, and the flags index the pairs after that."""
    fs = 8000
    ref, proc = noise_pair(fs, 2.5, seed=lag & 0xFF, gain=1.3)
    flags = np.tile(np.array([1, 1, 0], np.int16), 60)
    trimmed = (ref, proc[lag:]) if lag > 0 else (ref[-lag:], proc)
    for vad in (None, flags):
        got = lorvenk.measure(ref, proc, fs, vad=vad, delay=lag)
        want = lorvenk.measure(*trimmed, fs, vad=vad)
        assert got.bands == want.bands
        assert (got.frames_read, got.frames_analysed) == (want.frames_read, want.frames_analysed)
        assert got.delay_samples == lag and want.delay_samples is None
    as_floats = lorvenk.measure(ref.astype(np.float32), proc.astype(np.float32), fs, delay=lag)
    assert as_floats.bands == lorvenk.measure(*trimmed, fs).bands


def test_estimated_delay_measures_as_the_identity_of_the_overlap():
    fs = 16000
    ref = speech_like(fs, 3.0, seed=11)
    lag = 2000
    result = lorvenk.measure(ref, delayed(ref, lag), fs, delay="auto")
    overlap = ref[:ref.size - lag]
    assert result.delay_samples == lag
    assert result.bands == lorvenk.measure(overlap, overlap, fs).bands


# rate, signal, lag in samples (0.9 s at most), search range in ms.
PURE_DELAYS = [
    (8000, "speech", 0, 1000),
    (8000, "speech", 7200, 1000),
    (8000, "noise", -7200, 1000),
    (16000, "speech", 37, 1000),
    (16000, "speech", -37, 1000),
    (16000, "noise", 1, 5),
    (16000, "noise", -80, 5),
    (32000, "speech", -20000, 1000),
    (48000, "speech", 43200, 1000),
    (48000, "noise", -12345, 300),
    (96000, "noise", 86399, 1000),
    (11025, "speech", 4000, 2000),
]


@pytest.mark.parametrize("fs,kind,lag,max_ms", PURE_DELAYS)
def test_estimate_finds_a_pure_delay(fs: int, kind: str, lag: int, max_ms: int):
    seed = fs + abs(lag)
    if kind == "speech":
        ref = speech_like(fs, 3.0, seed)
    else:
        ref = np.clip(np.random.default_rng(seed).normal(0, 4000, 3 * fs), -32768, 32767)
        ref = ref.astype(np.int16)
    proc = delayed(ref, lag)
    assert lorvenk.estimate_delay(ref, proc, fs, max_ms=max_ms) == lag
    # Swapped, the reference is the late one.
    assert lorvenk.estimate_delay(proc, ref, fs, max_ms=max_ms) == -lag


def test_estimate_from_paths_and_mixed(scratch: Path):
    fs = 16000
    ref = speech_like(fs, 2.0, seed=3)
    proc = delayed((ref // 3).astype(np.int16), 321)
    write_wav(scratch / "ref.wav", ref, fs)
    proc.astype("<i2").tofile(scratch / "proc.raw")
    assert lorvenk.estimate_delay(scratch / "ref.wav", str(scratch / "proc.raw"), fs) == 321
    assert lorvenk.estimate_delay(ref, scratch / "proc.raw", fs) == 321
    assert lorvenk.estimate_delay(ref.astype(np.float32), proc, fs) == 321


def test_estimate_is_the_lag_with_the_confidence_of_measure():
    fs = 16000
    ref = speech_like(fs, 2.0, seed=4)
    proc = delayed((ref // 2).astype(np.int16), -123)
    found = lorvenk.estimate_delay(ref, proc, fs)
    assert isinstance(found, int) and found == -123 and found.lag == -123
    assert type(found.lag) is int and str(found) == "-123" and found + 1 == -122
    result = lorvenk.measure(ref, proc, fs, delay="auto")
    assert found.confidence == result.delay_confidence
    assert lorvenk.DelayEstimate.__name__ in repr(found)
    back = pickle.loads(pickle.dumps(found))
    assert (type(back), back, back.confidence) == (lorvenk.DelayEstimate, -123, found.confidence)
    assert 0.25 <= found.confidence <= 1.0
    given = lorvenk.measure(ref, proc, fs, delay=-123)
    assert given.delay_confidence is None and given.to_dict()["delay_confidence"] is None
    assert lorvenk.trace(ref, proc, fs, delay="auto").delay_confidence == found.confidence


def drifted(x: np.ndarray, start_lag: float, ppm: float) -> np.ndarray:
    """x as a processing on another clock gives it back: its sample at time t comes out at
    t + start_lag + ppm * 1e-6 * t, each output sample the Hann-windowed sinc interpolation
    (32 taps either side) of x at its place."""
    rate = 1.0 + ppm * 1e-6
    count = int(np.ceil(start_lag + rate * x.size))
    out = np.zeros(count)
    taps = np.arange(-31, 33)
    padded = np.concatenate([np.zeros(40), x.astype(np.float64), np.zeros(40)])
    for first in range(0, count, 20000):
        n = np.arange(first, min(first + 20000, count))
        t = (n - start_lag) / rate
        below = np.floor(t)
        d = (t - below)[:, None] - taps[None, :]
        weights = np.sinc(0.95 * d) * 0.95 * (0.5 + 0.5 * np.cos(np.pi * d / 32.0))
        idx = below.astype(np.int64)[:, None] + taps[None, :]
        inside = (idx >= -40) & (idx < x.size + 40)
        values = padded[np.clip(idx + 40, 0, padded.size - 1)] * inside
        out[n] = (values * weights).sum(axis=1)
    return np.clip(np.rint(out), -32768, 32767).astype(np.int16)


def test_drift_comes_with_the_estimate_the_result_and_the_record(scratch: Path):
    fs = 8000
    ref = speech_like(fs, 30.0, seed=9)
    proc = drifted(ref, 300.0, 200.0)
    found = lorvenk.estimate_delay(ref, proc, fs)
    assert abs(found - 300) <= 1
    assert abs(found.drift_ppm - 200.0) <= 4.0
    assert abs(found.drift_samples - 200e-6 * ref.size) <= 1
    assert "drift_ppm=" in repr(found)
    back = pickle.loads(pickle.dumps(found))
    assert (back.drift_ppm, back.drift_samples) == (found.drift_ppm, found.drift_samples)

    result = lorvenk.measure(ref, proc, fs, delay="auto")
    assert (result.delay_samples, result.drift_ppm) == (int(found), found.drift_ppm)
    assert result.to_dict()["drift_ppm"] == found.drift_ppm
    assert lorvenk.trace(ref, proc, fs, delay="auto").drift_ppm == found.drift_ppm
    ref.astype("<i2").tofile(scratch / "ref.raw")
    proc.astype("<i2").tofile(scratch / "proc.raw")
    tool_run(scratch, scratch / "ref.raw", scratch / "proc.raw", fs, "auto")
    record = result.to_dict()
    record.update(reference=str(scratch / "ref.raw"), processed=str(scratch / "proc.raw"))
    assert json_line(record) == (scratch / "runs.jsonl").read_text()

    # A delay that holds drifts by 0.0; a delay given has no drift at all.
    held = lorvenk.measure(ref, delayed(ref, 300), fs, delay="auto")
    assert held.drift_ppm == 0.0 and held.to_dict()["drift_ppm"] == 0.0
    assert lorvenk.estimate_delay(ref, delayed(ref, 300), fs).drift_ppm == 0.0
    given = lorvenk.measure(ref, proc, fs, delay=300)
    assert given.drift_ppm is None and "drift_ppm" not in given.to_dict()


def test_drift_samples_count_over_the_whole_arrays():
    # Past the 60 s the estimate looks at: the drift's samples are those of the whole pair.
    fs = 8000
    ref = speech_like(fs, 90.0, seed=21)
    proc = drifted(ref, 300.0, -150.0)
    found = lorvenk.estimate_delay(ref, proc, fs)
    assert abs(found.drift_ppm + 150.0) <= 3.0
    assert abs(found.drift_samples - (-150e-6 * ref.size)) <= max(1.0, 0.02 * 150e-6 * ref.size)
