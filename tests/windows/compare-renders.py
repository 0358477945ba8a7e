#!/usr/bin/env python3
"""Renders the demo piece through the Windows brandle-render.exe (under Wine)
and through the Linux build's brandle-render, on every page at drives 30 and
80 and at 2x and 16x, and compares the audio sample by sample. Each pair must
be bit-identical, or differ by no more than the limit; where they differ, the
maths probe built for both names the C runtime's functions that round
differently."""
import argparse
import itertools
import math
import os
import struct
import subprocess
import sys
import tempfile

# Every transcendental function of the two C runtimes rounds differently, and
# the circuits' memories carry such differences on: 2x stays within -138 dB,
# 16x within -110 dB (measured on this piece).
LIMIT_DB = -100.0


def float_samples(path):
    """The samples of a 32-bit float WAV file, interleaved."""
    data = open(path, 'rb').read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        sys.exit(f'{path}: not a WAV file')
    position, fmt, samples = 12, None, None
    while position + 8 <= len(data):
        name, size = data[position:position + 4], struct.unpack('<I', data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if name == b'fmt ':
            fmt = struct.unpack('<HHIIHH', body[:16])
        elif name == b'data':
            samples = body
        position += 8 + size + (size & 1)
    if fmt is None or samples is None:
        sys.exit(f'{path}: no format or no data')
    tag, bits = fmt[0], fmt[5]
    if bits != 32 or tag not in (3, 0xFFFE):
        sys.exit(f'{path}: not 32-bit float ({tag}, {bits} bits)')
    return samples, struct.unpack(f'<{len(samples) // 4}f', samples)


def windows_path(path):
    """A Linux path as a Windows program under Wine sees it: on drive Z:."""
    return 'Z:' + path.replace('/', '\\')


def compare(linux_file, windows_file):
    """(identical, worst difference in dB re full scale)."""
    linux_bytes, linux = float_samples(linux_file)
    windows_bytes, windows = float_samples(windows_file)
    if len(linux) != len(windows):
        return False, math.inf
    if linux_bytes == windows_bytes:
        return True, -math.inf
    worst = max(abs(a - b) for a, b in zip(linux, windows))
    return False, 20.0 * math.log10(worst) if worst > 0.0 else -math.inf


def differing_functions(args):
    """The maths functions whose results differ between the two runtimes."""
    def results(command):
        lines = subprocess.run(command, check=True, capture_output=True, text=True).stdout.split()
        return dict(zip(lines[0::2], lines[1::2]))
    linux = results([args.linux_maths_probe])
    windows = results([args.wine, args.windows_maths_probe])
    return [name for name in linux if windows.get(name) != linux[name]]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--linux-render', required=True)
    parser.add_argument('--linux-demo-signal', required=True)
    parser.add_argument('--windows-render', required=True)
    parser.add_argument('--linux-maths-probe', required=True)
    parser.add_argument('--windows-maths-probe', required=True)
    parser.add_argument('--wine', default='wine64')
    parser.add_argument('--seconds', default='6')
    args = parser.parse_args()

    failures, all_identical = 0, True
    with tempfile.TemporaryDirectory() as folder:
        demo = os.path.join(folder, 'demo.wav')
        subprocess.run([args.linux_demo_signal, '--seconds', args.seconds, demo], check=True, stdout=subprocess.DEVNULL)
        for page, drive, factor in itertools.product(('rare', 'medium', 'well'), (30, 80), (2, 16)):
            settings = ['--page', page, '--drive', str(drive), '--oversampling', str(factor), '--float']
            linux_out = os.path.join(folder, 'linux.wav')
            windows_out = os.path.join(folder, 'windows.wav')
            subprocess.run([args.linux_render, *settings, demo, linux_out], check=True, stdout=subprocess.DEVNULL)
            subprocess.run([args.wine, args.windows_render, *settings, windows_path(demo), windows_path(windows_out)], check=True,
                           stdout=subprocess.DEVNULL)
            identical, difference = compare(linux_out, windows_out)
            verdict = 'bit-identical' if identical else f'differs by {difference:.1f} dB re full scale'
            ok = identical or difference <= LIMIT_DB
            failures += not ok
            all_identical = all_identical and identical
            print(f'{page:6} drive {drive} at {factor:2}x: {verdict}{"" if ok else "  <-- over the limit"}')
    if not all_identical:
        print('rounding differently on Windows:', ' '.join(differing_functions(args)))
    if failures:
        sys.exit(f'{failures} renders differ from Linux by more than {LIMIT_DB} dB')


if __name__ == '__main__':
    main()
