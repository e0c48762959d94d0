"""The real tintlimb-client against a raw TCP server in Xvfb: how long a burst
takes from the server's write until the client's last console line for it.

    TINTLIMB_BIN=build TINTLIMB_ASSETS=assets python3 bench/client/client_end_to_end.py [RUNS]

Two bursts, each written at once right after the client's hello: 100,000
joint-state messages (joint 1 sweeping with the brush down), and a catch-up
of every dot of the upper half disc the arm reaches (about 166,000 dot tokens)
then a pose. Prints each run and the median of each, and the CPU time the X
server spent on the burst's drawing (the client's drawing requests are
asynchronous: most, not all, are done when its last line appears)."""

import os
import socket
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "gui"))
from harness import Xvfb, asset_dir, binary, find_window  # noqa: E402

PORT = 27016


def messages_burst():
    lines = [f"0 {90 + (i % 3600) / 40} {-30 + (i % 700) / 20} 10 1 " for i in range(99_999)]
    last = "0 45.25 0 0 0 "
    return ("".join(lines) + last).encode(), b"Double test: 0 45.25 0 0 0\nrotate 0.000000 along 0 axis\n"


def reachable_dots():
    """The top-left corners of every dot whose centre the tip reaches at or above joint 1's row."""
    reach = 325
    dots = []
    for dy in range(0, reach + 1):
        for dx in range(-reach, reach + 1):
            if dx * dx + dy * dy <= reach * reach:
                dots.append((475 + dx - 5, 470 - dy - 5))
    return dots


def catch_up_burst():
    dots = reachable_dots()
    text = "".join(f"@{x},{y} " for x, y in dots) + "0 120 -40 -20 0 "
    return text.encode(), b"Double test: 0 120 -40 -20 0\nrotate 0.000000 along 0 axis\n", len(dots)


class Reader:
    """Collects the client's output and notes when `marker` first appears."""

    def __init__(self, stream, marker):
        self.marker, self.seen_at, self.tail = marker, None, b""
        self.thread = threading.Thread(target=self._pump, args=(stream,), daemon=True)
        self.thread.start()

    def _pump(self, stream):
        while True:
            chunk = stream.read1(1 << 20)
            if not chunk:
                return
            now = time.monotonic()
            window = self.tail + chunk
            if self.seen_at is None and self.marker in window:
                self.seen_at = now
            self.tail = window[-len(self.marker):]


def cpu_seconds(pid):
    """The time the process has run on a CPU (all its threads' main, from schedstat)."""
    with open(f"/proc/{pid}/schedstat") as stat:
        return int(stat.read().split()[0]) / 1e9


def one_run(xvfb, payload, marker):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", PORT))
    listener.listen(1)
    client = subprocess.Popen([os.path.abspath(binary("client/tintlimb-client")), "--port", str(PORT), "127.0.0.1"],
                              cwd=asset_dir(), env=xvfb.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    try:
        conn, _ = listener.accept()
        reader = Reader(client.stdout, marker)
        find_window(xvfb, client.pid, "Tintlimb 3.0 Client")
        hello = b""
        while not hello.endswith(b"\n"):
            hello += conn.recv(256)
        time.sleep(0.5)  # the window has drawn its first picture
        xvfb_cpu = cpu_seconds(xvfb.process.pid)
        started = time.monotonic()
        conn.sendall(payload)
        deadline = started + 120
        while reader.seen_at is None and time.monotonic() < deadline:
            time.sleep(0.002)
        if reader.seen_at is None:
            raise RuntimeError("the client never printed its last line")
        took = reader.seen_at - started
        time.sleep(1.0)  # the X server has done the drawing queued by then
        conn.close()
        return took, (cpu_seconds(xvfb.process.pid) - xvfb_cpu)
    finally:
        client.kill()
        client.wait()
        listener.close()


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    burst, burst_marker = messages_burst()
    catch_up, catch_up_marker, dots = catch_up_burst()
    with Xvfb() as x:
        for name, payload, marker in (("100,000 messages", burst, burst_marker),
                                      (f"catch-up of {dots:,} dots", catch_up, catch_up_marker)):
            results = [one_run(x, payload, marker) for _ in range(runs)]
            times = [t for t, _ in results]
            drawing = [d for _, d in results]
            print(f"{name} ({len(payload):,} bytes): until the last line " + " ".join(f"{t:.3f}" for t in times) +
                  f" s, median {statistics.median(times):.3f} s; the X server's CPU time for it, median "
                  f"{statistics.median(drawing):.3f} s", flush=True)


if __name__ == "__main__":
    main()
