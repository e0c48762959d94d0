"""Measures the control port's watchers and queries on tintlimb-server in Xvfb.

    TINTLIMB_BIN=build TINTLIMB_ASSETS=assets python3 bench/control/port_measure.py query [RUNS]
    TINTLIMB_BIN=build TINTLIMB_ASSETS=assets python3 bench/control/port_measure.py watchers [WATCHERS] [POINTS]
    TINTLIMB_BIN=build TINTLIMB_ASSETS=assets python3 bench/control/port_measure.py lesson [SECONDS]

query:    while the driver runs a path of 10,000 points 1 px apart (tipspeed
          2000, Paint on: some five seconds), a second connection (in a
          process of its own) sends `state` and the driver sends `?`, each
          again once its answer has come; the time of every answer (median,
          90th percentile, worst).
watchers: a tintlimb-client viewer and WATCHERS connections that `watch`
          while a painted path of POINTS points runs; then the same without
          watchers. For each: the viewer's lag (from the server's echo of a
          state to the client's "Double test" line for it) and, with
          watchers, each watcher's lines a second and its lag (from the
          first `?` of a probe that saw a state to the watcher's line of it;
          the probe asks every 2 ms), and how long after the path's `ok` the
          last watcher had the final state.
lesson:   a scripted lesson of SECONDS (60 unless told): two viewers, a
          driving program drawing shapes at the default speeds, a watcher
          that comes and goes, a second program refused, once without and
          once with --quiet; the console's lines and bytes, and the same
          scaled to ten minutes."""

import os
import socket
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gui"))
sys.path.insert(0, os.path.join(HERE, "..", "net"))
from harness import Program, Xvfb, asset_dir, binary, find_window, free_port, xdotool  # noqa: E402
from share_measure import queued_times, settle  # noqa: E402
from control_measure import raster_path  # noqa: E402


def start_server(x, cwd, *options):
    port, control = free_port(), free_port()
    server = Program(x, [binary("server/tintlimb-server"), "--share", "--port", str(port), "--max-viewers", "64",
                         "--control", "--control-port", str(control), "--control-max", "64", *options], cwd=cwd)
    find_window(x, server.pid, "Tintlimb 3.0 Server")
    server.wait_for(r"Controllers may connect on ")
    server.wait_for(r"Viewers may join on ")
    return server, port, control


class Line:
    """A control connection read line by line."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""

    def send(self, text):
        self.sock.sendall(text.encode() + b"\n")

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise SystemExit("the server closed a control connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode()

    def ask(self, text):
        self.send(text)
        answer = self.line()
        if not answer.startswith("ok"):
            raise SystemExit(f"{text!r}: {answer}")
        return answer


def summary(values):
    if not values:
        return "none"
    values = sorted(values)
    return (f"median {statistics.median(values):.2f} ms, 90th {values[int(0.9 * (len(values) - 1))]:.2f} ms, "
            f"worst {values[-1]:.2f} ms over {len(values)}")


def observe(port, stop, out):
    """In a process of its own (no lock shared with the driver's timing):
    `state` again and again until told to stop; the answers' times."""
    observer = Line(port)
    times = []
    while not stop.is_set():
        t0 = time.perf_counter()
        answer = observer.ask("state")
        times.append((time.perf_counter() - t0) * 1000)
        if not answer.startswith("ok joints"):
            raise SystemExit(answer)
    out.send(times)


def measure_query(runs):
    import multiprocessing
    with Xvfb(1000, 800) as x:
        server, _, control = start_server(x, asset_dir(with_pictures=False))
        driver = Line(control)
        driver.ask("tipspeed 2000")
        driver.ask("paint on")
        points = raster_path(10000)
        for run in range(runs):
            driver.ask("moveto " + points[0].replace(",", " "))
            queries = []
            stop = multiprocessing.Event()
            ours, theirs = multiprocessing.Pipe()
            watcher = multiprocessing.Process(target=observe, args=(control, stop, theirs))
            watcher.start()
            time.sleep(0.5)
            t0 = time.perf_counter()
            driver.send("path " + " ".join(points))
            while True:
                q0 = time.perf_counter()
                driver.send("?")
                answer = driver.line()
                if answer.startswith("now "):
                    queries.append((time.perf_counter() - q0) * 1000)
                    continue
                # The path's answer came first: the `?` is answered next.
                took = (time.perf_counter() - t0) * 1000
                if driver.line().startswith("now "):
                    queries.append((time.perf_counter() - q0) * 1000)
                break
            stop.set()
            states = ours.recv()
            watcher.join()
            print(f"run {run + 1}: path {answer!r} after {took:.0f} ms; observer's state (the whole run): "
                  f"{summary(states)}; driver's ?: {summary(queries)}")
        server.kill()


def viewer_lag(server, client, control, points, run):
    c = control
    way = raster_path(points + 300 * run)[300 * run:]
    c.ask("moveto " + way[0].replace(",", " "))
    time.sleep(0.5)
    server_mark, client_mark = server.mark(), client.mark()
    t0 = time.monotonic()
    c.ask("path " + " ".join(way))
    ended = time.monotonic()
    settle(server, [client], [client_mark], server_mark)
    sent = queued_times(server, server_mark)
    out = client.output()
    import re
    got = [client.arrival_time(client_mark + m.end() - 1)
           for m in re.finditer(r"Double test: [^\n]*\n", out[client_mark:])]
    return [(g - s) * 1000 for g, s in zip(got, sent)], t0, ended


def measure_watchers(count, points):
    with Xvfb(1000, 1500) as x:
        cwd = asset_dir(with_pictures=False)
        server, port, control = start_server(x, cwd)
        mark = server.mark()
        client = Program(x, [binary("client/tintlimb-client"), "--port", str(port), "localhost"], cwd=cwd)
        server.wait_for(r"said hello\n", since=mark)
        xdotool(x, "windowmove", find_window(x, client.pid, "Tintlimb 3.0 Client"), 10, 760)
        time.sleep(1.0)
        driver = Line(control)
        driver.ask("tipspeed 2000")
        driver.ask("paint on")

        alone, _, _ = viewer_lag(server, client, driver, points, 0)
        print(f"no watchers: viewer lag {summary(alone)}")

        watchers = [Line(control) for _ in range(count)]
        seen = [[] for _ in range(count)]  # (arrival, words)
        stop = threading.Event()

        def watch(i):
            w = watchers[i]
            w.ask("watch")
            w.sock.settimeout(0.2)
            while not stop.is_set():
                try:
                    line = w.line()
                except socket.timeout:
                    continue
                if line.startswith("state "):
                    seen[i].append((time.monotonic(), line[len("state "):]))

        probe_seen = {}
        probe = Line(control)

        def poll():
            while not stop.is_set():
                probe.send("?")
                words = probe.line()[len("now "):]
                probe_seen.setdefault(words, time.monotonic())
                time.sleep(0.002)

        threads = [threading.Thread(target=watch, args=(i,), daemon=True) for i in range(count)]
        threads.append(threading.Thread(target=poll, daemon=True))
        for t in threads:
            t.start()
        time.sleep(1.0)
        marks = [len(s) for s in seen]
        crowded, started, ended = viewer_lag(server, client, driver, points, 1)
        final = driver.ask("state")[len("ok "):]
        time.sleep(0.5)
        stop.set()
        for t in threads:
            t.join(timeout=2)
        print(f"{count} watchers: viewer lag {summary(crowded)}")
        lags, rates, last = [], [], []
        for i in range(count):
            lines = [(t, w) for t, w in seen[i][marks[i]:] if t <= ended + 0.5]
            during = [t for t, _ in lines if started <= t <= ended]
            rates.append(len(during) / max(ended - started, 1e-9))
            lags += [(t - probe_seen[w]) * 1000 for t, w in lines if w in probe_seen and t >= probe_seen[w]]
            finals = [t for t, w in lines if w == final]
            last.append((finals[0] - ended) * 1000 if finals else float("inf"))
        print(f"watchers: {min(rates):.0f} to {max(rates):.0f} lines a second during the path of "
              f"{(ended - started):.1f} s; lag {summary(lags)}; the final state reached the last watcher "
              f"{max(last):.1f} ms after the path's ok (the first {min(last):.1f} ms)")
        client.kill()
        server.kill()


SHAPES = [
    "paint on", "path 400,300 550,300 550,400 400,400 400,300", "paint off",
    "moveto 475 250", "paint on", "path 500,250 475,200 450,250 475,300 500,250", "paint off",
    "jointspeed 180", "turn 1 -20", "turn 1 20", "home", "clear",
]


def lesson(seconds, quiet):
    with Xvfb(2000, 800) as x:
        cwd = asset_dir(with_pictures=False)
        server, port, control = start_server(x, cwd, *(["--quiet"] if quiet else []))
        viewers = []
        for _ in range(2):
            mark = server.mark()
            viewers.append(Program(x, [binary("client/tintlimb-client"), "--port", str(port), "localhost"], cwd=cwd))
            server.wait_for(r"said hello\n", since=mark)
        driver = Line(control)
        end = time.monotonic() + seconds
        step = 0
        while time.monotonic() < end:
            driver.ask(SHAPES[step % len(SHAPES)])
            step += 1
            if step % 10 == 0:  # a watcher comes, looks, is refused a move, and goes
                w = Line(control)
                w.ask("state")
                w.send("paint on")
                w.line()
                w.sock.close()
        driver.sock.close()
        time.sleep(1.0)
        out = server.output()
        for v in viewers:
            v.kill()
        server.kill()
        return out.count("\n"), len(out.encode("latin-1")), step


def measure_lesson(seconds):
    for quiet in (False, True):
        lines, size, commands = lesson(seconds, quiet)
        scale = 600 / seconds
        print(f"{'--quiet' if quiet else 'default'}: {commands} commands in {seconds} s: {lines} lines, "
              f"{size} bytes; for ten minutes about {lines * scale:.0f} lines, {size * scale / 1e6:.2f} MB")


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else "query"
    if what == "query":
        measure_query(int(sys.argv[2]) if len(sys.argv) > 2 else 3)
    elif what == "watchers":
        measure_watchers(int(sys.argv[2]) if len(sys.argv) > 2 else 32, int(sys.argv[3]) if len(sys.argv) > 3 else 3000)
    elif what == "lesson":
        measure_lesson(int(sys.argv[2]) if len(sys.argv) > 2 else 60)
    else:
        raise SystemExit(__doc__)
