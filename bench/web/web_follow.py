"""Measures how closely the web view follows tintlimb-server during a fast drag.

    cd build && TINTLIMB_BIN=$PWD TINTLIMB_ASSETS=../assets /usr/bin/python3 ../bench/web/web_follow.py [RUNS] [MOVES]

(defaults: 5 runs of 400 motions). The real server (--share --web, Paint on)
runs in Xvfb with one page open in headless Chromium. Each run is one fast
drag: press, MOVES pointer motions and release in one xdotool run (hundreds a
second). While it runs, the page's count of applied messages
(tintlimbView.messages()) is read over the DevTools protocol as fast as the
browser answers. For each state the server queued, its lag is the time from
the server's console line for it (read through a pipe) to the first reading
at which the page had applied it; a reading is timed when its answer
arrives, so each lag is high by up to one DevTools round trip (printed).
After the drag: "last" is the same lag for the last state, "drawn" the time
from the server's last line to the page having also painted the frame with it.
Prints per run median, 95th percentile and maximum, then the medians over runs.
Nothing is asserted: the machine is shared and noisy."""

import os
import re
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gui"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
from chromium_page import Chromium  # noqa: E402
from harness import free_port, Program, Xvfb, asset_dir, binary, click, find_window, xdotool  # noqa: E402

PAINT = (490, 580)
MESSAGE = re.compile(r"(?<![\w.+-])(?:-?\d[\d.e+-]* ){4}[0-9] ")


def drag_points(moves, run):
    """To and fro along rows of the canvas, a different band each run."""
    points = []
    for i in range(moves):
        row, step = (i // 200) % 20, i % 200
        points.append((380 + (step if row % 2 == 0 else 199 - step), 200 + 25 * (run % 4) + row))
    return points


def fast_drag(x, wid, points):
    args = ["mousemove", "--window", wid, *points[0], "mousedown", "1"]
    for px, py in points[1:]:
        args += ["mousemove", "--window", wid, px, py]
    args += ["mouseup", "1"]
    xdotool(x, *args)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[int(p * (len(ordered) - 1))]


def one_run(x, server, wid, page, moves, run):
    base = page.evaluate("tintlimbView.messages()")
    mark = server.mark()
    drag = threading.Thread(target=fast_drag, args=(x, wid, drag_points(moves, run)))
    readings, trips = [], []  # (time of the answer, messages applied since the run began, frame drawn)
    drag.start()
    quiet_since = None
    while True:
        asked = time.monotonic()
        applied, drawn = page.evaluate("[tintlimbView.messages(), tintlimbView.drawn()]")
        applied -= base
        now = time.monotonic()
        readings.append((now, applied, drawn))
        trips.append(now - asked)
        queued = len(MESSAGE.findall(server.output(), mark))
        if drag.is_alive() or applied < queued:
            quiet_since = None
        elif quiet_since is None:
            quiet_since = now
        elif now - quiet_since > 0.5:  # the server's last moves have been queued too
            break
    drag.join()
    out = server.output()
    echoed = [server.arrival_time(m.end() - 1) for m in MESSAGE.finditer(out, mark)]
    lags, at = [], 0
    for k, sent in enumerate(echoed, start=1):
        while readings[at][1] < k:
            at += 1
        lags.append((readings[at][0] - sent) * 1000)
    shown = next(t for t, applied, drawn in readings if applied == len(echoed) and drawn)
    drawn = (shown - echoed[-1]) * 1000
    return len(echoed), lags, drawn, statistics.median(trips) * 1000


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    moves = int(sys.argv[2]) if len(sys.argv) > 2 else 400
    with Xvfb(1000, 800) as x, Chromium() as browser:
        port, web_port = free_port(), free_port()
        server = Program(x, [binary("server/tintlimb-server"), "--share", "--port", str(port),
                             "--web", str(web_port)], cwd=asset_dir())
        try:
            wid = find_window(x, server.pid, "Tintlimb 3.0 Server")
            server.wait_for(r"Web view on ")
            page = browser.open(f"http://127.0.0.1:{web_port}/")
            page.call("Page.bringToFront")
            page.wait_until("typeof tintlimbView === 'object' && tintlimbView.status() === 'live'")
            mark = server.mark()
            click(x, wid, *PAINT)
            server.wait_for(r"Begin painting\n", since=mark)
            medians, lasts = [], []
            for run in range(runs):
                states, lags, drawn, trip = one_run(x, server, wid, page, moves, run)
                medians.append(statistics.median(lags))
                lasts.append(lags[-1])
                print(f"run {run + 1}: {states} states; lag median {medians[-1]:.1f} ms, "
                      f"95th {percentile(lags, 0.95):.1f} ms, max {max(lags):.1f} ms; last {lags[-1]:.1f} ms "
                      f"(drawn {drawn:.1f} ms); DevTools round trip {trip:.1f} ms", flush=True)
            print(f"over {runs} runs: median of the per-run median lags {statistics.median(medians):.1f} ms, "
                  f"median last-state lag {statistics.median(lasts):.1f} ms")
        finally:
            server.kill()


if __name__ == "__main__":
    main()
