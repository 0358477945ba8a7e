#!/usr/bin/python3
"""Draws what each page does to sound, from renders made by brandle-render.

    scripts/plot-sound.py [--build build] [--out docs/images] [--quick]

Writes four PNGs, the three pages side by side in each: the static curve, the
harmonic spectrum, the loudness change against drive, and aliasing. Every
figure comes from the built renderer; --quick uses few, short signals (a
smoke run for the tests).
"""
import argparse
import concurrent.futures
import json
import os
import struct
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

RATE = 48000
PAGES = []  # the pages' command-line names, in order, as the renderer lists them
TITLES = {}  # and the names shown


# --- WAV files of 32-bit float samples ---------------------------------------
def write_wav(path, samples):
    """samples: array (frames, channels) of floats."""
    data = np.asarray(samples, dtype="<f4")
    channels = data.shape[1]
    body = data.tobytes()
    fmt = struct.pack("<HHIIHH", 3, channels, RATE, RATE * 4 * channels, 4 * channels, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(body)) + body)


def read_wav(path):
    with open(path, "rb") as f:
        raw = f.read()
    position, channels, bits, kind = 12, 1, 32, 3
    while position + 8 <= len(raw):
        chunk, size = raw[position:position + 4], struct.unpack("<I", raw[position + 4:position + 8])[0]
        body = raw[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            kind, channels = struct.unpack("<HH", body[:4])
            bits = struct.unpack("<H", body[14:16])[0]
        elif chunk == b"data":
            if kind not in (3, 0xFFFE) or bits != 32:  # IEEE float, plain or extensible
                sys.exit(f"plot-sound: {path} is not 32-bit float")
            return np.frombuffer(body, dtype="<f4").reshape(-1, channels)
        position += 8 + size + (size & 1)
    sys.exit(f"plot-sound: no audio in {path}")


# --- Signals and renders -----------------------------------------------------
def sine(hz, dbfs, seconds):
    t = np.arange(int(seconds * RATE)) / RATE
    x = 10 ** (dbfs / 20) * np.sin(2 * np.pi * hz * t)
    return np.stack([x, x], axis=1)


def pink(seconds, seed=3):
    rng = np.random.default_rng(seed)
    n = int(seconds * RATE)
    spectrum = np.fft.rfft(rng.standard_normal((n, 2)), axis=0)
    f = np.maximum(np.fft.rfftfreq(n, 1 / RATE), 20.0)
    x = np.fft.irfft(spectrum / np.sqrt(f)[:, None], n=n, axis=0)
    return 0.1 * x / np.sqrt(np.mean(x ** 2))


class Renderer:
    def __init__(self, build, folder):
        self.binary = os.path.join(build, "tools", "render", "brandle-render")
        self.demo_tool = os.path.join(build, "tools", "demo-signal", "brandle-demo-signal")
        self.folder = folder
        self.count = 0

    def source(self, name, samples):
        path = os.path.join(self.folder, name + ".wav")
        write_wav(path, samples)
        return path

    def demo(self, seconds):
        path = os.path.join(self.folder, "demo.wav")
        subprocess.run([self.demo_tool, path, "--seconds", str(seconds)], check=True, capture_output=True)
        return path

    def render(self, source, page, drive, factor=2):
        """The rendered samples and the renderer's JSON summary."""
        self.count += 1
        out = os.path.join(self.folder, f"out-{self.count}.wav")
        result = subprocess.run([self.binary, source, out, "--page", page, "--drive", str(drive), "--float",
                                 "--oversampling", str(factor), "--json"], check=True, capture_output=True, text=True)
        samples = read_wav(out)
        os.remove(out)
        return samples, json.loads(result.stdout)

    def render_all(self, jobs):
        """jobs: list of (source, page, drive[, oversampling factor]); results in the same order."""
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            return list(pool.map(lambda job: self.render(*job), jobs))


def level_db(x):
    return 10 * np.log10(np.mean(x ** 2) + 1e-30)


def spectrum_db(x):
    """Magnitude spectrum of the left channel's last 2^15 samples, dB re a full-scale sine."""
    n = 1 << 15
    segment = x[-n:, 0]
    t = 2 * np.pi * np.arange(n) / (n - 1)
    # Nuttall's window: its side lobes keep the tone's leakage off components a few hertz away.
    window = 0.355768 - 0.487396 * np.cos(t) + 0.144232 * np.cos(2 * t) - 0.012604 * np.cos(3 * t)
    magnitude = np.abs(np.fft.rfft(segment * window)) * 2 / np.sum(window)
    return np.fft.rfftfreq(n, 1 / RATE), 20 * np.log10(magnitude + 1e-12)


# What an analyzer shows: a 7-term Blackman-Harris window (side lobes under
# -180 dB) over 2^17 samples from one second in, as brandle-spurs measures.
BLACKMAN_HARRIS_7 = [0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                     0.01081174209837, 0.00077658482522, 0.00001388721735]
ANALYSIS_SAMPLES = 1 << 17


def analyzer_db(x):
    """The left channel's spectrum from one second in, dB re a full-scale sine."""
    segment = x[RATE:RATE + ANALYSIS_SAMPLES, 0].astype(np.float64)
    t = 2 * np.pi * np.arange(len(segment)) / len(segment)
    window = sum((-1) ** k * a * np.cos(k * t) for k, a in enumerate(BLACKMAN_HARRIS_7))
    magnitude = np.abs(np.fft.rfft(segment * window)) * 2 / np.sum(window)
    return np.fft.rfftfreq(len(segment), 1 / RATE), 20 * np.log10(magnitude + 1e-15)


def loudest_non_harmonic(f, db, tone, guard_bins=8):
    """The loudest line from 20 Hz to 20 kHz more than a few bins from every harmonic below Nyquist."""
    step = f[1] - f[0]
    k = np.maximum(1, np.round(f / tone))
    harmonic = (k * tone < RATE / 2) & (np.abs(f - k * tone) <= guard_bins * step)
    band = (f >= 20) & (f <= min(20000, RATE / 2)) & ~harmonic
    i = np.argmax(np.where(band, db, -400))
    return f[i], db[i]


def page_axes(title, sharey=True):
    fig, axes = plt.subplots(1, len(PAGES), figsize=(5 * len(PAGES), 4.5), sharey=sharey)
    fig.suptitle(title)
    for ax, page in zip(axes, PAGES):
        ax.set_title(TITLES[page])
        ax.grid(True, alpha=0.3)
    return fig, axes


def save(fig, axes, ylabel, out):
    axes[0].set_ylabel(ylabel)
    fig.savefig(out, dpi=90, bbox_inches="tight")
    plt.close(fig)


# --- The four figures --------------------------------------------------------
def static_curve(r, quick, out):
    levels = [-40, -20, 0, 6] if quick else list(range(-60, 7, 3))
    drives = [0, 100] if quick else [0, 30, 60, 100]
    seconds = 0.3 if quick else 1.0
    sources = {level: r.source(f"sine{level}", sine(997, level, seconds)) for level in levels}
    jobs = [(sources[level], page, drive) for page in PAGES for drive in drives for level in levels]
    results = iter(r.render_all(jobs))
    fig, axes = page_axes("Static curve: output level against input level, 997 Hz sine, after makeup")
    for ax, page in zip(axes, PAGES):
        for drive in drives:
            # Sine peak-equivalent level (RMS + 3 dB) over the settled second half.
            outs = [level_db(next(results)[0][int(seconds * RATE / 2):]) + 3.01 for _ in levels]
            ax.plot(levels, outs, marker=".", label=f"drive {drive}")
        ax.plot(levels, levels, color="grey", linestyle=":", linewidth=1, label="unchanged")
        ax.set_xlabel("input level (dBFS)")
        ax.legend(fontsize=8)
    save(fig, axes, "output level (dBFS)", out)


def harmonics(r, quick, out):
    drives = [30, 80]
    source = r.source("sine-12", sine(997, -12, 1.0 if quick else 2.0))
    results = iter(r.render_all([(source, page, drive) for page in PAGES for drive in drives]))
    fig, axes = page_axes("Harmonic spectrum of a -12 dBFS 997 Hz sine")
    for ax, page in zip(axes, PAGES):
        for drive in drives:
            f, db = spectrum_db(next(results)[0])
            ax.semilogx(f[1:], db[1:], linewidth=0.8, label=f"drive {drive}")
        ax.set_xlim(20, RATE / 2)
        ax.set_ylim(-140, 0)
        ax.set_xlabel("frequency (Hz)")
        ax.legend(fontsize=8)
    save(fig, axes, "level (dBFS)", out)


def loudness_change(r, quick, out):
    drives = [0, 100] if quick else list(range(0, 101, 10))
    seconds = 1.0 if quick else 6.0
    signals = {"pink noise": r.source("pink", pink(seconds)), "demo piece": r.demo(seconds)}
    jobs = [(source, page, drive) for page in PAGES for source in signals.values() for drive in drives]
    results = iter(r.render_all(jobs))
    fig, axes = page_axes("Loudness change against drive: integrated loudness out minus in (EBU R128)")
    for ax, page in zip(axes, PAGES):
        for name in signals:
            changes = []
            for _ in drives:
                summary = next(results)[1]
                changes.append(summary["out"]["integrated_lufs"] - summary["in"]["integrated_lufs"])
            ax.plot(drives, changes, marker=".", label=name)
        ax.axhline(0, color="grey", linewidth=1)
        ax.set_xlabel("drive (%)")
        ax.legend(fontsize=8)
    save(fig, axes, "loudness change (LU)", out)


FACTORS = [2, 4, 8, 16]
FACTOR_COLOURS = {2: "tab:blue", 4: "tab:orange", 8: "tab:purple", 16: "tab:green"}


def aliasing(r, quick, out):
    tone = 7997
    seconds = (RATE + ANALYSIS_SAMPLES) / RATE + 0.1
    source = r.source("sine7997", sine(tone, -6, seconds))
    factors = [2, 16] if quick else FACTORS
    results = iter(r.render_all([(source, page, 100, factor) for page in PAGES for factor in factors]))
    fig, axes = page_axes(f"Aliasing: {tone} Hz sine at -6 dBFS, drive 100, {RATE // 1000} kHz, at each oversampling factor")
    for ax, page in zip(axes, PAGES):
        worst = []
        for factor in factors:
            f, db = analyzer_db(next(results)[0])
            ax.plot(f, db, linewidth=0.5, color=FACTOR_COLOURS[factor], label=f"{factor}x",
                    alpha=1.0 if factor == factors[0] else 0.8)
            worst.append((factor, loudest_non_harmonic(f, db, tone)))
        ax.text(0.98, 0.97, "loudest line that is not a harmonic:\n"
                + "\n".join(f"{factor}x: {level:.0f} dB at {hz:.0f} Hz" for factor, (hz, level) in worst),
                transform=ax.transAxes, ha="right", va="top", fontsize=7,
                bbox=dict(facecolor="white", alpha=0.8, edgecolor="none"))
        ax.set_xlim(0, RATE / 2)
        ax.set_ylim(-160, 0)
        ax.set_xlabel("frequency (Hz)")
        ax.legend(fontsize=7, loc="lower left")
    fig.text(0.5, -0.02, "the harmonics stand where they are at every factor; everything between them is what an "
             "analyzer finds besides: folded harmonics, sidebands, lines at the block rate", ha="center", fontsize=9)
    save(fig, axes, "level (dBFS)", out)


FIGURES = [("static-curve.png", static_curve), ("harmonics.png", harmonics),
           ("loudness-vs-drive.png", loudness_change), ("aliasing.png", aliasing)]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(root, "build"), help="the build folder (default: build)")
    parser.add_argument("--out", default=os.path.join(root, "docs", "images"),
                        help="where the PNGs go (default: docs/images)")
    parser.add_argument("--quick", action="store_true", help="few, short signals: a smoke run")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    listing = subprocess.run([os.path.join(args.build, "tools", "render", "brandle-render"), "--list-pages"],
                             check=True, capture_output=True, text=True).stdout
    for line in listing.splitlines():
        key, title = line.split("\t")
        PAGES.append(key)
        TITLES[key] = title
    with tempfile.TemporaryDirectory() as folder:
        renderer = Renderer(args.build, folder)
        for name, draw in FIGURES:
            draw(renderer, args.quick, os.path.join(args.out, name))
    missing = [name for name, _ in FIGURES if not os.path.isfile(os.path.join(args.out, name))]
    if missing:
        sys.exit("plot-sound: not written: " + ", ".join(missing))
    print(f"wrote {len(FIGURES)} figures to {args.out} from {renderer.count} renders")


if __name__ == "__main__":
    main()
