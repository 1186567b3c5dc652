"""Faults raise lorvenk.Error with the tool's own message; where the tool has the same fault,
the built tool is run too and must print that message."""

from __future__ import annotations

import errno
import math
from concurrent.futures import ThreadPoolExecutor
import wave
from pathlib import Path

import numpy as np
import pytest

import lorvenk
from conftest import GOLDEN, run_tool

A = lorvenk.ArgumentError
F = lorvenk.FileError
D = lorvenk.DelayNotFound
S = GOLDEN / "signals"
REF, PROC, VAD = str(S / "sp1_16k.raw"), str(S / "sp1_16k_lp3400.raw"), str(S / "sp1_16k.vad")
# The module follows the tool's words with what they mean, on a line of their own.
FLAGS_RAN_OUT = "the flags ran out before the signals did: give one flag for every 20 ms frame pair"
TOO_NARROW = ("the first band is too narrow for the rate: its upper edge must lie at least two "
              "bins of the spectrum up (2 x the rate / the transform's length)")
NO_BIN = ("no bin of the spectrum falls between these two edges at this rate: widen the band or "
          "drop one of its edges")
NOT_RISING = "bands must rise: each upper edge above the one before it"
PLAIN_WORDS = (FLAGS_RAN_OUT, TOO_NARROW, NO_BIN, NOT_RISING)
MISSING_FLAG = ("Warning: execution terminated caused by missing data in the VAD file:\n"
                "         the VAD file must have the same length as the # of Frames!\n"
                + FLAGS_RAN_OUT)
SAMPLES = np.zeros(3200, dtype=np.int16)


def write_wav(path: Path, channels: int, rate: int) -> None:
    with wave.open(str(path), "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"\0\0" * channels * 640)


def riff_wave(*chunks: bytes) -> bytes:
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + len(body).to_bytes(4, "little") + body


def chunk(name: bytes, body: bytes) -> bytes:
    return name + len(body).to_bytes(4, "little") + body + b"\0" * (len(body) % 2)


@pytest.fixture
def files(tmp_path: Path, monkeypatch) -> Path:
    """A scratch folder, the current one, with a folder and refused audio files in it."""
    (tmp_path / "folder").mkdir()
    write_wav(tmp_path / "stereo.wav", 2, 16000)
    write_wav(tmp_path / "rate.wav", 1, 44100)
    (tmp_path / "damaged.wav").write_bytes(
        b"RIFF" + (100).to_bytes(4, "little") + b"WAVE" + b"LIST" + (5000).to_bytes(4, "little")
        + b"x" * 16)
    # A WAV format tag that libsndfile has no codec for: 0x161, 1 channel, 16000 Hz, 16 bits.
    fmt = (b"\x61\x01\x01\x00" + (16000).to_bytes(4, "little") + (32000).to_bytes(4, "little")
           + b"\x02\x00\x10\x00\x00\x00")
    (tmp_path / "codec.wav").write_bytes(riff_wave(chunk(b"fmt ", fmt), chunk(b"data", b"\0" * 640)))
    # Float WAV files of 1600 samples with a NaN, or one sample whose energy overflows the sums;
    # a 16-bit one whose data ends after 500 of the 1600 samples its header gives.
    float_fmt = (b"\x03\x00\x01\x00" + (16000).to_bytes(4, "little")
                 + (64000).to_bytes(4, "little") + b"\x04\x00\x20\x00")
    for name, value in (("nan.wav", math.nan), ("loud.wav", 1e30)):
        samples = np.zeros(1600, "<f4")
        samples[700] = value
        (tmp_path / name).write_bytes(
            riff_wave(chunk(b"fmt ", float_fmt), chunk(b"data", samples.tobytes())))
    pcm_fmt = (b"\x01\x00\x01\x00" + (16000).to_bytes(4, "little")
               + (32000).to_bytes(4, "little") + b"\x02\x00\x10\x00")
    (tmp_path / "cut.wav").write_bytes(
        riff_wave(chunk(b"fmt ", pcm_fmt), chunk(b"data", b"\0" * 3200))[:36 + 8 + 1000])
    (tmp_path / "flags.au").write_bytes(b".snd" + b"\0" * 28)
    # Two seconds of silence, a steady 1 kHz tone, and the tone a little later.
    np.zeros(32000, np.int16).tofile(tmp_path / "silent.raw")
    tone = np.rint(8000 * np.sin(2 * np.pi * 1000 * np.arange(32123) / 16000)).astype("<i2")
    tone[123:].tofile(tmp_path / "tone.raw")
    tone[:-123].tofile(tmp_path / "tone_late.raw")
    monkeypatch.chdir(tmp_path)
    return tmp_path


# id, measure()'s arguments after the reference and processed signal (`options`: its other
# keywords, each the tool's option of the same name), error, message, and whether the same
# fault given to the tool must print the message.
def case(id, ref=REF, proc=PROC, fs=16000, vad=None, bands=None, channel=None, delay=None,
         error=A, message="", tool=True, **options):
    return pytest.param(ref, proc, fs, vad, bands, channel, delay, options, error, message, tool,
                        id=id)


BAD_DELAY = "Incorrect delay specified."
BAD_BANDS = "Incorrect frequency bands specified."
BAD_THREADS = "Incorrect number of threads specified."
BAD_RESOLUTION = "Incorrect wide-range resolution specified."
BAD_TAG = ("Incorrect tag specified: --tag takes KEY=VALUE, a KEY of letters, digits, _ and -, "
           "a VALUE without a newline.")
# The system's reason follows a file's message; {cwd} is the test's folder.
NO_SUCH_FILE = "Reason: No such file or directory (the path is relative to {cwd})"
IS_A_FOLDER = "Reason: Is a directory (the path is relative to {cwd})"


TWENTY_SIX = [100.0 * (i + 1) for i in range(26)]

FAULTS = [
    case("rate 44000", fs=44000, message="Incorrect sampling frequency specified."),
    case("rate nan", fs=math.nan, message="Incorrect sampling frequency specified."),
    case("rate past single precision", fs=1e300, message="Incorrect sampling frequency specified."),
    case("rate past double precision", fs=10**400, message="Incorrect sampling frequency specified.",
         tool=False),
    case("rate as text", fs="16000", message="Incorrect sampling frequency specified.", tool=False),
    case("no edge", bands=[], message="Incorrect frequency bands specified."),
    case("26 edges", bands=TWENTY_SIX, message="Incorrect frequency bands specified."),
    case("zero edge", bands=[0], message="Incorrect frequency bands specified."),
    case("negative edge", bands=[-300.0], message="Incorrect frequency bands specified."),
    case("edge past single precision", bands=[1e39], message="Incorrect frequency bands specified."),
    case("edge rounding to 0", bands=[1e-50], message="Incorrect frequency bands specified."),
    case("infinite edge", bands=[math.inf], message="Incorrect frequency bands specified."),
    # A text is a preset's name to the module (the tool reads this one as edges).
    case("edges as text", bands="300,3400", tool=False, message=BAD_BANDS),
    case("no preset of that name", bands="barks", message=BAD_BANDS),
    case("a preset's name in capitals", bands="Bark", message=BAD_BANDS),
    case("a preset's name and a NUL", bands="bark\0", message=BAD_BANDS, tool=False),
    case("edges as bytes", bands=b"300", message=BAD_BANDS, tool=False),
    case("edge not a number", bands=[300, "3400"], message=BAD_BANDS, tool=False),
    case("edge past double precision", bands=[10**400], message=BAD_BANDS, tool=False),
    case("bad order", bands=[3400, 300],
         message="Warning: execution ended due to Bad Order of Frequency Bands (3400.0,  300.0)!\n"
                 + NOT_RISING),
    case("equal edges", bands=[300.0, 3400.0, 3400.0],
         message="Warning: execution ended due to Bad Order of Frequency Bands (3400.0, 3400.0)!\n"
                 + NOT_RISING),
    case("low resolution", bands=[10],
         message="Warning!!: execuation terminated because of Unsufficient Frequency Resolution\n"
                 + TOO_NARROW),
    case("empty band", bands=[4000, 4010],
         message="Warning: execution ended due to Empty Frequency Band (4000.0, 4010.0)!\n"
                 + NO_BIN),
    case("no reference", ref="missing.raw", error=F,
         message="Error opening reference input file: missing.raw !!\n" + NO_SUCH_FILE),
    case("reference path past the longest", ref="r" * 5000, error=F,
         message=f"Error opening reference input file: {'r' * 5000} !!\n"
                 "Reason: File name too long (the path is relative to {cwd})"),
    case("no processed", proc="missing.raw", error=F,
         message="Error opening evaluated input file: missing.raw !!\n" + NO_SUCH_FILE),
    case("no flag file", vad="missing.vad", error=F,
         message="Error opening VAD input file: missing.vad !!\n" + NO_SUCH_FILE),
    case("reference a folder", ref="folder", error=F,
         message="Error reading reference input file: folder !!\n" + IS_A_FOLDER),
    case("processed a folder", proc="folder", error=F,
         message="Error reading evaluated input file: folder !!\n" + IS_A_FOLDER),
    case("flag file a folder", vad="folder", error=F,
         message="Error reading VAD input file: folder !!\n" + IS_A_FOLDER),
    case("stereo WAV without a channel", proc="stereo.wav", error=F,
         message="stereo.wav has 2 channels; choose one with -k !!"),
    case("stereo WAV, channel 3", proc="stereo.wav", channel=3, error=F,
         message="stereo.wav has no channel 3 !!"),
    case("WAV at another rate", ref="rate.wav", error=F,
         message="Sampling frequency of rate.wav is 44100 Hz, not 16000 Hz !!"),
    case("WAV at another rate, channel 2", ref="rate.wav", channel=2, error=F,
         message="Sampling frequency of rate.wav is 44100 Hz, not 16000 Hz !!"),
    case("damaged WAV", ref="damaged.wav", error=F,
         message="Damaged audio file damaged.wav: Error in WAV file. No 'data' chunk marker. !!"),
    case("WAV of an unknown codec", proc="codec.wav", error=F,
         message="Unsupported sample format in codec.wav "
                 "(WAV (Microsoft), format 0x161 => Unknown format) !!"),
    case("channel 0", channel=0, message="Incorrect channel specified."),
    case("channel past the largest int", channel=2**31, message="Incorrect channel specified."),
    case("channel past 64 bits", channel=2**70, message="Incorrect channel specified."),
    case("negative channel", channel=-1, message="Incorrect channel specified.", tool=False),
    case("channel as text", channel="1", message="Incorrect channel specified.", tool=False),
    case("channel as a float", channel=1.0, message="Incorrect channel specified.", tool=False),
    case("channel as a bool", channel=True, message="Incorrect channel specified.", tool=False),
    case("threads past the most", threads=65, message=BAD_THREADS),
    case("negative threads", threads=-1, message=BAD_THREADS),
    case("threads past 64 bits", threads=2**70, message=BAD_THREADS),
    case("threads as text", threads="2", message=BAD_THREADS, tool=False),
    case("threads as a float", threads=2.0, message=BAD_THREADS, tool=False),
    case("tag key with a space", tags={"co dec": "x"}, message=BAD_TAG),
    case("empty tag key", tags={"": "x"}, message=BAD_TAG),
    case("tag key of other letters", tags={"k\u00f6": "x"}, message=BAD_TAG),
    case("tag value of two lines", tags={"k": "two\nlines"}, message=BAD_TAG),
    case("tag value with a NUL", tags={"k": "nul\0"}, message=BAD_TAG, tool=False),
    case("resolution 0", resolution=0, message=BAD_RESOLUTION),
    case("negative resolution", resolution=-1.0, message=BAD_RESOLUTION),
    case("resolution nan", resolution=math.nan, message=BAD_RESOLUTION),
    case("infinite resolution", resolution=math.inf, message=BAD_RESOLUTION),
    case("resolution as text", resolution="2", message=BAD_RESOLUTION, tool=False),
    case("resolution as a bool", resolution=True, message=BAD_RESOLUTION, tool=False),
    case("delay as a word", delay="five", message=BAD_DELAY),
    case("delay with a fraction", delay="1.5", message=BAD_DELAY),
    case("delay as a float", delay=1.5, message=BAD_DELAY),
    case("delay with a space", delay=" 5", message=BAD_DELAY),
    case("delay past the largest int", delay=2**31, message=BAD_DELAY),
    case("delay below the smallest", delay=-2**31, message=BAD_DELAY),
    case("delay range 0", delay="auto:0", message=BAD_DELAY),
    case("delay range past 10000 ms", delay="auto:10001", message=BAD_DELAY),
    case("delay range empty", delay="auto:", message=BAD_DELAY),
    case("delay range signed", delay="auto:+5", message=BAD_DELAY),
    case("delay auto in capitals", delay="AUTO", message=BAD_DELAY),
    case("delay as a bool", delay=True, message=BAD_DELAY, tool=False),
    case("delay as bytes", delay=b"5", message=BAD_DELAY, tool=False),
    case("delay with a NUL", delay="5\0", message=BAD_DELAY, tool=False),
    case("delay estimate, reference silent", ref="silent.raw", delay="auto", error=D,
         message=f"Delay not found between silent.raw and {PROC}: the reference signal is silent; "
                 "give it with -d SAMPLES !!"),
    case("delay estimate, processed silent", proc="silent.raw", delay="auto:50", error=D,
         message=f"Delay not found between {REF} and silent.raw: the processed signal is silent; "
                 "give it with -d SAMPLES !!"),
    case("delay estimate, steady tone", ref="tone.raw", proc="tone_late.raw", delay="auto",
         error=D, message="Delay not found between tone.raw and tone_late.raw: the signals "
                          "repeat themselves within the search range; give it with -d SAMPLES !!"),
    case("delay estimate, unreadable processed", proc="folder", delay="auto", error=F,
         message="Error reading evaluated input file: folder !!\n" + IS_A_FOLDER),
    case("flag file a WAV file", vad="rate.wav", error=F,
         message="VAD file rate.wav is a WAV file; flags are headerless 16-bit values !!"),
    case("flag file an AU file", vad="flags.au", error=F,
         message="VAD file flags.au is an AU file; flags are headerless 16-bit values !!"),
    case("a NaN sample in a file", proc="nan.wav", error=F,
         message="Non-finite sample in nan.wav: sample 700 is NaN !!"),
    case("a sample too large for the sums", ref="loud.wav", error=F,
         message="Band totals out of range: the signals are too large to measure !!"),
    case("a file cut short", ref="cut.wav", error=F,
         message="Damaged audio file cut.wav: ends after 1 of 5 frames !!"),
    case("flag file too short", ref=str(S / "sp2_16k.raw"), proc=str(S / "sp2_16k_gain-6.raw"),
         vad=str(S / "sp2_16k_short3.vad"), error=F, message=MISSING_FLAG),
    case("flag array too short", ref=SAMPLES, proc=SAMPLES, vad=np.ones(9, np.int8),
         message=MISSING_FLAG, tool=False),
    case("NUL in a path", proc="a\0b.raw", message="processed path holds a NUL character",
         tool=False),
    case("float16 samples", ref=np.zeros(640, np.float16), tool=False,
         message="reference must hold int16 samples or float32 or float64 samples on the "
                 "16-bit scale, not float16: convert it explicitly, as a conversion may change "
                 "values"),
    case("big-endian samples", proc=np.zeros(640, ">i2"), tool=False,
         message="processed must hold int16 samples or float32 or float64 samples on the "
                 "16-bit scale, not >i2: convert it explicitly, as a conversion may change "
                 "values"),
    case("big-endian float samples", proc=np.zeros(640, ">f8"), tool=False,
         message="processed must hold int16 samples or float32 or float64 samples on the "
                 "16-bit scale, not >f8: convert it explicitly, as a conversion may change "
                 "values"),
    case("a NaN sample", ref=np.array([0.0] * 700 + [math.nan], np.float32), tool=False,
         message="reference holds nan at sample 700: samples must be finite"),
    case("an infinite sample", proc=np.array([-math.inf] + [1.5] * 700, np.float32), tool=False,
         message="processed holds -inf at sample 0: samples must be finite"),
    case("a float64 NaN sample", proc=np.array([0.0] * 9 + [math.nan] + [1e39]), tool=False,
         message="processed holds nan at sample 9: samples must be finite"),
    case("a float64 infinity", ref=np.array([1.0] * 700 + [math.inf]), tool=False,
         message="reference holds inf at sample 700: samples must be finite"),
    # Finite in double precision, not once rounded to single: past the largest float32 by
    # more than half its last step.
    case("a float64 sample beyond single precision", tool=False,
         ref=np.array([1.0] * 5 + [-3.4028236e38] + [1e300]),
         message="reference holds -3.4028236e+38 at sample 5: samples must be finite in single "
                 "precision"),
    case("two-dimensional samples", ref=np.zeros((2, 320), np.int16), tool=False,
         message="reference must be a one-dimensional array, not a 2-dimensional one of shape "
                 "(2, 320)"),
    case("strided view", ref=np.zeros(1280, np.int16)[::2], tool=False,
         message="reference must be contiguous, not a view with a step of 4 bytes: "
                 "pass numpy.ascontiguousarray(reference)"),
    case("list of samples", ref=[0] * 640, tool=False,
         message="reference must be a path or a one-dimensional numpy array of int16, float32 "
                 "or float64 samples, not list"),
    case("no processed signal", proc=None, tool=False,
         message="processed must be a path or a one-dimensional numpy array of int16, float32 "
                 "or float64 samples, not NoneType"),
    case("float flags", vad=np.ones(200, np.float32), tool=False,
         message="vad must be None, a path or a one-dimensional array of integer flags, "
                 "not array of float32"),
    case("flags as a list", vad=[1] * 200, tool=False,
         message="vad must be None, a path or a one-dimensional array of integer flags, "
                 "not list"),
    case("two-dimensional flags", vad=np.ones((200, 1), np.int16), tool=False,
         message="vad must be a one-dimensional array, not a 2-dimensional one of shape (200, 1)"),
    case("reversed flags", vad=np.ones(200, np.int16)[::-1], tool=False,
         message="vad must be contiguous, not a view with a step of -2 bytes: "
                 "pass numpy.ascontiguousarray(vad)"),
]


def tool_arguments(ref, proc, fs, vad, bands, channel, delay, options) -> list[str]:
    args = ["-i", ref, "-o", proc, "-t", "results.txt", "-r", "nan" if fs != fs else str(fs)]
    if "threads" in options:
        args += ["--threads", str(options["threads"])]
    if "resolution" in options:
        args += ["--resolution", str(options["resolution"])]
    for key, value in options.get("tags", {}).items():
        args += ["--tag", f"{key}={value}"]
    if channel is not None:
        args += ["-k", str(channel)]
    if delay is not None:
        args += ["-d", str(delay)]
    if vad is not None:
        args += ["-v", vad]
    if isinstance(bands, str):
        args += ["-b", bands]
    elif bands is not None:
        args += ["-b", ",".join("inf" if e == math.inf else repr(float(e)) for e in bands)]
    return args


@pytest.mark.parametrize("ref,proc,fs,vad,bands,channel,delay,options,error,message,tool", FAULTS)
def test_fault(files: Path, ref, proc, fs, vad, bands, channel, delay, options, error, message,
               tool):
    message = message.replace("{cwd}", str(files))
    with pytest.raises(error) as raised:
        lorvenk.measure(ref, proc, fs, vad=vad, bands=bands, channel=channel, delay=delay,
                        **options)
    assert str(raised.value) == message
    assert isinstance(raised.value, lorvenk.Error)
    if set(options) <= {"threads"}:  # trace() takes no tags and no resolution
        with pytest.raises(error):
            lorvenk.trace(ref, proc, fs, vad=vad, bands=bands, channel=channel, delay=delay,
                          **options)
    if tool:
        done = run_tool(*tool_arguments(ref, proc, fs, vad, bands, channel, delay, options),
                        cwd=files)
        assert done.returncode != 0
        # A quiet run prints its fault alone, on standard error, and then the usage text if any;
        # the module's plain words are its own.
        for plain in PLAIN_WORDS:
            message = message.replace("\n" + plain, "")
        assert done.stderr.startswith(message.encode()), done.stderr.decode()


# estimate_delay()'s arguments besides both signals, the error and its message.
ESTIMATE_FAULTS = [
    pytest.param(REF, PROC, 16000, 0, A, BAD_DELAY, id="range 0"),
    pytest.param(REF, PROC, 16000, 10001, A, BAD_DELAY, id="range past 10000 ms"),
    pytest.param(REF, PROC, 16000, 2**64, A, BAD_DELAY, id="range past any int"),
    pytest.param(REF, PROC, 16000, 500.0, A, BAD_DELAY, id="range as a float"),
    pytest.param(REF, PROC, 16000, "500", A, BAD_DELAY, id="range as text"),
    pytest.param(REF, PROC, 16000, True, A, BAD_DELAY, id="range as a bool"),
    pytest.param(REF, PROC, 44000, 1000, A, "Incorrect sampling frequency specified.",
                 id="rate 44000"),
    pytest.param("missing.raw", PROC, 16000, 1000, F,
                 "Error opening reference input file: missing.raw !!\n" + NO_SUCH_FILE,
                 id="no reference"),
    pytest.param(REF, "stereo.wav", 16000, 1000, F,
                 "stereo.wav has 2 channels; choose one with -k !!", id="stereo WAV"),
    pytest.param(REF, np.zeros(640, np.uint16), 16000, 1000, A,
                 "processed must hold int16 samples or float32 or float64 samples on the "
                 "16-bit scale, not uint16: convert it explicitly, as a conversion may change "
                 "values", id="uint16 samples"),
    pytest.param("silent.raw", PROC, 16000, 1000, D,
                 f"Delay not found between silent.raw and {PROC}: the reference signal is "
                 "silent; give it with -d SAMPLES !!",
                 id="reference silent"),
    pytest.param(np.full(3200, 100, np.int16), SAMPLES[:0], 16000, 1000, D,
                 "Delay not found between the reference array and the processed array: the "
                 "processed signal is silent; give it with -d SAMPLES !!",
                 id="processed empty"),
]


@pytest.mark.parametrize("ref,proc,fs,max_ms,error,message", ESTIMATE_FAULTS)
def test_estimate_fault(files: Path, ref, proc, fs, max_ms, error, message):
    with pytest.raises(error) as raised:
        lorvenk.estimate_delay(ref, proc, fs, max_ms=max_ms)
    assert str(raised.value) == message.replace("{cwd}", str(files))
    assert isinstance(raised.value, lorvenk.Error)


def test_error_classes():
    assert issubclass(lorvenk.DelayNotFound, lorvenk.Error)
    assert not issubclass(lorvenk.DelayNotFound, (ValueError, OSError))
    assert issubclass(lorvenk.ArgumentError, ValueError)
    assert issubclass(lorvenk.FileError, OSError)
    assert not issubclass(lorvenk.ArgumentError, OSError)
    assert not issubclass(lorvenk.FileError, ValueError)


def test_path_with_bytes_outside_utf8_reads_back(files: Path):
    name = b"caf\xe9.raw"  # Latin-1: not valid UTF-8
    with pytest.raises(lorvenk.FileError) as raised:
        lorvenk.measure(name, PROC, 16000)
    assert str(raised.value) == ("Error opening reference input file: caf\udce9.raw !!\n"
                                 + NO_SUCH_FILE.replace("{cwd}", str(files)))
    assert raised.value.errno == errno.ENOENT
    open(name, "wb").close()
    assert lorvenk.measure(name.decode("utf-8", "surrogateescape"), PROC, 16000).bands == []


def test_refusals_in_threads_at_once_keep_their_own_messages(files: Path):
    """libsndfile tells why an open failed through state of the whole process; measurements in
    threads of their own must each still get their own file's message."""
    fmt = riff_wave(chunk(b"fmt ", b"\x01\x00\x01\x00" + (16000).to_bytes(4, "little")),
                    chunk(b"data", b"\0" * 640))
    (files / "short_fmt.wav").write_bytes(fmt)
    expected = {
        "damaged.wav": "Damaged audio file damaged.wav: Error in WAV file. No 'data' chunk marker. !!",
        "short_fmt.wav": "Damaged audio file short_fmt.wav: "
                         "Error in WAV/W64/RF64 file. Short 'fmt ' chunk. !!",
        "codec.wav": "Unsupported sample format in codec.wav "
                     "(WAV (Microsoft), format 0x161 => Unknown format) !!",
        "stereo.wav": "stereo.wav has 2 channels; choose one with -k !!",
    }

    def refusal(name: str) -> str:
        try:
            lorvenk.measure(name, PROC, 16000)
        except lorvenk.FileError as error:
            return str(error)
        return "measured"

    names = list(expected) * 150
    with ThreadPoolExecutor(max_workers=8) as pool:
        got = list(pool.map(refusal, names))
    assert [m for n, m in zip(names, got) if m != expected[n]] == []
