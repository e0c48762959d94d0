"""tintlimb-server's link, end to end: the real server in Xvfb, clicked with
xdotool, and a test TCP client on 127.0.0.1:27015."""

import re
import socket
import time

from harness import (Program, WindowDriver, Xvfb, asset_dir, binary, check, click, close_window, connect_tcp,
                     find_window, run_cases, window_visible)

J1_MINUS = (325, 630)
UP, DOWN = (615, 570), (615, 630)
PAINT, DELAY = (490, 580), (490, 620)
TITLE = "Tintlimb 3.0 Server"


def message(j1, painting=0):
    return f"0 {j1} 0 0 {painting} ".encode()


class Linked(WindowDriver):
    """A server with the test client connected; clicks wait for their output."""

    def __init__(self, xvfb):
        super().__init__(xvfb)
        self.program = Program(xvfb, [binary("server/tintlimb-server")], cwd=asset_dir())
        self.client = connect_tcp(timeout=15.0)
        self.wid = find_window(xvfb, self.program.pid, TITLE)
        self.program.wait_for(r"rotate 0\.000000 along 0 axis\n")

    def click(self, where, expect=None):
        """Returns the output's mark from before the click."""
        mark = self.program.mark()
        super().click(where, expect)
        return mark

    def move(self, where, sends=1):
        """Clicks a move control and waits until its messages have been sent."""
        mark = self.click(where)
        self.program.wait_for(r"(Sent -?\d+ bytes\n(.|\n)*){%d}" % sends, since=mark)
        return self.program.since(mark)

    def no_more_bytes(self, count, wait=0.3):
        time.sleep(wait)
        data = self.client.data()
        check(len(data) == count, f"unexpected bytes after {count}: {data[count:]!r}")

    def close(self):
        super().close()
        self.client.close()


def test_waits_silently_for_one_client_before_the_window():
    with Xvfb() as x:
        with Program(x, [binary("server/tintlimb-server")], cwd=asset_dir()) as server:
            time.sleep(1.0)
            check(server.output() == "", f"nothing before a client: {server.output()!r}")
            check(not window_visible(x, server.pid, TITLE), "no window before a client")
            client = connect_tcp(timeout=15.0)
            try:
                server.wait_for(r"rotate 0\.000000 along 0 axis\n")
                # Nothing listens any more: a second client is refused.
                try:
                    socket.create_connection(("127.0.0.1", 27015), timeout=2.0).close()
                    check(False, "a second connection was accepted")
                except ConnectionRefusedError:
                    pass
            finally:
                client.close()


def test_each_move_sends_exactly_its_message():
    with Xvfb() as x, Linked(x) as s:
        # At start-up the tip is at full reach: "Up" is refused, one message.
        out = s.move(UP)
        check("Impossible point\n" in out, out)
        check(s.client.wait_bytes(11) == message(90), s.client.data())
        s.no_more_bytes(11)

        out = s.move(J1_MINUS)
        check("0 91 0 0 0 Sent 11 bytes\n" in out, f"echo, then the sender's line: {out!r}")
        check(s.client.wait_bytes(22)[11:] == message(91), s.client.data())

        # Paint and Delay alone send nothing; the next move carries the brush.
        s.click(PAINT, r"Begin painting\n")
        s.click(DELAY)
        s.click(DELAY)
        s.no_more_bytes(22)
        s.move(J1_MINUS)
        check(s.client.wait_bytes(33)[22:] == message(92, 1), s.client.data())

        # A reachable jog publishes twice, with the same content.
        s.move(DOWN, sends=2)
        time.sleep(0.2)
        data = s.client.data()[33:]
        half = len(data) // 2
        check(len(data) % 2 == 0 and data[:half] == data[half:] and data.endswith(b" 1 "),
              f"two identical messages expected: {data!r}")


def test_delay_holds_messages_back_in_order():
    with Xvfb() as x, Linked(x) as s:
        s.click(DELAY)
        clicked = time.monotonic()
        s.click(J1_MINUS, r"0 91 0 0 0 ")
        s.click(DELAY)
        # Nine more moves, due at once but queued behind the delayed one.
        for j1 in range(92, 101):
            s.click(J1_MINUS, rf"0 {j1} 0 0 0 ")
        check(time.monotonic() - clicked < 1.8, "the clicks took too long for this test")
        check(s.client.data() == b"", f"nothing may leave before the delayed message: {s.client.data()!r}")

        expected = b"".join(message(j1) for j1 in range(91, 101))
        s.client.wait_bytes(len(expected), timeout=15)
        check(s.client.data() == expected, f"in order: {s.client.data()!r}")
        arrivals = s.client.arrivals()
        check(arrivals[0][0] - clicked >= 2.0, f"delayed by {arrivals[0][0] - clicked:.3f} s")
        # One message per 10 ms pass: the ten leave over at least 90 ms.
        span = arrivals[-1][0] - arrivals[0][0]
        check(span >= 0.09, f"ten messages arrived within {span * 1000:.0f} ms")


def test_port_taken_fails_in_bind():
    with Xvfb() as x:
        taken = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            taken.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            taken.bind(("0.0.0.0", 27015))
            taken.listen(1)
            with Program(x, [binary("server/tintlimb-server")], cwd=asset_dir()) as server:
                check(server.wait_exit(10) == 1, "exit status 1")
                check(server.output() == "bind failed with error: 98\n", repr(server.output()))
        finally:
            taken.close()


def test_keeps_running_after_the_client_has_gone():
    with Xvfb() as x, Linked(x) as s:
        s.move(J1_MINUS)
        s.client.close()
        # The first send after the close may still be accepted by the
        # system; the ones after it fail.
        results = []
        for _ in range(4):
            out = s.move(J1_MINUS)
            results += [int(n) for n in re.findall(r"Sent (-?\d+) bytes", out)]
        check(results[-2:] == [-1, -1], f"sends after the client left: {results}")
        check(s.program.process.poll() is None, "server still running")

        # Closing the window ends the program at once, sender thread and all,
        # also with a delayed message still waiting.
        s.click(DELAY)
        s.click(J1_MINUS, r"0 96 0 0 0 ")
        close_window(x, s.wid)
        check(s.program.wait_exit(3) == 0, "exit status 0")
        check(s.program.errors() == "", f"stderr: {s.program.errors()!r}")


if __name__ == "__main__":
    run_cases([
        test_waits_silently_for_one_client_before_the_window,
        test_each_move_sends_exactly_its_message,
        test_delay_holds_messages_back_in_order,
        test_port_taken_fails_in_bind,
        test_keeps_running_after_the_client_has_gone,
    ])
