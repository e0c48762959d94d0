#!/usr/bin/env python3
"""Takes the README's pictures of the real programs under Xvfb:
    screenshots.py [OUTDIR]   (default docs/; the programs come from build/)
server.png    the server painting a curve,
client.png    the client mirroring it,
painter.png   the standalone painter with a painted curve,
planner.png   the planner with three obstacles and a route."""

import math
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.environ.setdefault("TINTLIMB_BIN", os.path.join(ROOT, "build"))
os.environ.setdefault("TINTLIMB_ASSETS", os.path.join(ROOT, "assets"))
sys.path.insert(0, os.path.join(ROOT, "tests", "gui"))

from harness import (Program, Xvfb, asset_dir, binary, click, close_pair, close_window, find_window,  # noqa: E402
                     linked_pair, move, press, release)


def save(xvfb, wid, path):
    subprocess.run(["import", "-window", wid, "-depth", "8", f"png:{path}"], env=xvfb.env, check=True)
    print("wrote", path, flush=True)


def curve():
    """A wave across the canvas, within the arms' reach, in window pixels."""
    return [(300 + 8 * t, int(250 + 60 * math.sin(t / 6))) for t in range(46)]


def drag(xvfb, program, wid, points, done_line):
    """Presses on the first point and drags through the rest, waiting for each
    move's last console line before the next motion (FLTK merges queued ones)."""
    mark = program.mark()
    press(xvfb, wid, *points[0])
    program.wait_for(done_line, since=mark)
    for point in points[1:]:
        mark = program.mark()
        move(xvfb, wid, *point)
        program.wait_for(done_line, since=mark)
    release(xvfb, wid, *points[-1])


def server_and_client(xvfb, out):
    with linked_pair(xvfb, asset_dir()) as pair:
        server, client = pair.server, pair.client
        mark = server.mark()
        click(xvfb, pair.server_wid, 490, 580)  # Paint
        server.wait_for(r"Begin painting\n", since=mark)
        drag(xvfb, server, pair.server_wid, curve(), r"added in moving\n(.|\n)*Sent \d+ bytes\n")
        mark = server.mark()
        click(xvfb, pair.server_wid, 490, 580)
        server.wait_for(r"End painting\n", since=mark)
        count = server.output().count("Sent ")
        deadline = time.monotonic() + 10
        while client.output().count("Double test:") < count and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.3)
        save(xvfb, pair.server_wid, os.path.join(out, "server.png"))
        save(xvfb, pair.client_wid, os.path.join(out, "client.png"))
        close_pair(xvfb, pair)


def painter(xvfb, out):
    with Program(xvfb, [os.path.abspath(binary("solo/tintlimb"))]) as program:
        wid = find_window(xvfb, program.pid, "Tintlimb")
        mark = program.mark()
        click(xvfb, wid, 475, 625)  # Paint
        program.wait_for(r"\S", since=mark)
        drag(xvfb, program, wid, curve(), r"\n")
        time.sleep(0.5)
        save(xvfb, wid, os.path.join(out, "painter.png"))
        close_window(xvfb, wid)
        program.wait_exit(10)


def planner(xvfb, out):
    with Program(xvfb, [os.path.abspath(binary("planner/pathplanner"))]) as program:
        wid = find_window(xvfb, program.pid, "Quillmere P5")
        for x, y in [(150, 150), (350, 300), (200, 400), (30, 30)]:
            click(xvfb, wid, x, y)
            time.sleep(0.3)
        mark = program.mark()
        click(xvfb, wid, 470, 470)
        program.wait_for(r"dist [0-9.]+ from -?\d+ -?\d+\n", since=mark)
        time.sleep(0.5)
        save(xvfb, wid, os.path.join(out, "planner.png"))


def main():
    out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "docs"))
    os.makedirs(out, exist_ok=True)
    with Xvfb(width=1940, height=740) as xvfb:
        server_and_client(xvfb, out)
        painter(xvfb, out)
        planner(xvfb, out)


if __name__ == "__main__":
    main()
