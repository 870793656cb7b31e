#!/usr/bin/env python3
"""render_diff.py REF.wav NEW.wav [LIMIT_DB]: how far a render moved from a reference.

Prints the RMS of the difference and its peak, both in dB against the reference's RMS, and exits
non-zero when the RMS difference is not below LIMIT_DB (default -100). Reads the 16-, 24- and
32-bit PCM and 32-bit float WAV files orlune-render writes; the lengths must match."""
import array
import math
import struct
import sys


def read_wav(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        raise ValueError(f'{path}: not a WAV file')
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b'fmt ':
            tag, channels, rate, _, _, bits = struct.unpack('<HHIIHH', body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack('<H', body[24:26])[0]
            fmt = (tag, bits)
        elif cid == b'data':
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f'{path}: no fmt or data chunk')
    tag, bits = fmt
    if tag == 3 and bits == 32:
        return array.array('f', samples).tolist()
    if tag == 1 and bits == 16:
        return [v / 32768.0 for v in array.array('h', samples)]
    if tag == 1 and bits == 24:
        return [int.from_bytes(samples[i:i + 3], 'little', signed=True) / 8388608.0 for i in range(0, len(samples) - 2, 3)]
    if tag == 1 and bits == 32:
        return [v / 2147483648.0 for v in array.array('i', samples)]
    raise ValueError(f'{path}: unsupported sample format {tag}/{bits}')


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
    if len(ref) != len(new):
        print(f'render_diff.py: lengths differ ({len(ref)} and {len(new)} samples)', file=sys.stderr)
        return 1
    level = math.sqrt(sum(x * x for x in ref) / len(ref))
    diff2 = sum((a - b) * (a - b) for a, b in zip(ref, new))
    peak = max(abs(a - b) for a, b in zip(ref, new))
    db = lambda v: 20.0 * math.log10(v / level) if v > 0.0 else float('-inf')
    rms_db = db(math.sqrt(diff2 / len(ref)))
    print(f'{sys.argv[2]}: difference {rms_db:.1f} dB RMS, {db(peak):.1f} dB peak, against the reference RMS')
    return 0 if rms_db < limit else 1


if __name__ == '__main__':
    sys.exit(main())
