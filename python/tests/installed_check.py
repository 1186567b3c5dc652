"""Run by CTest with PYTHONPATH at an installed prefix's package folder: the installed module
is the one imported, and it measures the example pair as the tool's entry says."""

import sys
from pathlib import Path

import lorvenk

prefix, examples = Path(sys.argv[1]).resolve(), Path(sys.argv[2])
assert Path(lorvenk.__file__).resolve().is_relative_to(prefix), lorvenk.__file__
result = lorvenk.measure(examples / "speech_16k.raw", examples / "speech_16k_lowpass3400.raw", 16000)
lines = ["%+10.6f dB  (%+7.2f%%)" % (b.gain_db, b.change_percent) for b in result.bands]
assert lines == [" -0.087242 dB  (  -1.99%)", "-11.897400 dB  ( -93.54%)"], lines
print("installed module", lorvenk.__version__, "at", lorvenk.__file__)
