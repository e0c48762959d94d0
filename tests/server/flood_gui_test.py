"""tintlimb-server --share --web under floods of idle connections: thousands
to the viewers' port and the web port from a few addresses, and thousands
from one address, while a real client and a page join from other addresses
and the window is used. The server must hold: the newcomers are served at
once, its CPU stays near idle, its console gets tens of lines, and its
descriptors come back to their level afterwards; also with its standard
output a pipe that is never read. Run out of descriptors, it must wait
rather than spin."""

import os
import re
import resource
import socket
import subprocess
import time

import websocket  # Debian package python3-websocket

from harness import (Program, Xvfb, asset_dir, binary, check, click, find_window, free_port, run_cases)

J1_MINUS = (325, 630)
TITLE = "Tintlimb 3.0 Server"
HELLO = b"tintlimb hello 2\n"

# This process holds every flood connection itself.
_soft, _hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (_hard, _hard))


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))


def sanitized():
    with open(binary("server/tintlimb-server"), "rb") as program:
        data = program.read()
    return b"__asan_init" in data or b"__tsan_init" in data


def wait_until(condition, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not condition():
        check(time.monotonic() < deadline, what)
        time.sleep(0.02)


def flood(port, sources, count):
    """count idle connections to port, spread over the source addresses;
    connecting without waiting, as a flood does."""
    peers = []
    for i in range(count):
        peer = socket.socket()
        peer.bind((sources[i % len(sources)], 0))
        peer.setblocking(False)
        peer.connect_ex(("127.0.0.1", port))
        peers.append(peer)
    return peers


def close_all(peers):
    for peer in peers:
        peer.close()


def listening(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
        return True
    except OSError:
        return False


class Server:
    """The server with --share --web on free ports, both its descriptor
    limits set to limit; read_output False: its standard output is a pipe
    that nobody reads."""

    def __init__(self, xvfb, limit, read_output=True):
        self.xvfb, self.port, self.web = xvfb, free_port(), free_port()
        argv = ["prlimit", f"--nofile={limit}:{limit}", "--", binary("server/tintlimb-server"), "--share",
                "--port", str(self.port), "--web", str(self.web)]
        self.program = Program(xvfb, argv, cwd=asset_dir()) if read_output else None
        self.process = self.program.process if read_output else subprocess.Popen(
            argv, cwd=asset_dir(), env=xvfb.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.pid = self.process.pid  # prlimit runs the server in its own place
        self.wid = find_window(xvfb, self.pid, TITLE)
        wait_until(lambda: listening(self.port) and listening(self.web), "the server listens")

    def close(self):
        if self.program:
            self.program.kill()
        else:
            self.process.kill()
            self.process.wait(timeout=10)


def page_from(address, port):
    """A browser page's WebSocket on /live, from address: the page is fetched
    first, as a browser would."""
    sock = socket.socket()
    sock.bind((address, 0))
    sock.settimeout(10)
    sock.connect(("127.0.0.1", port))
    sock.sendall(f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n\r\n".encode())
    answer = b""
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            break
        answer += chunk
    sock.close()
    check(answer.startswith(b"HTTP/1.1 200"), f"the page: {answer[:80]!r}")
    live = socket.socket()
    live.bind((address, 0))
    live.settimeout(10)
    live.connect(("127.0.0.1", port))
    return websocket.create_connection(f"ws://127.0.0.1:{port}/live", socket=live, timeout=10)


def viewer_from(address, port):
    peer = socket.socket()
    peer.bind((address, 0))
    peer.settimeout(10)
    peer.connect(("127.0.0.1", port))
    peer.sendall(HELLO)
    return peer


def receive_until(peer, text, timeout=10.0):
    data, deadline = b"", time.monotonic() + timeout
    while text not in data:
        check(time.monotonic() < deadline, f"waited for {text!r}, got {data[-200:]!r}")
        try:
            chunk = peer.recv(65536)
        except socket.timeout:
            continue
        check(chunk, f"closed before {text!r}: {data[-200:]!r}")
        data += chunk
    return data


FLOOD_SOURCES = ["127.0.1.1", "127.0.1.2"]
ONE_SOURCE = ["127.0.0.3"]


def held_flood(server, output):
    """The floods, then newcomers from other addresses and a click; returns
    the figures checked by the callers."""
    pid = server.pid
    click(server.xvfb, server.wid, *J1_MINUS)  # a state for the newcomers' catch-up
    probe = viewer_from("127.0.0.5", server.port)
    receive_until(probe, b"0 91 ")
    probe.close()
    time.sleep(0.5)
    fds, rss = descriptors(pid), resident_kib(pid)
    lines_before = output().count("\n")
    peers = flood(server.port, FLOOD_SOURCES, 5000) + flood(server.web, FLOOD_SOURCES, 5000) \
        + flood(server.port, ONE_SOURCE, 2000)
    time.sleep(1.5)  # raw peers become old-style viewers after half a second
    # Newcomers from addresses the flood does not use, each within a second.
    started = time.monotonic()
    viewer = viewer_from("127.0.0.2", server.port)
    viewer.settimeout(1.0)
    receive_until(viewer, b"0 91 ", timeout=1.0)  # its catch-up
    page = page_from("127.0.0.4", server.web)
    page.settimeout(1.0)
    wait_until(lambda: "0 91 " in page.recv(), "the page's catch-up", timeout=1.0)
    joined = time.monotonic() - started
    # Held: the server idles while the flood stays.
    cpu = cpu_seconds(pid)
    time.sleep(2.0)
    held_cpu = cpu_seconds(pid) - cpu
    # The window answers, and both newcomers see the move.
    click(server.xvfb, server.wid, *J1_MINUS)
    receive_until(viewer, b"0 92 ", timeout=5.0)
    page.settimeout(5.0)
    wait_until(lambda: "0 92 " in page.recv(), "the page sees the move", timeout=5.0)
    close_all(peers)
    viewer.close()
    page.close()
    wait_until(lambda: descriptors(pid) <= fds, f"descriptors: {descriptors(pid)}, were {fds}", timeout=20.0)
    grown = resident_kib(pid) - rss
    return joined, held_cpu, grown, lines_before


def test_a_flood_is_held_while_newcomers_join():
    with Xvfb() as x:
        server = Server(x, 1024)
        try:
            joined, held_cpu, grown, before = held_flood(server, server.program.output)
            time.sleep(1.2)  # the last held counts come due
            lines = server.program.output().count("\n") - before
            print(f"newcomers joined in {joined:.2f} s; {held_cpu:.2f} CPU-seconds in 2 s of flood; "
                  f"{lines} console lines; resident memory {grown:+} KiB")
            check(held_cpu < 0.5, f"{held_cpu:.2f} CPU-seconds in 2 s of a held flood")
            check(lines < 120, f"{lines} console lines for the flood:\n{server.program.output()[-3000:]}")
            check(re.search(r"^\.\.\. and \d+ more connections refused$", server.program.output(), re.M),
                  "the refused are counted")
            if not sanitized():
                check(grown < 8 * 1024, f"resident memory grew by {grown} KiB")
        finally:
            server.close()


def test_a_flood_is_held_with_standard_output_never_read():
    with Xvfb() as x:
        server = Server(x, 1024, read_output=False)
        try:
            # Nothing reads the pipe: whatever the console writes, the network
            # thread goes on serving.
            joined, held_cpu, grown, _ = held_flood(server, lambda: "")
            print(f"unread output: newcomers joined in {joined:.2f} s; {held_cpu:.2f} CPU-seconds in 2 s")
            check(held_cpu < 0.5, f"{held_cpu:.2f} CPU-seconds in 2 s of a held flood")
        finally:
            server.close()


def test_out_of_descriptors_the_server_waits_rather_than_spins():
    with Xvfb() as x:
        server = Server(x, 64)
        try:
            # From many addresses, so that no per-address cap closes them
            # first: the server runs out of descriptors.
            sources = [f"127.0.2.{i}" for i in range(1, 101)]
            peers = flood(server.web, sources, 100) + flood(server.port, sources, 100)
            time.sleep(1.0)
            cpu = cpu_seconds(server.pid)
            time.sleep(3.0)
            spent = cpu_seconds(server.pid) - cpu
            print(f"out of descriptors: {spent:.2f} CPU-seconds in 3 s")
            check(spent < 0.5, f"{spent:.2f} CPU-seconds in 3 s out of descriptors")
            output = server.program.output()
            check(1 <= output.count("accept failed with error: ") <= 3, output[-2000:])
            close_all(peers)
            # Descriptors free again: the newcomers get in.
            click(server.xvfb, server.wid, *J1_MINUS)
            viewer = viewer_from("127.0.0.2", server.port)
            receive_until(viewer, b"0 91 ", timeout=5.0)
            viewer.close()
        finally:
            server.close()


if __name__ == "__main__":
    run_cases([
        test_out_of_descriptors_the_server_waits_rather_than_spins,
        test_a_flood_is_held_while_newcomers_join,
        test_a_flood_is_held_with_standard_output_never_read,
    ])
