"""A corpus on a Dask cluster: pairs mapped through lorvenk.measure in worker processes give the
tool's records."""

from __future__ import annotations

import json
import logging
from pathlib import Path

import pytest

import lorvenk
from conftest import json_line, noise_pair, tool_records

db = pytest.importorskip("dask.bag", reason="python3-dask is not installed")
distributed = pytest.importorskip("distributed", reason="python3-distributed is not installed")

FS = 8000


def shared_fields(line: str, keys: set, band_keys: set) -> str:
    record = json.loads(line)
    kept = {k: v for k, v in record.items() if k in keys}
    kept["bands"] = [{k: v for k, v in b.items() if k in band_keys} for b in record["bands"]]
    return json.dumps(kept, sort_keys=True)


# The cluster's event loop, through Debian's tornado, warns of its own deprecated call.
@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
def test_a_local_cluster_gives_the_tools_records(tmp_path: Path):
    pairs = []
    for n in range(200):
        ref, proc = noise_pair(FS, 0.1 + (n % 5) / 20, n, gain=0.2 + n / 100)
        names = tmp_path / f"ref{n}.raw", tmp_path / f"proc{n}.raw"
        ref.astype("<i2").tofile(names[0])
        proc.astype("<i2").tofile(names[1])
        pairs.append(tuple(str(name) for name in names))
    # Worker processes of their own, which import lorvenk as this process does (PYTHONPATH).
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                  dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
            distributed.Client(cluster):
        results = db.from_sequence(pairs, npartitions=8).starmap(lorvenk.measure, fs=FS).compute()
        assert len(cluster.workers) == 2
    assert all(type(r) is lorvenk.Result for r in results)
    mine = [json_line(r.to_dict()) for r in results]
    tools = tool_records(pairs, FS, tmp_path)
    first_mine, first_tools = json.loads(mine[0]), json.loads(tools[0])
    keys = set(first_mine) & set(first_tools)
    band_keys = set(first_mine["bands"][0]) & set(first_tools["bands"][0])
    assert {"reference", "processed", "frames_read", "bands"} <= keys
    assert {"band", "ratio", "gain_db", "ref_level_dbfs"} <= band_keys
    as_set = lambda lines: {shared_fields(line, keys, band_keys) for line in lines}
    assert len(as_set(mine)) == 200
    assert as_set(mine) == as_set(tools)
