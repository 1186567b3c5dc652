#!/usr/bin/env python3
"""Writes RUNS records as `lorvenk -j` writes them for 48 kHz runs with -w: four bands, every
figure, a tag, the processed files in 20 folders. The figures vary from run to run; the
records of one seed are the same bytes every time.

Usage: make_records.py RUNS OUT [SEED]
"""
import random
import sys

EDGES = [0, 4000, 8000, 16000, 20000]


def record(i, rng):
    codec = "codec%02d" % (i % 20)
    bands = []
    for b in range(len(EDGES) - 1):
        gain = rng.gauss(-0.4 * b, 0.8)
        ref = rng.uniform(-40.0, -12.0)
        ratio = 10.0 ** (gain / 10.0)
        bands.append(
            '{"band":%d,"low_hz":%d,"high_hz":%d,"ratio":%.9f,"gain_db":%.6f,'
            '"change_percent":%.2f,"ratio_precise":%.17f,"gain_db_precise":%.6f,'
            '"ref_level_dbfs":%.6f,"proc_level_dbfs":%.6f,"ref_floor_frames":%d,'
            '"gain_db_wide":%.6f,"ref_level_dbfs_wide":%.6f,"proc_level_dbfs_wide":%.6f,'
            '"wide_frames":%d}'
            % (b, EDGES[b], EDGES[b + 1], ratio, gain, (ratio - 1.0) * 100.0, ratio,
               gain + rng.uniform(-1e-4, 1e-4), ref, ref + gain, rng.randrange(3),
               gain + rng.uniform(-1e-3, 1e-3), ref + 0.05, ref + gain + 0.05, 1500))
    return ('{"tool":"lorvenk","version":"1.0.0","reference":"speech/s%06d.raw",'
            '"processed":"%s/s%06d.raw","vad":null,"fs":48000,"frames_read":3000,'
            '"frames_analysed":3000,"selection":"all","delay_samples":null,'
            '"delay_confidence":null,"tags":{"codec":"%s","build":"%d"},"bands":[%s]}\n'
            % (i, codec, i, codec, i % 7, ",".join(bands)))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    runs = int(sys.argv[1])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) == 4 else 40)
    with open(sys.argv[2], "w") as out:
        for i in range(runs):
            out.write(record(i, rng))


if __name__ == "__main__":
    main()
