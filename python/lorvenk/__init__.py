"""The gain a processing stage applied, band by band, with the lorvenk tool's exact figures.

    import lorvenk
    result = lorvenk.measure("before.raw", processed_samples, 16000)
    for band in result.bands:
        print(band.band, band.low_hz, band.high_hz, band.gain_db, band.change_percent)

A signal is a path (a headerless 16-bit file or any audio file that libsndfile reads, through the
tool's own readers) or a one-dimensional numpy array of int16 samples, or of float32 or float64
samples on the 16-bit scale. The frame loop is the library the tool runs on, so the figures are
the tool's, bit for bit; faults raise lorvenk.Error with the tool's message. delay= takes out a
delay between the two signals as -d does, and estimate_delay() finds one. measure_many() measures
a list of pairs on several threads; Result.to_frame() and read_records() give pandas DataFrames.
"""

from __future__ import annotations

# The helpers under private names: dir(lorvenk) lists the API alone.
import collections as _collections
import inspect as _inspect
import json as _json
import numbers as _numbers
import os as _os
import threading as _threading
from collections.abc import Sequence as _Sequence
from concurrent.futures import ThreadPoolExecutor as _ThreadPoolExecutor
from collections.abc import Mapping as _Mapping
from dataclasses import dataclass as _dataclass
from dataclasses import MISSING as _MISSING
from dataclasses import field as _field
from dataclasses import fields as _dataclass_fields
import math as _math
import warnings as _warnings
from typing import TYPE_CHECKING as _TYPE_CHECKING

import numpy as _np

from . import _lorvenk

if _TYPE_CHECKING:  # the names of the annotations, for type checkers
    import os
    from typing import Any, Iterable, Mapping, Optional, Sequence, Union

    import numpy as np
    import pandas

__all__ = [
    "Band",
    "Result",
    "Trace",
    "Error",
    "ArgumentError",
    "FileError",
    "DelayNotFound",
    "ScaleWarning",
    "DelayEstimate",
    "measure",
    "measure_many",
    "trace",
    "estimate_delay",
    "read_records",
    "__version__",
]

__version__: str = _lorvenk.version

if _TYPE_CHECKING:
    Signal = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]", np.ndarray]
    Flags = Union[None, str, bytes, "os.PathLike[str]", "os.PathLike[bytes]", np.ndarray]
    # None, a whole number of samples, "auto" or "auto:MS", as -d takes them.
    Delay = Union[None, int, str]
    # None, a sequence of upper edges in Hz, or a preset's name, as -b takes them.
    Bands = Union[None, str, Sequence[float]]

# Signals: int16, or float32 or float64 on the 16-bit scale, in the machine's byte order.
_SAMPLE_TYPES = (_np.dtype(_np.int16), _np.dtype(_np.float32), _np.dtype(_np.float64))

# The tool's message for a bad value of each option it shares with the module, by keyword.
_BAD = _lorvenk.bad_messages
_BAD_RATE = _BAD["fs"]
_BAD_BANDS = _BAD["bands"]
_BAD_CHANNEL = _BAD["channel"]
_BAD_THREADS = _BAD["threads"]
_BAD_DELAY = _BAD["delay"]
_BAD_RESOLUTION = _BAD["resolution"]


class Error(Exception):
    """A fault of a measurement; its message is the tool's own text for the same fault."""


class ArgumentError(Error, ValueError):
    """A bad argument: rate, band table, array shape or type, or too few flags in an array."""


class FileError(Error, OSError):
    """A file that cannot be opened or read, a refused audio file, or a flag file too short."""


class ScaleWarning(UserWarning):
    """Float samples that look as if they were on another scale than the one they are measured
    on: a float array within +-1 given without full_scale (measured on the 16-bit scale it
    sits about 90 dB down, where the energy floor swamps its quiet bands), or the two signals
    on different scales. The message says which signal and how to state its scale."""


class DelayNotFound(Error):
    """The delay estimate was refused: a silent signal, no correlation peak clearly above the
    others (unrelated signals), signals that repeat themselves (a steady tone, a pulse
    train), a delay that jumps part way through, or one that drifts out of the search range.
    Give the delay in samples instead."""


@_dataclass(frozen=True)
class Band:
    """One band's figures, as the results entry and the -c and -j records give them.

    ratio is the single-precision processed/reference energy ratio; gain_db is
    10*log10(ratio + 0.00001) and change_percent (ratio - 1) * 100, unrounded: format them
    with "%+10.6f" and "%+7.2f" to get the entry's digits.

    The further figures of the records: ratio_precise, the same floored band means summed in
    double precision, and gain_db_precise, 10*log10(ratio_precise) without the 0.00001;
    ref_level_dbfs and proc_level_dbfs, the band's level over the analysed frames in dBFS
    (0 dBFS: a full-scale sine in the band); ref_floor_frames, the analysed frames whose
    reference mean sat at the energy floor. A figure that the records leave null (a level of
    a band whose bins were all 0) is None.

    With measure(..., wide_range=True), the wide-range analysis's figures (as -w gives them):
    gain_db_wide, 10*log10(E_proc / E_ref) over Blackman-Harris frames without a floor (None
    where the reference's energy is 0, -inf where only the processed signal's is), the levels
    ref_level_dbfs_wide and proc_level_dbfs_wide (None with no frame used, -inf for a band
    without energy), wide_frames, the frames used, and wide_limited, True where leakage across
    the band's edges could move gain_db_wide by more than 0.1 dB. All five are None without it.
    """

    band: int
    low_hz: float
    high_hz: float
    ratio: float
    gain_db: float
    change_percent: float
    ratio_precise: Optional[float]
    gain_db_precise: Optional[float]
    ref_level_dbfs: Optional[float]
    proc_level_dbfs: Optional[float]
    ref_floor_frames: int
    gain_db_wide: Optional[float] = None
    ref_level_dbfs_wide: Optional[float] = None
    proc_level_dbfs_wide: Optional[float] = None
    wide_frames: Optional[int] = None
    wide_limited: Optional[bool] = None


@_dataclass(frozen=True)
class Result:
    """What measure() found: the bands listed (none when no frame was analysed) and the counts.

    reference, processed and vad hold the paths as given, or None for an array (vad also
    when no flags were given); channel is the channel chosen, or None. delay_samples is the
    delay compensated, given or estimated (positive: the processed signal ran late), or None
    when no delay was asked for. delay_confidence is the estimate's confidence, 0 to 1, with
    delay="auto" or "auto:MS", and None otherwise; drift_ppm, with the same delays, how fast the
    delay drifted through the signals (millionths of a sample per sample, positive: the
    processed signal fell further behind; 0.0 where the delay held; a drift found is followed,
    the processed signal resampled at its rate), None otherwise. tags holds the tags given, in their order,
    as --tag gives them to the -j record (empty: none).
    wide_range tells that the bands hold the wide-range figures; band_preset names the preset
    of bands= ("bark", "octave" or "telephone"), or is None. reference_samples and
    wide_resolution_hz is the wide-range analysis's bin spacing, with wide_range once a band
    is listed (else None). reference_samples and
    processed_samples are both signals' lengths in samples where they differ by more than one
    frame (the frames read are those of the shorter), as the record gives them; else None.
    """

    bands: list[Band]
    frames_read: int
    frames_analysed: int
    selection: str  # "all", or "active" when flags were given
    fs: float
    reference: Optional[str]
    processed: Optional[str]
    vad: Optional[str]
    channel: Optional[int] = None
    delay_samples: Optional[int] = None
    delay_confidence: Optional[float] = None
    drift_ppm: Optional[float] = None
    tags: dict[str, str] = _field(default_factory=dict)
    wide_range: bool = False
    band_preset: Optional[str] = None
    reference_samples: Optional[int] = None
    processed_samples: Optional[int] = None
    wide_resolution_hz: Optional[float] = None

    def to_dict(self) -> dict[str, Any]:
        """The keys of the tool's -j record, in its order, with these values ("channel" only
        when one was chosen, as with -k; "delay_samples" the delay compensated, as with -d,
        or None, as without it; "tags" only when tags were given, as with --tag; the
        wide-range figures only with wide_range, as with -w, -inf among them as the record's
        string "-inf")."""
        record: dict[str, Any] = {}
        for name, constant, omitted_when_none in _lorvenk.run_record_fields:
            value = constant if constant is not None else getattr(self, name, None)
            if isinstance(value, dict):  # the tags: a copy, and none when there are none
                value = dict(value) or None
            if value is not None or not omitted_when_none:
                record[name] = value
        # The band fields left out without a value are the wide-range figures: there, null or
        # not, once the analysis ran.
        record["bands"] = [
            {name: _record_value(getattr(band, name))
             for name, _, omitted_when_none in _lorvenk.band_record_fields
             if self.wide_range or not omitted_when_none}
            for band in self.bands
        ]
        return record

    def to_frame(self) -> pandas.DataFrame:
        """A pandas DataFrame of one row per band, in the band order: in each row every key of
        to_dict() but "bands", then the band's figures, then a column per tag, "tags.KEY"; the columns
        that read_records() gives for the -j record of the same run. Needs pandas
        (python3-pandas)."""
        return _frame([self.to_dict()])


@_dataclass(frozen=True)
class Trace:
    """The per-frame figures of the tool's -p trace, one row per frame pair read.

    frame (int32) and time_s (the frame's start, frame * 0.02 s) number the rows; active
    (bool) tells the analysed ones. ref_db, proc_db and gain_db have one column per band the
    walk reaches: the frame's floored mean band energy in dB, 10*log10(mean), and
    proc_db - ref_db. ref_dbfs and proc_dbfs, likewise, hold the band's level in the frame in
    dBFS (the -p columns ref_dbfs_B and proc_dbfs_B), NaN where every bin of the band was 0.
    An inactive frame's row holds NaN, where -p leaves its cells empty. With a delay, the rows
    are the frame pairs after the late signal's first samples were dropped, and delay_samples
    tells how many (None without a delay); delay_confidence is an estimate's confidence (None
    unless the delay was estimated), drift_ppm its drift (None likewise; see Result).
    """

    frame: np.ndarray
    time_s: np.ndarray
    active: np.ndarray
    ref_db: np.ndarray
    proc_db: np.ndarray
    gain_db: np.ndarray
    ref_dbfs: np.ndarray
    proc_dbfs: np.ndarray
    delay_samples: Optional[int] = None
    delay_confidence: Optional[float] = None
    drift_ppm: Optional[float] = None


class DelayEstimate(int):
    """What estimate_delay() found: the lag in samples, as the int it is, with its confidence.

    It compares, adds and formats as the plain lag, so code that takes the lag as an int keeps
    working; lag gives it as a plain int, and confidence how clearly the delay stood out, 0 to
    1 (see measure()'s delay=). The lag is the delay at the signals' first sample: drift_ppm
    tells how fast it drifted (millionths of a sample per sample; 0.0 where it held), and
    drift_samples how far it moved over the signals given, up to where the shorter ends.
    """

    confidence: float
    drift_ppm: float
    drift_samples: int

    def __new__(cls, lag: int, confidence: float, drift_ppm: float = 0.0,
                drift_samples: int = 0) -> "DelayEstimate":
        made = super().__new__(cls, lag)
        made.confidence = confidence
        made.drift_ppm = drift_ppm
        made.drift_samples = drift_samples
        return made

    def __getnewargs__(self) -> tuple[int, float, float, int]:
        # Pickled (to another process, say) with its confidence and drift.
        return int(self), self.confidence, self.drift_ppm, self.drift_samples

    @property
    def lag(self) -> int:
        return int(self)

    def __str__(self) -> str:
        return str(int(self))

    def __repr__(self) -> str:
        drift = (f", drift_ppm={self.drift_ppm!r}, drift_samples={self.drift_samples!r}"
                 if self.drift_ppm != 0.0 else "")
        return f"DelayEstimate(lag={int(self)}, confidence={self.confidence!r}{drift})"


def _record_value(value: Any) -> Any:
    """A value as a -j record holds it: JSON has no infinity, so -inf is the string "-inf"."""
    return "-inf" if isinstance(value, float) and value == float("-inf") else value


def _is_path(value: object) -> bool:
    return isinstance(value, (str, bytes, _os.PathLike))


def _path_bytes(name: str, value: Any) -> tuple[bytes, str]:
    path = _os.fspath(value)
    encoded = _os.fsencode(path)
    if b"\0" in encoded:
        raise ArgumentError(f"{name} path holds a NUL character")
    return encoded, _os.fsdecode(path)


def _check_array(name: str, value: np.ndarray) -> None:
    if value.ndim != 1:
        raise ArgumentError(
            f"{name} must be a one-dimensional array, not a {value.ndim}-dimensional one "
            f"of shape {value.shape}"
        )
    if not value.flags.c_contiguous:
        raise ArgumentError(
            f"{name} must be contiguous, not a view with a step of {value.strides[0]} bytes: "
            f"pass numpy.ascontiguousarray({name})"
        )


# The 16-bit scale, on which the measurement takes its samples: full scale is +-32768.
_SIXTEEN_BIT_SCALE = 32768.0


def _full_scale(full_scale: Any) -> Optional[float]:
    """None (the 16-bit scale, as given), or a power of two: the value that stands for full
    scale in float arrays (1.0 for samples within +-1)."""
    if full_scale is None:
        return None
    if isinstance(full_scale, bool) or not isinstance(full_scale, _numbers.Real):
        raise ArgumentError(
            f"full_scale must be a number, such as 1.0 for float samples within +-1, not "
            f"{type(full_scale).__name__}")
    value = float(full_scale)
    if not (_math.isfinite(value) and value > 0 and _math.frexp(value)[0] == 0.5):
        raise ArgumentError(
            f"full_scale must be a power of two, such as 1.0 (float samples within +-1) or "
            f"32768.0 (the 16-bit scale), so that scaling changes no bit; not {full_scale!r}")
    return value


def _signal(name: str, value: Any, full_scale: Optional[float] = None
            ) -> tuple[Union[bytes, np.ndarray], Optional[str]]:
    if _is_path(value):
        return _path_bytes(name, value)
    if not isinstance(value, _np.ndarray):
        raise ArgumentError(
            f"{name} must be a path or a one-dimensional numpy array of int16, float32 or "
            f"float64 samples, not {type(value).__name__}"
        )
    if value.dtype not in _SAMPLE_TYPES:
        raise ArgumentError(
            f"{name} must hold int16 samples or float32 or float64 samples on the 16-bit "
            f"scale, not {value.dtype}: convert it explicitly, as a conversion may change values"
        )
    _check_array(name, value)
    if value.dtype == _np.int16:
        return value, None
    # A NaN or an infinity would run through every sum and leave figures without meaning.
    _check_finite(name, value, "samples must be finite")
    # A power of two: the scaled samples are exact, the figures those of the same values on
    # the 16-bit scale.
    factor = _SIXTEEN_BIT_SCALE / full_scale if full_scale is not None else 1.0
    if value.dtype == _np.float64:
        # Rounded once, to the nearest single-precision value: then measured as float32.
        with _np.errstate(over="ignore"):
            single = (value * factor if factor != 1.0 else value).astype(_np.float32)
        _check_finite(name, value, "samples must be finite in single precision"
                      + (" once scaled to the 16-bit scale" if factor != 1.0 else ""), single)
        return single, None
    if factor != 1.0:
        with _np.errstate(over="ignore"):
            scaled = value * _np.float32(factor)
        _check_finite(name, value, "samples must be finite once scaled to the 16-bit scale",
                      scaled)
        return scaled, None
    return value, None


def _scale_of(value: Any) -> tuple[str, float]:
    """What scale a signal seems to be on: "unit" for a float array within +-1 (not all 0),
    "float" for another float array, "int16" for an int16 array, "file" for a path; and the
    float array's peak."""
    if not isinstance(value, _np.ndarray) or value.dtype not in _SAMPLE_TYPES:
        return "file", 0.0
    if value.dtype == _np.int16:
        return "int16", 0.0
    if value.size == 0:
        return "float", 0.0
    peak = float(max(value.max(), -value.min()))
    return ("unit" if 0.0 < peak <= 1.0 else "float"), peak


_SCALE_WORDS = {"int16": "an int16 array, on the 16-bit scale",
                "file": "a file, read on the 16-bit scale",
                "float": "a float array on the 16-bit scale"}


def _warn_of_scale(reference: Any, processed: Any, full_scale: Optional[float]) -> None:
    """Warns (ScaleWarning) of float arrays within +-1 given without full_scale: they are
    measured as 16-bit values about 90 dB down, where the energy floor swamps quiet bands.
    The warning names the signals within +-1 and, where only one is, the other's scale."""
    if full_scale is not None:
        return
    scales = {"reference": _scale_of(reference), "processed": _scale_of(processed)}
    unit = [name for name, (kind, _) in scales.items() if kind == "unit"]
    if not unit:
        return
    peaks = " and ".join(f"{scales[name][1]:.6g}" for name in unit)
    if len(unit) == 2:
        what = f"reference and processed are float arrays within +-1 (peaks {peaks})"
    else:
        other = "processed" if unit == ["reference"] else "reference"
        what = (f"mixed scales: {unit[0]} is a float array within +-1 (peak {peaks}), "
                f"{other} is {_SCALE_WORDS[scales[other][0]]}")
    _warnings.warn(ScaleWarning(
        f"{what}; float arrays are measured on the 16-bit scale (full scale +-32768), where "
        f"samples within +-1 sit about 90 dB down and the energy floor swamps quiet bands: "
        f"give full_scale=1.0 to measure them as their 16-bit equivalents (int16 arrays and "
        f"files keep their own scale)"), stacklevel=3)


def _check_finite(name: str, value: np.ndarray, rule: str,
                  rounded: Optional[np.ndarray] = None) -> None:
    finite = _np.isfinite(value if rounded is None else rounded)
    if not finite.all():
        where = int(_np.flatnonzero(~finite)[0])
        raise ArgumentError(f"{name} holds {value[where]} at sample {where}: {rule}")


def _flags(value: Any) -> tuple[Union[None, bytes, np.ndarray], Optional[str]]:
    if value is None:
        return None, None
    if _is_path(value):
        return _path_bytes("vad", value)
    if not isinstance(value, _np.ndarray) or value.dtype.kind not in "biu":
        what = f"array of {value.dtype}" if isinstance(value, _np.ndarray) else type(value).__name__
        raise ArgumentError(
            f"vad must be None, a path or a one-dimensional array of integer flags, not {what}"
        )
    _check_array("vad", value)
    # One 16-bit flag per frame: non-zero is active, whatever the width of the caller's type.
    return (value != 0).astype(_np.int16), None


def _rate(fs: Any) -> float:
    if isinstance(fs, bool) or not isinstance(fs, _numbers.Real):
        raise ArgumentError(_BAD_RATE)
    try:
        return float(fs)
    except OverflowError:
        raise ArgumentError(_BAD_RATE) from None


# The extension judges the values of the options it shares with the tool by the tool's own
# checks, and raises the tool's message (without the blank line and the usage text the tool
# prints after it); here they are only converted to the types it takes. An argument of a type
# that no value of the option has gets the same message.
_INT64 = (-(2**63), 2**63 - 1)


def _whole(value: int) -> int:
    """A whole number as the extension takes it: one beyond 64 bits is held at the nearest
    end, where it is out of every option's range all the same."""
    return min(max(int(value), _INT64[0]), _INT64[1])


def _channel(channel: Any) -> Optional[int]:
    """-k's value: None, or a whole number."""
    if channel is None:
        return None
    if isinstance(channel, bool) or not isinstance(channel, _numbers.Integral):
        raise ArgumentError(_BAD_CHANNEL)
    return _whole(channel)


def _threads(threads: Any) -> int:
    """--threads' value: None (one thread, none started), or a whole number: 0 for the CPUs
    this process may use, at most 64 (the tool's default)."""
    if threads is None:
        return 1
    if isinstance(threads, bool) or not isinstance(threads, _numbers.Integral):
        raise ArgumentError(_BAD_THREADS)
    return _whole(threads)


def _delay(delay: Any) -> Optional[bytes]:
    """-d's value as the tool's parser reads it: None, a whole number of samples (negative:
    the reference runs late), "auto" or "auto:MS" with MS from 1 to 10000."""
    if delay is None:
        return None
    if isinstance(delay, _numbers.Integral) and not isinstance(delay, bool):
        return str(int(delay)).encode()
    if isinstance(delay, str):
        return delay.encode("utf-8", "surrogateescape")
    raise ArgumentError(_BAD_DELAY)


def _text_bytes(text: str) -> bytes:
    return text.encode("utf-8", "surrogateescape")


def _tags(tags: Any) -> list[tuple[bytes, bytes]]:
    """--tag's values from a mapping of str to str: its (key, value) pairs as bytes, in its
    order."""
    if tags is None:
        return []
    if not isinstance(tags, _Mapping):
        raise ArgumentError(f"tags must be a dict of str to str, not {type(tags).__name__}")
    pairs = []
    for key, value in tags.items():
        if not isinstance(key, str) or not isinstance(value, str):
            raise ArgumentError(
                f"tags must be a dict of str to str, not one with {key!r}: {value!r}")
        pairs.append((_text_bytes(key), _text_bytes(value)))
    return pairs


def _float(value: Any) -> float:
    """A real number as a float; one beyond a float's range as the infinity of its sign."""
    try:
        return float(value)
    except OverflowError:
        return _math.inf if value > 0 else -_math.inf


def _resolution(resolution: Any) -> Optional[float]:
    """--resolution's value: None, or a real number."""
    if resolution is None:
        return None
    if isinstance(resolution, bool) or not isinstance(resolution, _numbers.Real):
        raise ArgumentError(_BAD_RESOLUTION)
    return _float(resolution)


def _search_range(max_ms: Any) -> bytes:
    if isinstance(max_ms, bool) or not isinstance(max_ms, _numbers.Integral):
        raise ArgumentError(_BAD_DELAY)
    return f"auto:{int(max_ms)}".encode()


class _Stopped(Exception):
    """A measurement of measure_many() stopped because the call ends early."""


def _raise_fault(fault: Exception) -> None:
    kind, message, reason = fault.args
    error = {"file": FileError, "delay": DelayNotFound, "stopped": _Stopped}.get(
        kind, ArgumentError)(_os.fsdecode(message))
    if reason and isinstance(error, OSError):
        # The system's reason as OSError gives it; its words are in the message already.
        error.errno = reason
    raise error from None


def _band_edges(bands: Any) -> Union[None, bytes, list[float]]:
    """-b's value: None, a name (a preset's, "bark", "octave" or "telephone", or not) as
    bytes, or a sequence of numbers as floats."""
    if bands is None:
        return None
    if isinstance(bands, str):
        return _text_bytes(bands)
    if isinstance(bands, bytes) or not isinstance(bands, (_Sequence, _np.ndarray)):
        raise ArgumentError(_BAD_BANDS)
    edges = []
    for edge in bands:
        if isinstance(edge, bool) or not isinstance(edge, _numbers.Real):
            raise ArgumentError(_BAD_BANDS)
        edges.append(_float(edge))
    return edges


def _run(reference: Any, processed: Any, fs: Any, vad: Any, bands: Any, channel: Any,
         threads: Any, delay: Any, want_trace: bool, wide_range: bool = False,
         full_scale: Optional[float] = None, tags: Any = None, resolution: Any = None):
    ref_input, ref_name = _signal("reference", reference, full_scale)
    proc_input, proc_name = _signal("processed", processed, full_scale)
    vad_input, vad_name = _flags(vad)
    # The options the tool takes too, by their names, each as the type the extension takes
    # it; there they are judged as the tool judges its words.
    options = {"fs": _rate(fs), "bands": _band_edges(bands), "channel": _channel(channel),
               "threads": _threads(threads), "delay": _delay(delay), "tags": _tags(tags),
               "resolution": _resolution(resolution)}
    try:
        figures = _lorvenk.run(ref_input, proc_input, vad_input, options, want_trace,
                               wide_range=wide_range, stop=getattr(_pair_worker, "stop", None))
    except _lorvenk.Fault as fault:
        _raise_fault(fault)
    return figures


def _built(cls: Any, values: Mapping[str, Any], **given: Any) -> Any:
    """An instance of the dataclass `cls` from the record fields' values by name: each of its
    fields that the records have (where one is None and the class has a default, the default),
    then `given`."""
    kwargs = {}
    for field in _dataclass_fields(cls):
        if field.name in given or field.name not in values:
            continue
        value = values[field.name]
        has_default = (field.default is not _MISSING or field.default_factory is not _MISSING)
        if value is not None or not has_default:
            kwargs[field.name] = value
    return cls(**kwargs, **given)


def measure(
    reference: Signal,
    processed: Signal,
    fs: float,
    vad: Flags = None,
    bands: Bands = None,
    channel: Optional[int] = None,
    threads: Optional[int] = None,
    delay: Delay = None,
    tags: Optional[Mapping[str, str]] = None,
    wide_range: bool = False,
    full_scale: Optional[float] = None,
    resolution: Optional[float] = None,
) -> Result:
    """Measures the gain per band of `processed` against `reference`, as the lorvenk tool does.

    reference, processed: a path (str, bytes or os.PathLike), read as the tool reads -i and
        -o: headerless 16-bit little-endian PCM, or an audio file that libsndfile reads (WAV,
        AIFF, FLAC, ...: one channel, its samples v within +-1 taken as v * 32768). Or a
        contiguous one-dimensional numpy array: int16 samples, or finite float32 samples on
        the 16-bit scale (full scale +-32768, or see full_scale), which give the figures of
        int16 samples of the same values, or float64 samples on that scale, each rounded once
        to the nearest float32 and then measured as float32 samples (one that is not finite
        in single precision is refused). The two may mix. The measurement stops at the first
        incomplete frame of either signal.
    fs: the sampling rate in Hz: 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100,
        48000, 88200 or 96000 (rounded to single precision first, as -r reads it). An audio
        file at another rate is refused.
    vad: None to analyse every frame, or one flag per 20 ms frame pair, non-zero for an
        active one: a path to a 16-bit flag file (as -v) or a one-dimensional array of any
        integer or bool type. Too few flags is a fault, extra flags are not read.
    bands: None for the compiled-in upper edges 4000, 8000, 16000, 20000 Hz, 1 to 25 upper
        edges in Hz, rising, or the name of a preset ("bark", "octave", "telephone"), whose
        edges follow fs, as -b takes them.
    channel: as -k, the channel (from 1) of a multi-channel audio file to measure; a
        multi-channel file without one is refused, a mono file or raw signal ignores it.
    threads: as --threads, the threads that analyse a long input (past 10 s), 1 to 64; 0 for
        the CPUs this process may use, at most 64 (the tool's default); None for one, with no
        thread started. The figures are the same bits for every count.
    delay: as -d. None measures the signals as they are. A whole number N says the processed
        signal runs N samples behind the reference: its first N samples are dropped (for a
        negative N, the reference's first -N), after any file header, and the frame pairs
        (and flags) count from there. "auto" estimates N within +-1000 ms from the first 60 s
        of both signals, "auto:MS" within +-MS ms (1 to 10000), and then drops as above.
    tags: as --tag, a dict of str to str that the Result and its record carry, in its order:
        each key letters, digits, _ and -, each value text without a newline.
    wide_range: as -w, True runs the wide-range analysis beside the entry's (long
        Blackman-Harris frames, no floor) and gives each Band its figures: gain_db_wide,
        ref_level_dbfs_wide, proc_level_dbfs_wide, wide_frames and wide_limited, and the
        Result its wide_resolution_hz. Its frames take in the
        samples after the last whole 20 ms frame, where both signals hold them and no flags
        are given.
    resolution: as --resolution, the wide-range bins at most this many Hz apart (None: 2 Hz);
        a number turns wide_range on.
    full_scale: the value that stands for full scale in float arrays: None (or 32768.0) for
        the 16-bit scale, 1.0 for samples within +-1 (what soundfile and most audio
        libraries give), or another power of two. Float arrays are multiplied by
        32768 / full_scale, which changes no bit, so full_scale=1.0 gives for x / 32768 the
        figures of the int16 samples x, bit for bit. int16 arrays and files keep their own
        scale. A float array within +-1 given without full_scale warns with a
        lorvenk.ScaleWarning (on the 16-bit scale it sits about 90 dB down, where the energy
        floor swamps quiet bands); so does one beside a signal on the 16-bit scale.

    Returns a Result; result.to_dict() has the keys of the tool's -j record.
    Raises ArgumentError (a ValueError) for a bad argument and FileError (an OSError) for a
    file, both lorvenk.Error, with the tool's own message where it has one; a refused delay
    estimate raises DelayNotFound, also a lorvenk.Error. The interpreter lock is released
    while the delay is estimated and the frames are measured; arrays are read, never changed.
    """
    if not isinstance(wide_range, bool):
        raise ArgumentError(f"wide_range must be True or False, not {wide_range!r}")
    scale = _full_scale(full_scale)
    _warn_of_scale(reference, processed, scale)
    fields = _run(reference, processed, fs, vad, bands, channel, threads, delay, False,
                  wide_range, scale, tags, resolution)
    wide_range = wide_range or resolution is not None  # as --resolution turns -w on
    # Built by name from the record fields (outputs/record_fields.cpp): a field there is the
    # attribute of the same name here.
    return _built(Result, fields, bands=[_built(Band, band) for band in fields["bands"]],
                  wide_range=wide_range)


def trace(
    reference: Signal,
    processed: Signal,
    fs: float,
    vad: Flags = None,
    bands: Bands = None,
    channel: Optional[int] = None,
    threads: Optional[int] = None,
    delay: Delay = None,
    full_scale: Optional[float] = None,
) -> Trace:
    """The per-frame figures of the tool's -p trace for the same arguments as measure().

    Returns a Trace of numpy arrays with one row per frame pair read: frame, time_s, active,
    and ref_db, proc_db, gain_db, ref_dbfs, proc_dbfs with one column per band the walk
    reaches (NaN where the -p file leaves a cell empty). Formatted with "%.6f", the levels are
    the cells of the -p file; with a delay, those of the -p file of the same -d, and
    delay_samples is the delay compensated. Raises what measure() raises.
    """
    scale = _full_scale(full_scale)
    _warn_of_scale(reference, processed, scale)
    figures = _run(reference, processed, fs, vad, bands, channel, threads, delay, True,
                   full_scale=scale)
    rows, delay_samples, delay_confidence, drift_ppm = figures
    active, ref_db, proc_db, gain_db, ref_dbfs, proc_dbfs = rows
    frame = _np.arange(active.shape[0], dtype=_np.int32)
    return Trace(
        frame=frame,
        time_s=frame / 50.0,
        active=active,
        ref_db=ref_db,
        proc_db=proc_db,
        gain_db=gain_db,
        ref_dbfs=ref_dbfs,
        proc_dbfs=proc_dbfs,
        delay_samples=delay_samples,
        delay_confidence=delay_confidence,
        drift_ppm=drift_ppm,
    )


def estimate_delay(
    reference: Signal,
    processed: Signal,
    fs: float,
    max_ms: int = 1000,
    channel: Optional[int] = None,
    full_scale: Optional[float] = None,
) -> DelayEstimate:
    """The delay that measure(..., delay="auto:MS") would compensate, in samples, with its
    confidence: a DelayEstimate, an int with a confidence attribute.

    Positive: the processed signal runs that many samples behind the reference; negative:
    ahead of it. The estimate is a cross-correlation with phase-transform weighting over the
    first 60 s of both signals (or all of them when shorter), the lag of its highest peak
    within +-max_ms milliseconds (1 to 10000). reference, processed, fs, channel and
    full_scale are read and checked as measure() reads and checks them.

    The confidence, 0 to 1, tells how clearly the delay stands out (as the manual page
    defines it); below 0.25 the estimate is refused. Raises DelayNotFound (a lorvenk.Error)
    with the tool's message when the estimate cannot be trusted: either signal silent, no
    peak clearly above the others (unrelated signals), signals that repeat themselves
    within the range (a steady tone, a pulse train, a loop), a delay that jumps from one value
    to another part way through, or one whose drift takes it out of the range. A delay that
    drifts (a processing on its own clock) is found in stretches of 2 s: the lag is then the
    delay at the first sample, and drift_ppm and drift_samples tell its drift (see
    DelayEstimate); measure() reads the processed frames along it. Otherwise raises what
    measure() raises. The interpreter lock is
    released while the delay is estimated.
    """
    scale = _full_scale(full_scale)
    _warn_of_scale(reference, processed, scale)
    ref_input, _ = _signal("reference", reference, scale)
    proc_input, _ = _signal("processed", processed, scale)
    try:
        lag, confidence, drift_ppm, drift_samples = _lorvenk.estimate(
            ref_input, proc_input,
            {"fs": _rate(fs), "channel": _channel(channel), "delay": _search_range(max_ms)})
    except _lorvenk.Fault as fault:
        _raise_fault(fault)
    return DelayEstimate(lag, confidence, drift_ppm, drift_samples)


# The thread of measure_many() that measures a pair: its `stop`, an Event that ends the
# measurement early when set.
_pair_worker = _threading.local()


def _worker_count(workers: Any) -> int:
    if workers is None:
        return _lorvenk.default_threads()
    if isinstance(workers, bool) or not isinstance(workers, _numbers.Integral) or workers < 1:
        raise ArgumentError(f"workers must be None or a whole number from 1, not {workers!r}")
    return int(workers)


def _pair_signals(index: int, pair: Any) -> tuple[Any, Any, Any]:
    if not isinstance(pair, (tuple, list)) or len(pair) not in (2, 3):
        what = type(pair).__name__
        what = f"a {what} of {len(pair)}" if isinstance(pair, (tuple, list)) else what
        raise ArgumentError(
            f"pair {index} must be (reference, processed) or (reference, processed, vad), "
            f"not {what}"
        )
    return pair[0], pair[1], pair[2] if len(pair) == 3 else None


def _measure_pair(index: int, pair: Any, fs: Any, stop: Any, options: dict) -> Result:
    reference, processed, vad = _pair_signals(index, pair)
    _pair_worker.stop = stop
    try:
        return measure(reference, processed, fs, vad=vad, **options)
    finally:
        _pair_worker.stop = None


def _described(signal: Any) -> str:
    if isinstance(signal, _np.ndarray):
        return f"an array of {signal.size} {signal.dtype} items"
    return repr(signal)


def _name_pair(error: BaseException, index: int, pair: Any) -> None:
    """Tells the pair on the exception: error.pair_index, error.pair, and a note."""
    error.pair_index = index
    error.pair = pair
    if hasattr(error, "add_note"):
        members = ", ".join(_described(s) for s in pair) if isinstance(pair, (tuple, list)) else ""
        error.add_note(f"lorvenk.measure_many: pair {index} ({members})")


def measure_many(
    pairs: Iterable[Sequence[Any]],
    fs: float,
    *,
    workers: Optional[int] = None,
    errors: str = "raise",
    **options: Any,
) -> list[Any]:
    """Measures each pair as measure() does, several at once, and returns the Results in the
    order of `pairs`.

    pairs: an iterable of (reference, processed) or (reference, processed, vad) items, each a
        path or an array as measure() takes them; it is read as the measurements go, a few
        pairs ahead of them.
    fs and the other keyword arguments (bands, channel, threads, delay, tags, ...) are
        measure()'s, the same for every pair.
    workers: the pairs measured at once, each on a thread of its own without the interpreter
        lock; None for the tool's default thread count, the CPUs this process may use, at
        most 8.
    errors: "raise" raises the first failure in the order of `pairs`, once the measurements
        already under way have stopped; "return" puts the exception in the failed pair's
        place and goes on. Either way the exception tells its pair: error.pair_index,
        error.pair (the item as given) and, from Python 3.11, a note.

    The figures are those of measure() on each pair, bit for bit, for any count of workers.
    Ctrl-C stops the measurements under way and raises KeyboardInterrupt.
    """
    if errors not in ("raise", "return"):
        raise ArgumentError(f'errors must be "raise" or "return", not {errors!r}')
    if "vad" in options:
        raise ArgumentError("vad is given with each pair: (reference, processed, vad)")
    # A bad keyword fails at once, not once per pair.
    _MEASURE_PARAMETERS.bind(None, None, fs, **options)
    try:
        _lorvenk.check_tags(_tags(options.get("tags")))
    except _lorvenk.Fault as fault:
        _raise_fault(fault)
    count = _worker_count(workers)
    stop = _threading.Event()
    results: list[Any] = []
    pending: _collections.deque = _collections.deque()

    def settle() -> None:
        index, pair, future = pending.popleft()
        try:
            results.append(future.result())
        except Exception as error:
            _name_pair(error, index, pair)
            if errors == "raise":
                raise
            results.append(error)

    pool = _ThreadPoolExecutor(max_workers=count, thread_name_prefix="lorvenk")
    try:
        for index, pair in enumerate(pairs):
            future = pool.submit(_measure_pair, index, pair, fs, stop, options)
            pending.append((index, pair, future))
            if len(pending) >= 2 * count:
                settle()
        while pending:
            settle()
    except BaseException:
        # A failure raised, Ctrl-C, or `pairs` itself failing: no pair is begun any more, and
        # those under way stop at their next block.
        stop.set()
        pool.shutdown(wait=True, cancel_futures=True)
        raise
    pool.shutdown(wait=True)
    return results


_MEASURE_PARAMETERS = _inspect.signature(measure)


def _pandas():
    try:
        import pandas
    except ImportError:
        raise ImportError(
            "Result.to_frame() and lorvenk.read_records() need pandas, which this Python "
            "cannot import: install python3-pandas (apt-get install python3-pandas)"
        ) from None
    return pandas


# Every tag's column is its key after this prefix, so that no tag takes a field's column
# whatever its key ("version", "band", ...), and tag columns are told apart by their names.
_TAG_PREFIX = "tags."
# The keys of a record that are not a column each: the bands give the rows, the tags columns.
_NOT_COLUMNS = ("bands", "tags")
# The figures that the records hold as single-precision values, written with 9 digits.
_SINGLE_PRECISION = ("fs", "low_hz", "high_hz", "ratio")


def _frame(records: list[dict]) -> pandas.DataFrame:
    """One row per record and band: the record's keys, its band's, then its tags, each the
    column "tags.KEY"."""
    pandas = _pandas()
    run_fields: dict[str, None] = {}
    band_fields: dict[str, None] = dict.fromkeys(Band.__dataclass_fields__)
    for record in records or [_EMPTY_RECORD]:
        run_fields.update(dict.fromkeys(k for k in record if k not in _NOT_COLUMNS))
        for band in record.get("bands") or []:
            band_fields.update(dict.fromkeys(band))
    fields = {**run_fields, **band_fields}
    tag_columns: dict[str, None] = {}
    rows = []
    for record in records:
        run = {k: v for k, v in record.items() if k not in _NOT_COLUMNS}
        tags = {f"{_TAG_PREFIX}{k}": v for k, v in (record.get("tags") or {}).items()}
        tag_columns.update(dict.fromkeys(tags))
        rows.extend({**run, **band, **tags} for band in record.get("bands") or [])
    return pandas.DataFrame(rows, columns=[*fields, *tag_columns])


def _is_number(value: Any) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def _is_text(value: Any) -> bool:
    """Text as a record holds it: UTF-8 (no lone surrogate), without a 0 character."""
    if not isinstance(value, str) or "\0" in value:
        return False
    try:
        value.encode("utf-8")
    except UnicodeEncodeError:
        return False
    return True


def _is_figure(value: Any) -> bool:
    return value is None or value == "-inf" or _is_number(value)


def _band_fault(band: Any, position: int) -> Optional[str]:
    which = f'band {position} of "bands"'
    if not isinstance(band, dict):
        return f"{which} is not an object"
    number = band.get("band")
    if not (isinstance(number, int) and not isinstance(number, bool) and 0 <= number <= 1000000):
        return f"{which} has no band number"
    if not (_is_number(band.get("low_hz")) and _is_number(band.get("high_hz"))):
        return f'{which} has no edges in "low_hz" and "high_hz"'
    if "gain_db" not in band or not _is_figure(band["gain_db"]):
        return f'{which} has no "gain_db"'
    for name in ("gain_db_precise", "gain_db_wide"):
        if name in band and not _is_figure(band[name]):
            return f'{which} has a "{name}" that is not a number'
    return None


def _record_fault(record: Any) -> Optional[str]:
    """Why the tools' summary, check and report refuse a parsed line, or None: the same rules,
    and the same reasons but for a line with no "bands" at all, which says what to write."""
    if not isinstance(record, dict):
        return "not a JSON object"
    if "bands" not in record:
        return ('no "bands" list: write one record per run, as -j and '
                "json.dumps(result.to_dict()) do")
    for name in ("reference", "processed"):
        if not _is_text(record.get(name)):
            return f'no file name in "{name}"'
    for names, reason in ((("tool", "version"), '"tool" or "version" is not text'),
                          (("band_preset",), '"band_preset" is not text')):
        if any(record.get(n) is not None and not _is_text(record[n]) for n in names):
            return reason
    channel = record.get("channel")
    if channel is not None and not (isinstance(channel, int) and not isinstance(channel, bool)
                                    and 1 <= channel <= 1000000):
        return '"channel" is not a channel number'
    fs = record.get("fs")
    if fs is not None and not (_is_number(fs) and fs > 0):
        return '"fs" is not a rate'
    tags = record.get("tags")
    if tags is not None:
        if not isinstance(tags, dict):
            return '"tags" is not an object'
        for key, value in tags.items():
            if not _is_text(value) or not _is_text(key):
                return f'tag "{key}" is not text'
    if not isinstance(record["bands"], list):
        return 'no "bands" list'
    for position, band in enumerate(record["bands"]):
        fault = _band_fault(band, position)
        if fault is not None:
            return fault
    return None


def _refuse_constant(name: str) -> None:
    raise ValueError(f"{name} is not a JSON number")


def _parsed_line(data: bytes) -> Any:
    """A line as JSON, strictly: UTF-8, no NaN or Infinity, no number beyond a double; a
    ValueError with the tools' reason for anything else."""
    try:
        text = data.decode("utf-8")
        record = _json.loads(text, parse_constant=_refuse_constant)
    except UnicodeDecodeError as error:
        raise ValueError(f"not JSON (at byte {error.start + 1}, not UTF-8)") from None
    except _json.JSONDecodeError as error:
        raise ValueError(f"not JSON (at byte {error.pos + 1})") from None
    except ValueError:
        raise ValueError("not JSON (NaN or Infinity)") from None
    except RecursionError:
        raise ValueError("not JSON (nested too deep)") from None
    if _has_infinity(record):
        raise ValueError("not JSON (a number out of range)")
    return record


def _has_infinity(value: Any) -> bool:
    """A float that JSON text gave as infinite (1e999): out of a double's range. Nested
    values are walked without recursion."""
    pending = [value]
    while pending:
        item = pending.pop()
        if isinstance(item, float) and item in (float("inf"), float("-inf")):
            return True
        if isinstance(item, dict):
            pending.extend(item.values())
        elif isinstance(item, list):
            pending.extend(item)
    return False


def _single_precision(values: dict) -> None:
    for key in _SINGLE_PRECISION:
        if isinstance(values.get(key), (int, float)):
            values[key] = float(_np.float32(values[key]))


def _infinities(values: dict) -> None:
    """The string "-inf" of a record's figure as the number it stands for."""
    for key, value in values.items():
        if value == "-inf":
            values[key] = float("-inf")


def read_records(paths: Union[str, os.PathLike[str], Iterable[Union[str, os.PathLike[str]]]]
                 ) -> pandas.DataFrame:
    """The -j records of one file or of several (a path, or an iterable of paths), in one
    pandas DataFrame: a row per run and band, in the files' order, with the columns of
    Result.to_frame() and one column per tag, "tags.KEY" (empty where a run has not that
    tag).

    fs, low_hz, high_hz and ratio are read as the single-precision values the records write
    with 9 digits, so that they equal the Result's; the other figures are as written. A run
    that analysed no frame lists no band and gives no row. A line that summary, check and
    report refuse (not UTF-8 JSON, NaN, Infinity or a number beyond a double in it, no file
    names, no "bands" list, a band without its number, edges or "gain_db", a figure that is
    not a number) raises ValueError naming its file, its line and why; a file that cannot be
    opened what open() raises. Needs pandas (python3-pandas).
    """
    _pandas()
    names = [paths] if _is_path(paths) else list(paths)
    records = []
    for name in names:
        with open(name, "rb") as lines:
            # Lines end at "\n" only, as the tools read them; blank ones are skipped.
            for number, line in enumerate(lines, 1):
                if not line.strip(b" \t\r\n"):
                    continue
                try:
                    record = _parsed_line(line)
                    fault = _record_fault(record)
                except ValueError as error:
                    fault = str(error)
                if fault is not None:
                    raise ValueError(
                        f"{_os.fsdecode(name)}, line {number}: not a -j record ({fault})")
                _single_precision(record)
                for band in record["bands"]:
                    _single_precision(band)
                    _infinities(band)
                records.append(record)
    return _frame(records)


# The keys of a record, for the columns of a frame without records.
_EMPTY_RECORD = Result([], 0, 0, "all", 8000.0, None, None, None).to_dict()


def _annotation_names() -> dict[str, Any]:
    """What the annotations' names stand for at run time."""
    import os
    import typing

    class _PandasTypes:
        # pandas.DataFrame where pandas imports, else Any.
        def __getattr__(self, name: str) -> Any:
            try:
                import pandas
            except ImportError:
                return typing.Any
            return getattr(pandas, name)

    names: dict[str, Any] = {name: getattr(typing, name) for name in
                             ("Any", "Iterable", "Mapping", "Optional", "Sequence", "Union")}
    names.update(os=os, np=_np, pandas=_PandasTypes())
    names["Signal"] = typing.Union[str, bytes, os.PathLike[str], os.PathLike[bytes], _np.ndarray]
    names["Flags"] = typing.Optional[names["Signal"]]
    names["Delay"] = typing.Union[None, int, str]
    names["Bands"] = typing.Union[None, str, typing.Sequence[float]]
    return names


def _resolve_annotations() -> None:
    """The annotations of the API as the objects they name, so that typing.get_type_hints()
    resolves them although their names are not the module's (dir(lorvenk) is the API)."""
    names = {**globals(), **_annotation_names()}
    holders = []
    for name in __all__:
        value = globals()[name]
        if _inspect.isclass(value):
            holders.append(value)
            holders.extend(v for v in vars(value).values() if _inspect.isfunction(v))
        elif _inspect.isfunction(value):
            holders.append(value)
    for holder in holders:
        annotations = getattr(holder, "__annotations__", {})
        for key, text in list(annotations.items()):
            if isinstance(text, str):
                annotations[key] = eval(text, names)


_resolve_annotations()
del annotations


def __dir__() -> list[str]:
    # The API and the module's own dunder names; the helpers above stay out of sight.
    return sorted({*__all__, *(name for name in globals() if name.startswith("__"))})
