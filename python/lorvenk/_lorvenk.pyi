# The extension under lorvenk/__init__.py, which converts its arguments to these types; the
# values of the options shared with the tool are judged here, as the tool judges them.
import threading
from typing import Any, Optional, Sequence, Union

import numpy as np

version: str
# The fields of the -j record in order: (name, constant or None, left out when None); a
# field that is not a constant is the attribute of that name of Result, or of Band.
run_record_fields: list[tuple[str, Optional[str], bool]]
band_record_fields: list[tuple[str, Optional[str], bool]]
# The tool's message for a bad value of each option it shares with the module, by the
# option's keyword of run() ("fs", "bands", "channel", ...); the module raises it for an
# argument of a type that no value of the option has, too.
bad_messages: dict[str, str]

# Raises Fault with the tool's message for tags that --tag would refuse.
def check_tags(tags: Sequence[tuple[bytes, bytes]]) -> None: ...

class Fault(Exception):
    # args: ("argument", "file", "delay" or "stopped", the tool's message as the file
    # system's bytes, then a line with the system's reason where there is one; its errno or 0)
    ...

# A path, or a native one-dimensional array: int16 or float32 for a signal, int16 for flags.
_Input = Union[bytes, np.ndarray]

def run(
    reference: _Input,
    processed: _Input,
    flags: Optional[_Input],
    # The options the tool takes too, by name, each of its kind's type (None: not given):
    # "fs" (float), "bands" (bytes: a name, or a list of floats), "channel" (int), "threads"
    # (int; 1, none started, when left out; 0: the CPUs this process may use, at most 64),
    # "delay" (bytes: -d's value), "tags" (a sequence of (key, value) pairs of bytes),
    # "resolution" (float). Judged as the tool judges its words.
    options: dict[str, Any],
    want_trace: bool,
    wide_range: bool = False,  # as -w
    stop: Optional[threading.Event] = None,  # set: the run ends with the fault "stopped"
) -> Union[
    # The run's record fields by name (run_record_fields), "bands" holding one dict of the
    # band fields (band_record_fields) per band listed; the values as Result and Band hold them.
    dict[str, Any],
    # (active, ref_db, proc_db, gain_db, ref_dbfs, proc_dbfs), delay_samples, delay_confidence,
    # drift_ppm
    tuple[
        tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray],
        Optional[int],
        Optional[float],
        Optional[float],
    ],
]: ...

def estimate(
    reference: _Input,
    processed: _Input,
    options: dict[str, Any],  # as run()'s; "delay" b"auto" or b"auto:MS", as -d takes them
) -> tuple[int, float, float, int]: ...  # the lag, its confidence, drift_ppm, drift_samples

def default_threads() -> int: ...  # the CPUs this process may use, at most 64
