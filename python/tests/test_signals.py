"""Signals while the module reads: Ctrl-C stops a measurement that would read on for long or for
ever, with its files closed and its threads joined; a signal whose handler returns changes
nothing, however often it interrupts a read from a FIFO."""

from __future__ import annotations

import os
import signal
import subprocess
import sys
import threading
import time
import wave
from pathlib import Path

import numpy as np
import pytest

import lorvenk
from conftest import GOLDEN

# Runs one call of the module on argv's inputs, says when it starts, and on KeyboardInterrupt
# tells whether the process holds the same descriptors and threads as before the call.
INTERRUPTED_CHILD = r"""
import os, sys
import lorvenk

call, reference, processed = sys.argv[1:4]
def held():
    return sorted(os.listdir("/proc/self/fd")), sorted(os.listdir("/proc/self/task"))
before = held()
print("reading", flush=True)
try:
    if call == "measure":
        lorvenk.measure(reference, processed, 16000, threads=4)
    elif call == "measure_many":
        # Four endless measurements on threads of their own, and two more waiting.
        lorvenk.measure_many([(reference, processed)] * 6, 16000, workers=4)
    elif call == "trace":
        lorvenk.trace(reference, processed, 16000)
    else:
        lorvenk.estimate_delay(reference, processed, 16000)
    print("returned", flush=True)
except KeyboardInterrupt:
    if call == "measure_many":
        # A joined Python thread may linger in /proc a moment before it is gone.
        import time
        for _ in range(200):
            if held() == before:
                break
            time.sleep(0.01)
    print("interrupted, same descriptors and threads:", held() == before, flush=True)
"""


@pytest.mark.parametrize(
    "call, reference, processed",
    [
        ("measure", "/dev/zero", "/dev/zero"),  # never ends, never waits
        ("trace", "/dev/zero", "/dev/zero"),
        ("measure_many", "/dev/zero", "/dev/zero"),
        # Waits for ever for its first bytes, then in a read, then in its open: a wait that a
        # signal interrupts is taken up again, unless Ctrl-C came.
        ("measure", "empty_fifo", "/dev/zero"),
        ("measure", "stalled_fifo", "/dev/zero"),
        ("estimate", "/dev/zero", "stalled_fifo"),
        ("measure", "/dev/zero", "writerless_fifo"),
    ],
)
def test_ctrl_c_stops_a_call_that_would_read_on(tmp_path: Path, call, reference, processed):
    for name in ["empty_fifo", "stalled_fifo", "writerless_fifo"]:
        os.mkfifo(tmp_path / name)
    # Writers that write no more: the FIFOs' reads wait rather than end.
    writers = [os.open(tmp_path / name, os.O_RDWR) for name in ["empty_fifo", "stalled_fifo"]]
    os.write(writers[1], bytes(1000))
    child = subprocess.Popen([sys.executable, "-c", INTERRUPTED_CHILD, call, reference, processed],
                             cwd=tmp_path, stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "reading\n"
        time.sleep(0.5)
        child.send_signal(signal.SIGINT)
        # Generous: the call stops within a fraction of a second, and without the checks it
        # never would.
        out, _ = child.communicate(timeout=10)
    finally:
        child.kill()
        child.wait()
        for writer in writers:
            os.close(writer)
    assert out == "interrupted, same descriptors and threads: True\n"
    assert child.returncode == 0


def feed_slowly(path: Path, data: bytes) -> None:
    """Writes `data` into the FIFO in small pieces with pauses, so that its reader waits."""
    try:
        with open(path, "wb", buffering=0) as fifo:
            for at in range(0, len(data), 3000):
                fifo.write(data[at:at + 3000])
                time.sleep(0.001)
    except BrokenPipeError:
        pass  # the reader gave up; the test tells why


def outcome(call):
    try:
        return call()
    except lorvenk.Error as error:
        return type(error), str(error)


@pytest.mark.parametrize("delay", [None, "auto", 700, -700])
def test_a_handled_signal_during_fifo_reads_changes_nothing(tmp_path: Path, delay):
    """The reference raw, the processed one as a WAV file, the flags: each through a FIFO
    while SIGUSR1, whose Python handler counts it, interrupts the reading thread every
    millisecond."""
    reference = GOLDEN / "signals/sp1_16k.raw"
    processed = GOLDEN / "signals/sp1_16k_lp3400.raw"
    flags = GOLDEN / "signals/sp1_16k.vad"
    wav = tmp_path / "processed.wav"
    with wave.open(str(wav), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(16000)
        w.writeframes(np.fromfile(processed, "<i2").tobytes())

    def measured(ref, proc, vad):
        # The figures and the delay; the paths differ.
        result = outcome(lambda: lorvenk.measure(ref, proc, 16000, vad=vad, delay=delay))
        return result if isinstance(result, tuple) else (result.bands, result.frames_read,
                                                         result.frames_analysed,
                                                         result.delay_samples)

    plain = measured(reference, wav, flags)
    assert plain != measured(reference, wav, None)  # the flags tell

    fifos = []
    feeders = []
    for name, source in [("ref", reference), ("proc", wav), ("vad", flags)]:
        fifo = tmp_path / name
        os.mkfifo(fifo)
        fifos.append(fifo)
        feeders.append(threading.Thread(target=feed_slowly, args=(fifo, source.read_bytes()),
                                        daemon=True))
    delivered = []
    previous = signal.signal(signal.SIGUSR1, lambda *_: delivered.append(1))
    done = threading.Event()

    def interrupt_main_thread():
        while not done.wait(0.001):
            signal.pthread_kill(threading.main_thread().ident, signal.SIGUSR1)

    sender = threading.Thread(target=interrupt_main_thread, daemon=True)
    try:
        for feeder in feeders:
            feeder.start()
        sender.start()
        through_fifos = measured(*fifos)
    finally:
        done.set()
        sender.join()
        signal.signal(signal.SIGUSR1, previous)
        for fifo, feeder in zip(fifos, feeders):
            if feeder.is_alive():  # a FIFO never opened: let its writer's open go on, and fail
                os.close(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))
            feeder.join()
    # How many arrive depends on the machine's load; that some did is what the case needs.
    assert delivered, "no signal arrived while the FIFOs were read"
    assert through_fifos == plain
