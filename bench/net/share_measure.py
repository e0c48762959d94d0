"""Measures tintlimb-server --share with real tintlimb-client viewers in Xvfb.

    TINTLIMB_BIN=build TINTLIMB_ASSETS=assets python3 bench/net/share_measure.py lag [VIEWERS] [MOVES]
    TINTLIMB_BIN=build TINTLIMB_ASSETS=assets python3 bench/net/share_measure.py stall [MOVES]
    TINTLIMB_BIN=build TINTLIMB_ASSETS=assets python3 bench/net/share_measure.py join [ROWS]

lag:   VIEWERS clients watch while a fast drag of MOVES pointer motions (one
       xdotool run, hundreds of moves a second) goes over the canvas; for each
       state the server queued, the time until each client printed its
       "Double test" line for it. Prints median, 95th percentile and maximum.
lag and stall work in a folder without pictures (the pixels do not matter).
stall: one viewer says hello and never reads (its receive buffer small);
       the server's resident memory is sampled during a drag of MOVES motions
       with and without it; then the viewer reads, and its picture is checked
       against the server's.
join:  paints ROWS rows of the canvas with the brush down (every reachable
       pixel is about 325 rows), then starts a client and times from its start
       to its window equal to the server's canvas, compared pixel by pixel
       (Paint off; no background pictures)."""

import os
import re
import socket
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "gui"))
from harness import (free_port, Program, Xvfb, asset_dir, binary, click, find_window, screenshot,  # noqa: E402
                     xdotool)

PAINT = (490, 580)
MESSAGE = re.compile(r"(?<![\w.:])(-?[\d.e+-]+ ){4}[01] ")


def start_server(x, port, cwd):
    server = Program(x, [binary("server/tintlimb-server"), "--share", "--port", str(port)], cwd=cwd)
    wid = find_window(x, server.pid, "Tintlimb 3.0 Server")
    server.wait_for(r"Viewers may join on ")
    return server, wid


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def fast_drag(x, wid, moves, y0=250, paint_rows=None):
    """One xdotool run: press, MOVES motions to and fro along a few rows, release."""
    points = []
    for i in range(moves):
        row = (i // 200) % 40
        step = i % 200
        px = 380 + (step if row % 2 == 0 else 199 - step)
        points.append((px, y0 + row))
    args = ["mousemove", "--window", wid, *points[0], "mousedown", "1"]
    for px, py in points[1:]:
        args += ["mousemove", "--window", wid, px, py]
    args += ["mouseup", "1"]
    xdotool(x, *args)


def queued_times(server, since):
    """When the server echoed each state it queued (it queues right after)."""
    out = server.output()
    return [server.arrival_time(m.end() - 1) for m in MESSAGE.finditer(out, since)]


def canvas_rows(shot):
    """The canvas part of a window's pixels (rows 0 to 549), as bytes."""
    return bytes(shot.data[:550 * shot.width * 3])


def settle(server, clients, marks, server_mark, timeout=60):
    """Waits until the server has queued nothing new for a second and every
    client has applied all it queued; returns how many that was."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        queued = len(MESSAGE.findall(server.output()[server_mark:]))
        done = [len(re.findall(r"Double test: ", c.output()[m:])) for c, m in zip(clients, marks)]
        if all(d >= queued for d in done):
            time.sleep(1.0)
            if len(MESSAGE.findall(server.output()[server_mark:])) == queued:
                return queued
        time.sleep(0.1)
    raise SystemExit("the clients did not apply every state")


def measure_lag(viewers, moves):
    with Xvfb(1000, 1500) as x:
        port, cwd = free_port(), asset_dir(with_pictures=False)
        server, wid = start_server(x, port, cwd)
        clients = []
        for _ in range(viewers):
            mark = server.mark()
            client = Program(x, [binary("client/tintlimb-client"), "--port", str(port), "localhost"], cwd=cwd)
            server.wait_for(r"said hello\n", since=mark)
            # Out of the way of the server's window, which the drag goes to.
            xdotool(x, "windowmove", find_window(x, client.pid, "Tintlimb 3.0 Client"), 10, 760)
            clients.append(client)
        time.sleep(1.0)
        server_mark = server.mark()
        marks = [c.mark() for c in clients]
        started = time.monotonic()
        fast_drag(x, wid, moves)
        drag_s = time.monotonic() - started
        server.wait_for(r"pos : ", since=server_mark)
        queued = settle(server, clients, marks, server_mark)
        sent = queued_times(server, server_mark)
        print(f"{queued} states queued during a drag of {moves} motions in {drag_s:.2f} s "
              f"({queued / drag_s:.0f} states/s)")
        for i, (c, m) in enumerate(zip(clients, marks)):
            got = [c.arrival_time(m + match.end() - 1) for match in re.finditer(r"Double test: [^\n]*\n", c.output()[m:])]
            lags = sorted((g - s) * 1000 for g, s in zip(got, sent))
            print(f"viewer {i + 1}: {len(lags)} states, lag median {statistics.median(lags):.1f} ms, "
                  f"95th {lags[int(0.95 * (len(lags) - 1))]:.1f} ms, max {lags[-1]:.1f} ms")
        for c in clients:
            c.kill()
        server.kill()


def measure_stall(moves):
    results = {}
    for stalled in (False, True):
        with Xvfb(1000, 800) as x:
            port, cwd = free_port(), asset_dir(with_pictures=False)
            server, wid = start_server(x, port, cwd)
            click(x, wid, *PAINT)
            server.wait_for(r"Begin painting\n")
            sock = None
            if stalled:
                sock = socket.socket()
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                sock.connect(("127.0.0.1", port))
                sock.sendall(b"tintlimb hello 2\n")
                server.wait_for(r"said hello\n")
            time.sleep(0.5)
            before = rss_kib(server.pid)
            peak = before
            for _ in range(max(1, moves // 2000)):
                fast_drag(x, wid, 2000, y0=200 + 40 * (_ % 5))
                peak = max(peak, rss_kib(server.pid))
            time.sleep(1.0)
            after = rss_kib(server.pid)
            results[stalled] = (before, peak, after)
            print(f"{'with' if stalled else 'without'} a stalled viewer: RSS {before} KiB before, "
                  f"{peak} KiB at most, {after} KiB after {moves} motions")
            if stalled:
                # It reads again: everything it is sent ends in the server's picture.
                sock.setblocking(False)
                data = bytearray()
                quiet_since = time.monotonic()
                while time.monotonic() - quiet_since < 2.0:
                    try:
                        chunk = sock.recv(1 << 20)
                        if not chunk:
                            break
                        data += chunk
                        quiet_since = time.monotonic()
                    except BlockingIOError:
                        time.sleep(0.01)
                dots = {t for t in data.decode().split(" ") if t.startswith("@")}
                painted = server.output().count("added in moving\n")
                print(f"the stalled viewer, reading again, got {len(dots)} distinct dots; "
                      f"the server painted {painted}")
                sock.close()
            server.kill()
    growth = (results[True][1] - results[True][0]) - (results[False][1] - results[False][0])
    print(f"extra peak growth with the stalled viewer: {growth} KiB")


def measure_join(rows):
    with Xvfb(1000, 1500) as x:
        port, cwd = free_port(), asset_dir(with_pictures=False)
        server, wid = start_server(x, port, cwd)
        click(x, wid, *PAINT)
        server.wait_for(r"Begin painting\n")
        # Rows of the reachable half disc, each swept pixel by pixel in one
        # xdotool run with a short pause between motions, so that the server
        # handles nearly every one (motions that queue up are merged).
        started = time.monotonic()
        for row in range(rows):
            py = 145 + row
            dy = 470 - py
            if dy < 0 or dy > 325:
                continue
            half = int((325 * 325 - dy * dy) ** 0.5)
            xs = list(range(475 - half, 475 + half + 1))
            args = ["mousemove", "--window", wid, xs[0], py, "mousedown", "1"]
            for px in xs[1:]:
                args += ["sleep", "0.0015", "mousemove", "--window", wid, px, py]
            args += ["mouseup", "1"]
            xdotool(x, *args)
            # Until the server has handled what is queued.
            while True:
                mark = server.mark()
                time.sleep(0.2)
                if server.mark() == mark:
                    break
            if row % 25 == 0:
                print(f"row {row}: {server.output().count('added in moving')} dots so far", flush=True)
        dots = server.output().count("added in moving\n")
        print(f"painted {dots} dots in {time.monotonic() - started:.0f} s")
        click(x, wid, *PAINT)
        server.wait_for(r"End painting\n")
        time.sleep(1.0)
        reference = canvas_rows(screenshot(x, wid))

        mark = server.mark()
        t0 = time.monotonic()
        client = Program(x, [binary("client/tintlimb-client"), "--port", str(port), "localhost"], cwd=cwd)
        cwid = find_window(x, client.pid, "Tintlimb 3.0 Client")
        xdotool(x, "windowmove", cwid, 10, 760)
        equal_at = None
        while time.monotonic() - t0 < 20:
            if canvas_rows(screenshot(x, cwid)) == reference:
                equal_at = time.monotonic() - t0
                break
        print(f"client started; its canvas equals the server's after {equal_at:.2f} s" if equal_at is not None
              else "the client's canvas never equalled the server's")
        out = client.output()
        added = re.findall(r"Picture dots added: (\d+)", out)
        print(f"client: {out.count('Bytes received')} receives, {sum(int(n) for n in added)} picture dots added")
        client.kill()
        server.kill()


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else "lag"
    if what == "lag":
        measure_lag(int(sys.argv[2]) if len(sys.argv) > 2 else 3, int(sys.argv[3]) if len(sys.argv) > 3 else 1000)
    elif what == "stall":
        measure_stall(int(sys.argv[2]) if len(sys.argv) > 2 else 10000)
    elif what == "join":
        measure_join(int(sys.argv[2]) if len(sys.argv) > 2 else 325)
    else:
        raise SystemExit(__doc__)
