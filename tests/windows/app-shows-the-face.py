#!/usr/bin/python3
"""Starts the Windows app (Brandle.exe) under Wine on the X server in DISPLAY
and waits until its window shows the face: the editor's pixels must match the
Linux build's headless drawing of the same face (brandle-snapshot)."""
import argparse
import glob
import os
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image, ImageGrab

SIZE = 560            # the editor's default size
SEARCH = 40           # how far from the expected place the editor may sit, in pixels
LIMIT_SECONDS = 120


def window_geometry(name):
    """(x, y, width, height) of the first window with this name, or None."""
    found = subprocess.run(['xdotool', 'search', '--name', f'^{name}$'], capture_output=True, text=True).stdout.split()
    if not found:
        return None
    shape = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', found[0]], capture_output=True, text=True).stdout
    values = dict(line.split('=', 1) for line in shape.split())
    return int(values['X']), int(values['Y']), int(values['WIDTH']), int(values['HEIGHT'])


def best_match(screen, face, around):
    """(mean difference, x, y) of the place near `around` where the face fits best."""
    x0, y0 = around
    corner = face[40:120, 40:120]
    best = None
    for y in range(max(0, y0 - SEARCH), min(screen.shape[0] - SIZE, y0 + SEARCH) + 1):
        for x in range(max(0, x0 - SEARCH), min(screen.shape[1] - SIZE, x0 + SEARCH) + 1):
            d = numpy.abs(screen[y + 40:y + 120, x + 40:x + 120] - corner).mean()
            if best is None or d < best[0]:
                best = (d, x, y)
    d, x, y = best
    return numpy.abs(screen[y:y + SIZE, x:x + SIZE] - face).mean(), x, y


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--app', required=True)
    parser.add_argument('--linux-snapshot', required=True)
    parser.add_argument('--wine', default='wine64')
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([args.linux_snapshot, os.path.join(folder, 'face.png')], check=True, stdout=subprocess.DEVNULL)
        face = numpy.asarray(Image.open(os.path.join(folder, 'face.png')).convert('RGB')).astype(numpy.int16)
    # A fresh start: no window size, page or values kept from an earlier run.
    for settings in glob.glob(os.path.join(os.environ['WINEPREFIX'], 'drive_c/users/*/AppData/Roaming/Brandle.settings')):
        os.remove(settings)

    app = subprocess.Popen([args.wine, args.app], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        difference, end = None, time.monotonic() + LIMIT_SECONDS
        while time.monotonic() < end:
            time.sleep(0.5)
            geometry = window_geometry('Brandle')
            if geometry is None or geometry[2] < SIZE or geometry[3] < SIZE:
                continue
            x, y, width, height = geometry
            screen = numpy.asarray(ImageGrab.grab(xdisplay=os.environ['DISPLAY']).convert('RGB')).astype(numpy.int16)
            # The editor fills the bottom of the window's client area.
            difference, ex, ey = best_match(screen, face, (x + (width - SIZE) // 2, y + height - SIZE))
            if difference < 1.0:
                print(f'the face is on screen at ({ex}, {ey}); mean difference from Linux {difference:.3f} of 255')
                return
        sys.exit(f'no face within {LIMIT_SECONDS} s' + ('' if difference is None else f' (closest: mean difference {difference:.1f})'))
    finally:
        app.kill()
        app.wait()


if __name__ == '__main__':
    main()
