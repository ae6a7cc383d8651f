#!/usr/bin/python3
"""The one-port calibration of bench/vnacal_bench done with scikit-rf, for
comparison: the same 1001 points, the same bridge terms and the same kit
(a 50 fF open, an ideal short and load).

  solve:   OnePort(measured=[short, open, load], ideals=[...]) built and run
  correct: apply_cal of the measured device under test

Prints the median and minimum time of each in microseconds per sweep, after
checking that the corrected device matches its true reflection.

Usage: skrf_vnacal.py [--repeats N] [--tsv]
"""
import argparse
import statistics
import time

import numpy as np
import skrf

POINTS = 1001


def setup():
    p = np.arange(POINTS)
    x = p / (POINTS - 1)
    f = 1_000_000 + 2_999_000 * p
    e00 = 0.08 * np.exp(1j * (0.7 + 2 * x))
    e11 = 0.15 * np.exp(1j * (-1.1 + 3 * x))
    e01e10 = 0.6 * np.exp(1j * (-0.4 - 6 * x))

    def measured(g):
        return e00 + e01e10 * g / (1 - e11 * g)

    yc = 1j * 2 * np.pi * f * 50e-15 * 50.0
    gammas = {
        "short": -np.ones(POINTS, complex),
        "open": (1 - yc) / (1 + yc),
        "load": np.zeros(POINTS, complex),
    }
    z = 30 + 40j * x
    dut = (z - 50) / (z + 50)
    freq = skrf.Frequency.from_f(f, unit="hz")

    def net(s, name):
        return skrf.Network(frequency=freq, s=s.reshape(-1, 1, 1), z0=50, name=name)

    order = ["short", "open", "load"]
    ideals = [net(gammas[k], k) for k in order]
    meas = [net(measured(gammas[k]), k) for k in order]
    return ideals, meas, net(measured(dut), "dut"), dut


def timed(fn, repeats):
    times = []
    for _ in range(repeats):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return statistics.median(times) * 1e6, min(times) * 1e6


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeats", type=int, default=200)
    ap.add_argument("--tsv", action="store_true")
    a = ap.parse_args()
    ideals, meas, dut_meas, dut = setup()

    def solve():
        cal = skrf.OnePort(measured=meas, ideals=ideals)
        cal.run()
        return cal

    cal = solve()
    corrected = cal.apply_cal(dut_meas)
    worst = float(np.max(np.abs(corrected.s[:, 0, 0] - dut)))
    if worst > 1e-9:
        raise SystemExit(f"scikit-rf's corrected sweep is off by {worst}")

    rows = [("solve", *timed(solve, a.repeats)), ("correct", *timed(lambda: cal.apply_cal(dut_meas), a.repeats))]
    if a.tsv:
        print("op\tmedian_us\tmin_us")
        for op, med, mn in rows:
            print(f"{op}\t{med:.2f}\t{mn:.2f}")
    else:
        print(f"scikit-rf {skrf.__version__}, {POINTS} points, worst error {worst:.1e}")
        for op, med, mn in rows:
            print(f"{op:8s} median {med:10.1f} us  min {mn:10.1f} us")


if __name__ == "__main__":
    main()
