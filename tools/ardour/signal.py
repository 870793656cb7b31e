"""The Ardour comparison's test signal and its WAV reading and writing (numpy only).

signal.py write OUT.wav SECONDS   writes the test signal that test-signal.lua plays, as 32-bit float
signal.py compare A.wav[,A2.wav] B.wav DB
                                  compares two renders (a comma joins mono files into channels);
                                  exits non-zero when their largest difference is above DB dBFS
"""
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import wav  # noqa: E402  (tools/wav.py)

RATE = 48000


def test_signal(seconds):
    n = int(seconds * RATE)
    burst = RATE // 2
    seed = 12345
    out = np.zeros((n, 2), dtype=np.float32)
    for i in range(min(burst, n)):
        for c in range(2):
            seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
            out[i, c] = 0.25 * ((seed >> 8) / 16777216.0 * 2.0 - 1.0)
    return out


def write_wav(path, frames):
    data = frames.astype("<f4").tobytes()
    channels = frames.shape[1]
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, channels, RATE, RATE * 4 * channels, 4 * channels, 32)
    header += b"data" + struct.pack("<I", len(data))
    with open(path + ".tmp", "wb") as f:
        f.write(header + data)
    os.replace(path + ".tmp", path)


def read_wav(path):
    try:
        return wav.read_wav(path)
    except ValueError as e:
        raise SystemExit(f"signal: {e}")


def read_joined(paths):
    """One or more WAV files (comma-separated paths) side by side, cut to the shortest."""
    parts = [read_wav(p) for p in paths.split(",")]
    n = min(len(p) for p in parts)
    return np.concatenate([p[:n] for p in parts], axis=1)


def compare(a_paths, b_paths, limit_db):
    a, b = read_joined(a_paths), read_joined(b_paths)
    if a.shape[1] != b.shape[1]:
        raise SystemExit(f"signal: {a.shape[1]} channels against {b.shape[1]}")
    n = min(len(a), len(b))
    diff = np.abs(a[:n] - b[:n])
    worst = diff.max()
    worst_db = 20 * np.log10(max(worst, 1e-12))
    level_db = 20 * np.log10(max(np.abs(b[:n]).max(), 1e-12))
    rms_db = 20 * np.log10(max(np.sqrt(np.mean(diff ** 2)), 1e-12))
    at = int(np.argmax(diff.max(axis=1)))
    print(f"compare: {n} frames; peak {level_db:.1f} dBFS; largest difference {worst_db:.1f} dBFS "
          f"at {at / RATE:.3f} s; rms difference {rms_db:.1f} dBFS; limit {limit_db:.0f} dBFS")
    return worst_db <= limit_db


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "write":
        write_wav(sys.argv[2], test_signal(float(sys.argv[3])))
    elif len(sys.argv) == 5 and sys.argv[1] == "compare":
        sys.exit(0 if compare(sys.argv[2], sys.argv[3], float(sys.argv[4])) else 1)
    else:
        raise SystemExit(__doc__)
