#!/usr/bin/python3
"""The spectrum chain's work done with numpy, for comparison, written the
way numpy is fastest: 16-bit I/Q converted to single-precision complex, the
real 4-term cosine-sum window (the chain's factor 1 + j only moves every
level by 3 dB), one forward FFT call per batch, then for the same M/2 bins
the chain shows (the centre half of the shifted spectrum) the power, the
average of 10 frames per trace in power and its dB, as the chain's
averaging detector does. Frames go through in batches of about 2^20
samples so that numpy works on large arrays.

Prints, per FFT size M, the samples per CPU-second of the process (numpy's
FFT runs on one thread) and per wall-clock second.

Usage: numpy_sa.py [--seconds S] [--sizes 1024,8192,...] [--tsv]
"""
import argparse
import time

import numpy as np

COS_SUM_4 = (0.3635819267707608, 0.4891774371450171, 0.1365995139786921, 0.01064112210553003)


def window(m):
    n = np.arange(m)
    a0 = COS_SUM_4[0]
    w = np.full(m, a0)
    for k in range(1, 4):
        w += (-1) ** k * COS_SUM_4[k] * np.cos(2 * np.pi * k * n / m)
    return (w / a0).astype(np.float32)


def source(samples):
    rng = np.random.default_rng(1)
    ph = 2 * np.pi * 0.1234567 * np.arange(samples)
    i = np.clip(np.rint(1000 * np.cos(ph) + rng.normal(0, 60, samples)), -2048, 2047)
    q = np.clip(np.rint(1000 * np.sin(ph) + rng.normal(0, 60, samples)), -2048, 2047)
    raw = np.empty(2 * samples, dtype=np.int16)
    raw[0::2] = i
    raw[1::2] = q
    return raw


def run(m, seconds):
    n = m // 2
    average = 10
    frames = max(average, ((1 << 20) // m) // average * average)
    raw = source(frames * m)
    win = window(m)
    power = np.empty((frames, n), dtype=np.float32)
    done = 0
    cpu0, wall0 = time.process_time(), time.perf_counter()
    while time.process_time() - cpu0 < seconds:
        x = raw.astype(np.float32).view(np.complex64).reshape(frames, m)
        spectra = np.fft.fft(x * win, axis=1)
        # The shifted spectrum's centre half: bins 3M/4..M-1, then 0..M/4-1.
        hi, lo = spectra[:, m - n // 2:], spectra[:, :n - n // 2]
        power[:, :n // 2] = hi.real ** 2 + hi.imag ** 2
        power[:, n // 2:] = lo.real ** 2 + lo.imag ** 2
        traces = 10.0 * np.log10(power.reshape(frames // average, average, n).mean(axis=1))
        done += frames * m
    cpu, wall = time.process_time() - cpu0, time.perf_counter() - wall0
    assert traces.shape == (frames // average, n)
    return done / cpu, done / wall


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=2.0)
    ap.add_argument("--sizes", default="1024,8192,16384,65536")
    ap.add_argument("--tsv", action="store_true")
    a = ap.parse_args()
    if a.tsv:
        print("M\tnumpy_cpu_MSps\tnumpy_wall_MSps")
    else:
        print("%6s %16s %16s" % ("M", "numpy MS/s/core", "numpy wall MS/s"))
    for m in (int(s) for s in a.sizes.split(",")):
        cpu, wall = run(m, a.seconds)
        if a.tsv:
            print("%d\t%.1f\t%.1f" % (m, cpu / 1e6, wall / 1e6), flush=True)
        else:
            print("%6d %16.1f %16.1f" % (m, cpu / 1e6, wall / 1e6), flush=True)


if __name__ == "__main__":
    main()
