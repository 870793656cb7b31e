#!/usr/bin/env python3
"""render_diff.py REF.wav NEW.wav [LIMIT_DB]: how far a render moved from a reference.

Prints the RMS of the difference and its peak, both in dB against the reference's RMS, and exits
non-zero when the RMS difference is not below LIMIT_DB (default -100). Reads the 16-, 24- and
32-bit PCM and 32-bit float WAV files orlune-render writes (tools/wav.py, numpy); the lengths
must match."""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from wav import read_wav  # noqa: E402  (tools/wav.py)


def main():
    if len(sys.argv) not in (3, 4):
        print('usage: render_diff.py REF.wav NEW.wav [LIMIT_DB]', file=sys.stderr)
        return 2
    limit = float(sys.argv[3]) if len(sys.argv) == 4 else -100.0
    try:
        ref, new = read_wav(sys.argv[1]), read_wav(sys.argv[2])
    except (OSError, ValueError) as e:
        print(f'render_diff.py: {e}', file=sys.stderr)
        return 2
    ref, new = ref.ravel(), new.ravel()
    if len(ref) != len(new):
        print(f'render_diff.py: lengths differ ({len(ref)} and {len(new)} samples)', file=sys.stderr)
        return 1
    level = math.sqrt(np.mean(ref * ref))
    diff = ref - new
    peak = float(np.max(np.abs(diff)))
    db = lambda v: 20.0 * math.log10(v / level) if v > 0.0 else float('-inf')
    rms_db = db(math.sqrt(np.mean(diff * diff)))
    print(f'{sys.argv[2]}: difference {rms_db:.1f} dB RMS, {db(peak):.1f} dB peak, against the reference RMS')
    return 0 if rms_db < limit else 1


if __name__ == '__main__':
    sys.exit(main())
