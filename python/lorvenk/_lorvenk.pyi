# The extension under lorvenk/__init__.py; its arguments are checked there.
from typing import Optional, Union

import numpy as np

version: str
band_slots: int

class Fault(Exception):
    # args: ("argument" or "file", the tool's message as the file system's bytes)
    ...

_Input = Union[bytes, np.ndarray]

def run(
    reference: _Input,
    processed: _Input,
    fs: float,
    flags: Optional[_Input],
    band_edges: Optional[list[float]],
    want_trace: bool,
) -> Union[
    tuple[int, int, list[tuple[int, float, float, float, float, float]]],
    tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray],
]: ...
