"""Audio files read as the tool reads them, through libsndfile: the -j record and the -p file of
the built tool for the same run, with a channel chosen as -k chooses it; and the chosen channel
given as an array, int16 or float32 on the 16-bit scale, measures like the file."""

from __future__ import annotations

import shutil
import subprocess
import wave
from pathlib import Path

import numpy as np
import pytest

import lorvenk
from conftest import json_line, noise_pair, run_tool, trace_csv


def write_pcm_wav(path: Path, channels: np.ndarray, fs: int, width: int) -> None:
    """Integer samples (channels x frames) as a 16- or 24-bit PCM WAV file."""
    interleaved = channels.T.astype("<i4").reshape(-1)
    data = interleaved.view(np.uint8).reshape(-1, 4)[:, :width].tobytes()
    with wave.open(str(path), "wb") as w:
        w.setnchannels(channels.shape[0])
        w.setsampwidth(width)
        w.setframerate(fs)
        w.writeframes(data)


def write_float_wav(path: Path, channels: np.ndarray, fs: int) -> None:
    """float32 samples within +-1 (channels x frames) as an IEEE float WAV file."""
    count = channels.shape[0]
    fmt = (np.array([3, count], "<u2").tobytes() + np.array([fs, fs * 4 * count], "<u4").tobytes()
           + np.array([4 * count, 32], "<u2").tobytes())
    data = channels.T.astype("<f4").tobytes()
    body = (b"WAVE" + b"fmt " + len(fmt).to_bytes(4, "little") + fmt
            + b"data" + len(data).to_bytes(4, "little") + data)
    path.write_bytes(b"RIFF" + len(body).to_bytes(4, "little") + body)


def write_flac(path: Path, channels: np.ndarray, fs: int) -> None:
    if shutil.which("sox") is None:
        pytest.skip("sox is not installed")
    raw = path.with_suffix(".raw")
    channels.T.astype("<i2").tofile(raw)
    subprocess.run(["sox", "-D", "-t", "raw", "-r", str(fs), "-e", "signed", "-b", "16", "-c",
                    str(channels.shape[0]), str(raw), str(path)], check=True)


def signals(fs: int, count: int, seed: int, kind: str):
    """`count` channels of a reference and of a processed signal, in the file's own values,
    and the same on the 16-bit scale, as the reader hands them to the measurement."""
    pairs = [noise_pair(fs, 1.2, seed + c, gain=0.4 + 0.3 * c) for c in range(count)]
    frames = min(min(r.size, p.size) for r, p in pairs)
    ref = np.stack([r[:frames] for r, _ in pairs]).astype(np.int32)
    proc = np.stack([p[:frames] for _, p in pairs]).astype(np.int32)
    if kind == "pcm24":
        # Below the 16-bit grid: the reader's values are x / 256, exact in single precision.
        wiggle = np.random.default_rng(seed).integers(-128, 128, ref.shape)
        ref, proc = ref * 256 + wiggle, proc * 256 - wiggle
        return ref, proc, (ref / 256).astype(np.float32), (proc / 256).astype(np.float32)
    if kind == "float":
        # Fractions of the 16-bit step; v * 32768 is exact in single precision.
        ref_v = ((ref + 0.375) / 32768).astype(np.float32)
        proc_v = ((proc - 0.625) / 32768).astype(np.float32)
        return ref_v, proc_v, ref_v * np.float32(32768), proc_v * np.float32(32768)
    return ref, proc, ref.astype(np.int16), proc.astype(np.int16)


def write_signal(path: Path, channels: np.ndarray, fs: int, kind: str) -> None:
    if kind == "float":
        write_float_wav(path, channels, fs)
    elif kind == "flac":
        write_flac(path, channels, fs)
    else:
        write_pcm_wav(path, channels, fs, 3 if kind == "pcm24" else 2)


# rate, channels in the files, format, the channel chosen (None: no -k), flags, band table
CASES = [
    pytest.param(44100, 2, "pcm16", 1, False, None, id="stereo 16-bit at 44100, channel 1"),
    pytest.param(11025, 2, "pcm16", 2, True, "300,3400", id="stereo 16-bit at 11025, channel 2"),
    pytest.param(22050, 3, "pcm24", 3, True, None, id="three channels 24-bit at 22050, channel 3"),
    pytest.param(96000, 1, "float", None, False, None, id="mono float at 96000"),
    pytest.param(12000, 2, "float", 2, False, "1000,2000,5999", id="stereo float at 12000"),
    pytest.param(88200, 1, "flac", 2, True, None, id="mono FLAC at 88200 ignores channel 2"),
]


@pytest.mark.parametrize("fs,count,kind,channel,with_flags,table", CASES)
def test_audio_file_measures_as_the_tool(scratch: Path, fs, count, kind, channel, with_flags,
                                         table):
    ref, proc, ref_scaled, proc_scaled = signals(fs, count, fs % 97, kind)
    suffix = ".flac" if kind == "flac" else ".wav"
    ref_path, proc_path = scratch / ("ref" + suffix), scratch / ("proc" + suffix)
    write_signal(ref_path, ref, fs, kind)
    write_signal(proc_path, proc, fs, kind)
    frames = ref.shape[1] // (fs // 50)
    flags = np.random.default_rng(fs).integers(0, 2, frames + 2).astype(np.int16)
    flag_path = scratch / "flags.vad"
    flags.astype("<i2").tofile(flag_path)
    vad = str(flag_path) if with_flags else None
    edges = None if table is None else [float(e) for e in table.split(",")]

    args = ["-i", str(ref_path), "-o", str(proc_path), "-t", str(scratch / "results.txt"),
            "-r", str(fs), "-j", str(scratch / "runs.jsonl"), "-p", str(scratch / "trace.csv")]
    args += [] if channel is None else ["-k", str(channel)]
    args += [] if vad is None else ["-v", vad]
    args += [] if table is None else ["-b", table]
    done = run_tool(*args, cwd=scratch)
    assert done.returncode == 0, done.stderr.decode()

    result = lorvenk.measure(str(ref_path), proc_path, fs, vad=vad, bands=edges, channel=channel)
    record = result.to_dict()
    assert json_line(record) == (scratch / "runs.jsonl").read_text()
    assert record.get("channel") == channel and result.channel == channel
    assert result.frames_analysed > 0
    traced = lorvenk.trace(str(ref_path), proc_path, fs, vad=vad, bands=edges, channel=channel)
    assert trace_csv(traced) == (scratch / "trace.csv").read_text()

    # The channel read, handed over as an array: the same figures.
    row = 0 if count == 1 else channel - 1
    flag_array = flags if with_flags else None
    from_arrays = lorvenk.measure(ref_scaled[row], proc_scaled[row], fs, vad=flag_array,
                                  bands=edges)
    assert from_arrays.bands == result.bands
    assert (from_arrays.frames_read, from_arrays.frames_analysed) == (
        result.frames_read, result.frames_analysed)
    mixed = lorvenk.trace(ref_scaled[row], proc_path, fs, vad=flag_array, bands=edges,
                          channel=channel)
    assert trace_csv(mixed) == trace_csv(traced)
