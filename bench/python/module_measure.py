"""Measures the Python module against tintlimb-server --control in Xvfb.

    TINTLIMB_BIN=build TINTLIMB_ASSETS=assets python3 bench/python/module_measure.py [RUNS]

batch: COMMANDS moves of a few pixels at a tip speed that makes them short
       (and, apart, as many speed settings, which do not move), sent one
       blocking call at a time and then in one batch(); the median of RUNS
       runs of each and their ratio; and the moves' points as one path.
now:   while a path of 2,000 points runs on the arm (one thread), arm.now()
       from another thread of the same program, again as soon as its answer
       has come; every answer's time (median, 90th percentile, worst)."""

import math
import os
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gui"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "python"))
import tintlimb  # noqa: E402
from harness import Program, Xvfb, asset_dir, binary, find_window, free_port  # noqa: E402

COMMANDS = 1000


def circle(count, radius=40):
    return [(475 + radius * math.cos(2 * math.pi * i / count), 260 - radius * math.sin(2 * math.pi * i / count))
            for i in range(count)]


def timed(action):
    started = time.perf_counter()
    action()
    return time.perf_counter() - started


def measure_batch(arm, runs):
    points = circle(COMMANDS)
    arm.moveto(*points[0])

    def blocking_moves():
        for p in points:
            arm.moveto(*p)

    def batched_moves():
        with arm.batch() as b:
            for p in points:
                b.moveto(*p)

    def blocking_speeds():
        for i in range(COMMANDS):
            arm.speed(tip=20000 + i)

    def batched_speeds():
        with arm.batch() as b:
            for i in range(COMMANDS):
                b.speed(tip=20000 + i)

    for what, one, many in [("moves", blocking_moves, batched_moves), ("speeds", blocking_speeds, batched_speeds)]:
        arm.speed(tip=20000)
        alone = statistics.median(timed(one) for _ in range(runs))
        together = statistics.median(timed(many) for _ in range(runs))
        print(f"batch: {COMMANDS} {what}: one call at a time {alone * 1000:.0f} ms, in a batch "
              f"{together * 1000:.0f} ms (median of {runs}); ratio {alone / together:.1f}", flush=True)
    one_path = statistics.median(timed(lambda: arm.path(points)) for _ in range(runs))
    print(f"path: the same {COMMANDS} points in one path {one_path * 1000:.0f} ms (median of {runs})", flush=True)


def measure_now(arm):
    arm.speed(tip=400)
    points = circle(2000, radius=60)
    arm.moveto(*points[0])
    drawing = threading.Thread(target=lambda: arm.path(points))
    drawing.start()
    times = []
    while drawing.is_alive():
        times.append(timed(arm.now))
    drawing.join()
    times.sort()
    ms = [t * 1000 for t in times]
    print(f"now: {len(ms)} answers during a path of 2,000 points: median {statistics.median(ms):.2f} ms, "
          f"90th percentile {ms[int(len(ms) * 0.9)]:.2f} ms, worst {ms[-1]:.2f} ms", flush=True)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    with Xvfb() as x:
        port, control_port = free_port(), free_port()
        server = Program(x, [os.path.abspath(binary("server/tintlimb-server")), "--share", "--port", str(port),
                             "--control", "--control-port", str(control_port), "--quiet"],
                         cwd=asset_dir(with_pictures=False))
        try:
            find_window(x, server.pid, "Tintlimb 3.0 Server")
            server.wait_for(r"Controllers may connect on ")
            with tintlimb.connect("127.0.0.1", control_port) as arm:
                measure_batch(arm, runs)
                measure_now(arm)
        finally:
            server.kill()


if __name__ == "__main__":
    main()
