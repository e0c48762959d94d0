"""Measures the control port of tintlimb-server in Xvfb.

    TINTLIMB_BIN=build TINTLIMB_ASSETS=assets python3 bench/control/control_measure.py roundtrip [COUNT]
    TINTLIMB_BIN=build TINTLIMB_ASSETS=assets python3 bench/control/control_measure.py path [VIEWERS] [RUNS]
    TINTLIMB_BIN=build TINTLIMB_ASSETS=assets python3 bench/control/control_measure.py lag [POINTS] [RUNS]

roundtrip: COUNT `state` commands one after another on loopback, each sent
           once the answer to the one before has come; median, 95th
           percentile and maximum of the round trips.
path:      VIEWERS viewers that said hello read everything the server sends
           while a `path` of 10,000 points 1 px apart runs at tipspeed 100000
           with Paint on; the time from sending it to its `ok`. Meanwhile the
           Paint check button is clicked again and again, and the time from
           each click until the window's callback printed its line is taken
           (the refresh that shows it runs in the same turn of the loop).
lag:       a tintlimb-client watches while a painted stroke of POINTS points
           runs at tipspeed 2000; for each state the server queued, the time
           until the client printed its "Double test" line for it."""

import os
import re
import socket
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gui"))
sys.path.insert(0, os.path.join(HERE, "..", "net"))
from harness import Program, Xvfb, asset_dir, binary, click, find_window, free_port, xdotool  # noqa: E402
from share_measure import PAINT, queued_times, settle  # noqa: E402


def start_server(x, cwd):
    port, control = free_port(), free_port()
    server = Program(x, [binary("server/tintlimb-server"), "--share", "--port", str(port),
                         "--max-viewers", "64", "--control", "--control-port", str(control)], cwd=cwd)
    wid = find_window(x, server.pid, "Tintlimb 3.0 Server")
    server.wait_for(r"Controllers may connect on ")
    return server, wid, port, control


class Controller:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""

    def send(self, line):
        self.sock.sendall(line.encode() + b"\n")

    def answer(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise SystemExit("the server closed the control connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode()

    def ask(self, line):
        self.send(line)
        answer = self.answer()
        if not answer.startswith("ok"):
            raise SystemExit(f"{line!r}: {answer}")
        return answer


def summary(values):
    values = sorted(values)
    return (f"median {statistics.median(values):.2f} ms, 95th {values[int(0.95 * (len(values) - 1))]:.2f} ms, "
            f"max {values[-1]:.2f} ms over {len(values)}")


def measure_roundtrip(count):
    with Xvfb(1000, 800) as x:
        server, _, _, control = start_server(x, asset_dir(with_pictures=False))
        c = Controller(control)
        for _ in range(20):
            c.ask("state")
        times = []
        for _ in range(count):
            t0 = time.perf_counter()
            c.ask("state")
            times.append((time.perf_counter() - t0) * 1000)
        print(f"state round trip: {summary(times)}")
        server.kill()


def raster_path(points):
    """Rows of a block left of and right of joint 1's column, 1 px apart."""
    out = []
    y = 200
    while len(out) < points:
        row = range(400, 551) if (y - 200) % 2 == 0 else range(550, 399, -1)
        for px in row:
            out.append(f"{px},{y}")
            if len(out) == points:
                break
        y += 1
    return out


def click_latency(x, wid, server):
    """Clicks the Paint check button (which no controller's move waits on)
    and takes the time until the window's callback has printed its line:
    how long a window event waits while the controller's steps run."""
    mark = server.mark()
    t0 = time.monotonic()
    click(x, wid, *PAINT)
    match = server.wait_for(r"(Begin|End) painting\n", since=mark)
    return (server.arrival_time(match.end() - 1) - t0) * 1000


def measure_path(viewers, runs):
    with Xvfb(1000, 800) as x:
        server, wid, port, control = start_server(x, asset_dir(with_pictures=False))
        received = [0] * viewers
        stop = threading.Event()

        def watch(i):
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(b"tintlimb hello 2\n")
            s.settimeout(0.2)
            while not stop.is_set():
                try:
                    chunk = s.recv(1 << 20)
                    if not chunk:
                        break
                    received[i] += len(chunk)
                except socket.timeout:
                    pass
            s.close()

        threads = [threading.Thread(target=watch, args=(i,), daemon=True) for i in range(viewers)]
        for t in threads:
            t.start()
        time.sleep(1.0)
        c = Controller(control)
        idle = [click_latency(x, wid, server) for _ in range(6)]
        print(f"a click on the idle window answered in {', '.join(f'{ms:.0f}' for ms in idle)} ms")
        c.ask("tipspeed 100000")
        c.ask("paint on")
        points = raster_path(10000)
        for run in range(runs):
            c.ask("moveto " + points[0].replace(",", " "))
            before = list(received)
            t0 = time.monotonic()
            c.send("path " + " ".join(points))
            time.sleep(0.02)
            clicks = []
            while True:
                clicks.append(click_latency(x, wid, server))
                if b"\n" in c.buffer:
                    break
                c.sock.settimeout(0.01)
                try:
                    chunk = c.sock.recv(65536)
                    c.buffer += chunk
                except socket.timeout:
                    pass
                c.sock.settimeout(None)
                if b"\n" in c.buffer:
                    break
            answer = c.answer()
            took = (time.monotonic() - t0) * 1000
            time.sleep(0.5)
            got = [r - b for r, b in zip(received, before)]
            print(f"run {run + 1}: path of 10000 points {answer!r} after {took:.0f} ms; a click on the window "
                  f"answered in {', '.join(f'{c_ms:.0f}' for c_ms in clicks)} ms meanwhile; viewers got "
                  f"{min(got, default=0)} to {max(got, default=0)} bytes each")
            c.ask("paint on")
        stop.set()
        server.kill()


def measure_lag(points, runs):
    with Xvfb(1000, 1500) as x:
        cwd = asset_dir(with_pictures=False)
        server, wid, port, control = start_server(x, cwd)
        mark = server.mark()
        client = Program(x, [binary("client/tintlimb-client"), "--port", str(port), "localhost"], cwd=cwd)
        server.wait_for(r"said hello\n", since=mark)
        xdotool(x, "windowmove", find_window(x, client.pid, "Tintlimb 3.0 Client"), 10, 760)
        time.sleep(1.0)
        c = Controller(control)
        c.ask("tipspeed 2000")
        c.ask("paint on")
        lags = []
        for run in range(runs):
            way = raster_path(points + 200 * run)[200 * run:]
            c.ask("moveto " + way[0].replace(",", " "))
            time.sleep(0.5)
            server_mark, client_mark = server.mark(), client.mark()
            c.ask("path " + " ".join(way))
            settle(server, [client], [client_mark], server_mark)
            sent = queued_times(server, server_mark)
            out = client.output()
            got = [client.arrival_time(client_mark + m.end() - 1)
                   for m in re.finditer(r"Double test: [^\n]*\n", out[client_mark:])]
            run_lags = [(g - s) * 1000 for g, s in zip(got, sent)]
            print(f"run {run + 1}: {len(sent)} states, lag {summary(run_lags)}")
            lags += run_lags
        print(f"all runs: lag {summary(lags)}")
        client.kill()
        server.kill()


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else "roundtrip"
    if what == "roundtrip":
        measure_roundtrip(int(sys.argv[2]) if len(sys.argv) > 2 else 1000)
    elif what == "path":
        measure_path(int(sys.argv[2]) if len(sys.argv) > 2 else 16, int(sys.argv[3]) if len(sys.argv) > 3 else 3)
    elif what == "lag":
        measure_lag(int(sys.argv[2]) if len(sys.argv) > 2 else 1000, int(sys.argv[3]) if len(sys.argv) > 3 else 3)
    else:
        raise SystemExit(__doc__)
