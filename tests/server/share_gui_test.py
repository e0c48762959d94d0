"""tintlimb-server --share end to end: the real server in Xvfb, clicked with
xdotool, and raw TCP viewers on loopback: old-style peers, viewers that say
hello, late joiners, bad peers and the viewer limit."""

import os
import re
import socket
import time

from harness import (Program, WindowDriver, Xvfb, asset_dir, binary, check, connect_tcp, find_window, free_port,
                     read_stream, run_cases)

J1_MINUS, J2_MINUS = (325, 630), (325, 600)
PAINT, DELAY = (490, 580), (490, 620)
TITLE = "Tintlimb 3.0 Server"
HELLO = b"tintlimb hello 2\n"


class Shared(WindowDriver):
    """A server in share mode on a free port; clicks wait for their output."""

    def __init__(self, xvfb, *options):
        super().__init__(xvfb)
        self.port = free_port()
        argv = [binary("server/tintlimb-server"), "--share", "--port", str(self.port), *options]
        self.program = Program(xvfb, argv, cwd=asset_dir())
        # The window opens at once: no viewer is needed for it.
        self.wid = find_window(xvfb, self.program.pid, TITLE)
        self.program.wait_for(r"Viewers may join on ")  # printed once it listens

    def viewer(self, hello=True, host="127.0.0.1"):
        mark = self.program.mark()
        peer = connect_tcp(self.port, host=host)
        if hello:
            peer.sock.sendall(HELLO)
            self.program.wait_for(r"said hello\n", since=mark)
        else:
            self.program.wait_for(r"joined\n", since=mark)
        return peer

    def click(self, where, expect):
        """A click with nothing to wait for is given a moment to be handled."""
        super().click(where, expect)
        if not expect:
            time.sleep(0.2)


def wait_until(condition, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not condition():
        check(time.monotonic() < deadline, what)
        time.sleep(0.02)


def test_old_style_and_hello_viewers_side_by_side_and_a_late_joiner():
    with Xvfb() as x, Shared(x, "--bind", "127.0.0.1") as s:
        check(f"Viewers may join on 127.0.0.1:{s.port}\n" in s.program.output(), s.program.output())
        old = s.viewer(hello=False)
        new = s.viewer()
        time.sleep(0.6)  # the silent one is an old-style peer by now

        s.click(PAINT, r"Begin painting\n")
        for _ in range(3):
            s.click(J1_MINUS, r"Sent \d+ bytes\n(.|\n)*Sent \d+ bytes\n")
        s.click(J2_MINUS, r"Sent \d+ bytes\n(.|\n)*Sent \d+ bytes\n")
        legacy = b"0 91 0 0 1 0 92 0 0 1 0 93 0 0 1 0 93 1 0 1 "
        old.wait_bytes(len(legacy))
        check(old.data() == legacy, f"the old-style stream, byte for byte: {old.data()!r}")

        wait_until(lambda: read_stream(new.data())[2] == 4, f"four messages: {new.data()!r}")
        dots, last, _ = read_stream(new.data())
        painted = len(re.findall(r"added in drawing 0\n", s.program.output()))
        check(len(dots) == painted == 4, f"{len(dots)} dots sent, {painted} painted")
        check(last == "0 93 1 0 1 ", f"exact angles of whole degrees read as ever: {last!r}")

        # A viewer that joins now sees the whole picture at once.
        late = s.viewer()
        wait_until(lambda: read_stream(late.data())[1] == last, f"the late joiner's catch-up: {late.data()!r}")
        check(read_stream(late.data())[0] == dots, "the same dots, in the same order")

        mark = s.program.mark()
        old.close()
        s.program.wait_for(r"Viewer 127\.0\.0\.1:\d+ left\n", since=mark)
        s.click(J1_MINUS, r"Sent \d+ bytes\n(.|\n)*Sent \d+ bytes\n")  # the two others
        wait_until(lambda: read_stream(late.data())[1] == "0 94 1 0 1 ", "the others go on")


def test_bad_peers_are_closed_and_the_limit_holds():
    with Xvfb() as x, Shared(x, "--max-viewers", "3") as s:
        good = s.viewer()
        garbage = connect_tcp(s.port)
        garbage.sock.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
        s.program.wait_for(r"closed: sent something that is not a hello\n")
        wait_until(lambda: garbage.closed, "the garbage peer's connection is closed")

        flood = connect_tcp(s.port)
        try:
            flood.sock.sendall(b"tintlimb hello 2 " + b"x" * 1_000_000)
        except OSError:
            pass  # closed while it was still sending
        wait_until(lambda: flood.closed, "the flooding peer is closed after a bounded read")

        silent = s.viewer(hello=False)
        third = s.viewer()
        mark = s.program.mark()
        fourth = connect_tcp(s.port)
        s.program.wait_for(r"refused: 3 viewers already\n", since=mark)
        wait_until(lambda: fourth.closed, "one viewer more than the limit is closed at once")

        s.click(J1_MINUS, r"(Sent \d+ bytes\n(.|\n)*){3}")
        for peer in (good, third):
            wait_until(lambda: read_stream(peer.data())[1] == "0 91 0 0 0 ", "the good viewers go on")
        check(not silent.closed, "a peer that sends nothing stays")


def descriptors_and_memory(pid):
    with open(f"/proc/{pid}/status") as status:
        rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
    return len(os.listdir(f"/proc/{pid}/fd")), rss


def sanitized(path):
    with open(path, "rb") as program:
        return b"__asan_init" in program.read()


def connects_and_hang_ups(port, count):
    for i in range(count):
        peer = socket.create_connection(("127.0.0.1", port))
        if i % 2:
            peer.sendall(b"tintlimb hel")  # a hello begun, then gone
        peer.close()


def ended(output):
    """Connections the server is done with: each viewer that left or was
    refused, also those a held-back count line stands for."""
    held = sum(int(n) for n in re.findall(r"^\.\.\. and (\d+) more (?:viewers left|connections refused)$", output, re.M))
    return output.count(" left\n") + len(re.findall(r"^Viewer \S+ refused: ", output, re.M)) + held


def test_a_thousand_connects_and_hang_ups_leave_nothing_behind():
    with Xvfb() as x, Shared(x) as s:
        # A first round of the same shape sets up what the server keeps for
        # good (its pools grow to the most connections open at once).
        connects_and_hang_ups(s.port, 1000)
        wait_until(lambda: ended(s.program.output()) >= 1000, "the first round is over")
        time.sleep(0.5)
        fds, rss = descriptors_and_memory(s.program.pid)
        connects_and_hang_ups(s.port, 1000)
        wait_until(lambda: ended(s.program.output()) >= 2000, "each hang-up is reported")
        wait_until(lambda: descriptors_and_memory(s.program.pid)[0] == fds,
                   f"descriptors: {descriptors_and_memory(s.program.pid)[0]}, were {fds}")
        grown = descriptors_and_memory(s.program.pid)[1] - rss
        print(f"resident memory after a thousand more: {grown:+} KiB")
        # AddressSanitizer keeps freed memory in quarantine on purpose.
        if not sanitized(binary("server/tintlimb-server")):
            check(grown < 512, f"resident memory grew by {grown} KiB over a thousand more")


def test_delay_holds_every_viewer_back_alike():
    with Xvfb() as x, Shared(x) as s:
        old = s.viewer(hello=False)
        new = s.viewer()
        time.sleep(0.6)
        s.click(DELAY, None)
        clicked = time.monotonic()
        s.click(J1_MINUS, r"0 91 0 0 0 ")
        late = s.viewer()  # joins while the move is held back: not shown it early
        time.sleep(1.2)
        check(old.data() == b"" and read_stream(new.data())[2] == 0 and read_stream(late.data())[2] == 0,
              f"nothing before two seconds: {old.data()!r} {new.data()!r} {late.data()!r}")
        old.wait_bytes(11, timeout=5)
        for peer in (new, late):
            wait_until(lambda: read_stream(peer.data())[1] == "0 91 0 0 0 ", "the held move arrives")
        check(time.monotonic() - clicked >= 2.0, "held for two seconds")
        check(old.arrivals()[0][0] - clicked >= 2.0, f"old-style peer: {old.arrivals()[0][0] - clicked:.3f} s")


def test_ipv6_and_ipv4_on_one_socket():
    if not socket.has_ipv6:
        print("IPv6 is not available here: skipped")
        return
    try:
        socket.create_connection(("::1", 9), timeout=0.2)
    except ConnectionRefusedError:
        pass  # ::1 answers (nothing listens there): IPv6 loopback works
    except OSError:
        print("no IPv6 loopback: skipped")
        return
    with Xvfb() as x, Shared(x) as s:
        v6 = s.viewer(host="::1")
        v4 = s.viewer(host="127.0.0.1")
        check(re.search(r"Viewer \[::1\]:\d+ joined\n", s.program.output()), s.program.output())
        check(re.search(r"Viewer 127\.0\.0\.1:\d+ joined\n", s.program.output()), s.program.output())
        s.click(J1_MINUS, r"(Sent \d+ bytes\n(.|\n)*){2}")
        for peer in (v6, v4):
            wait_until(lambda: read_stream(peer.data())[1] == "0 91 0 0 0 ", "both families get the stream")


if __name__ == "__main__":
    run_cases([
        test_old_style_and_hello_viewers_side_by_side_and_a_late_joiner,
        test_bad_peers_are_closed_and_the_limit_holds,
        test_delay_holds_every_viewer_back_alike,
        test_a_thousand_connects_and_hang_ups_leave_nothing_behind,
        test_ipv6_and_ipv4_on_one_socket,
    ])
