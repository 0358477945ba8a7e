#!/usr/bin/env python3
"""Compares the audio data of WAV files with the first one's, headers aside
(Ardour writes its own time stamp into each). Exits 1 if any differs."""
import array, math, struct, sys

def chunks(path):
    b = open(path, 'rb').read()
    i, fmt = 12, None
    while i + 8 <= len(b):
        cid, size = b[i:i + 4], struct.unpack('<I', b[i + 4:i + 8])[0]
        if cid == b'fmt ':
            fmt = struct.unpack('<HHIIHH', b[i + 8:i + 24])
        if cid == b'data':
            return fmt, b[i + 8:i + 8 + size]
        i += 8 + size + (size & 1)
    return fmt, b''

def samples(path):
    fmt, data = chunks(path)
    a = array.array('f' if fmt[0] == 3 or (fmt[0] == 0xFFFE and fmt[5] == 32) else 'h')
    a.frombytes(data)
    return a if a.typecode == 'f' else array.array('f', (v / 32768 for v in a))

reference, differing = samples(sys.argv[1]), 0
for path in sys.argv[2:]:
    other = samples(path)
    if chunks(path)[1] == chunks(sys.argv[1])[1]:
        print(f"{path}: audio data identical ({len(other)} samples)")
        continue
    differing += 1
    d = [x - y for x, y in zip(reference, other)]
    rms = math.sqrt(sum(v * v for v in d) / max(len(d), 1))
    print(f"{path}: differs, {20 * math.log10(max(rms, 1e-15)):.1f} dBFS RMS, largest {max(abs(v) for v in d):.3g}")
sys.exit(1 if differing else 0)
