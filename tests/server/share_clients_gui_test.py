"""tintlimb-server --share with real tintlimb-client viewers in one X server:
clients that watch from the start, one that joins after the painting, and a
client that reconnects to a new server. Every canvas must equal the server's
pixel for pixel (run without background pictures, brush lifted at the end,
since the server draws its lowered brush larger)."""

import re
import time

from harness import (Program, WindowDriver, Xvfb, asset_dir, binary, check, find_window, free_port, move, press,
                     release, run_cases, screenshot, xdotool)

J1_MINUS, J2_MINUS, J3_PLUS = (325, 630), (325, 600), (375, 570)
UP, LEFT = (615, 570), (590, 600)
PAINT = (490, 580)
MESSAGE = re.compile(r"(?<![\w.:])(-?[\d.e+-]+ ){4}[01] ")
# Where each window goes on a 1940 x 1500 screen: the server's stays where it opens.
PLACES = [(980, 20), (10, 760), (980, 760)]


def canvas(xvfb, wid):
    """The canvas rows of a window (0 to 549; the server's buttons lie below)."""
    shot = screenshot(xvfb, wid)
    return shot, bytes(shot.data[:550 * shot.width * 3])


def differing(a, b, limit=5):
    return [(x, y) for y in range(550) for x in range(950) if a.pixel(x, y) != b.pixel(x, y)][:limit]


class Session(WindowDriver):
    def __init__(self, xvfb, cwd, port):
        super().__init__(xvfb)
        self.cwd, self.port = cwd, port
        self.server = self.program = Program(xvfb, [binary("server/tintlimb-server"), "--share", "--port", str(port)],
                                             cwd=cwd)
        self.wid = find_window(xvfb, self.server.pid, "Tintlimb 3.0 Server")
        self.server.wait_for(r"Viewers may join on ")
        self.clients = []

    def join(self, *options):
        mark = self.server.mark()
        client = Program(self.xvfb, [binary("client/tintlimb-client"), "--port", str(self.port), *options,
                                     "localhost"], cwd=self.cwd)
        self.server.wait_for(r"said hello\n", since=mark)
        wid = find_window(self.xvfb, client.pid, "Tintlimb 3.0 Client")
        xdotool(self.xvfb, "windowmove", wid, *PLACES[len(self.clients)])
        self.clients.append((client, wid))
        return client, wid

    def waited_drag(self, points):
        """A drag whose every motion is handled before the next."""
        for i, (px, py) in enumerate(points):
            mark = self.server.mark()
            (press if i == 0 else move)(self.xvfb, self.wid, px, py)
            self.server.wait_for(rf"pos : {px - 475} {470 - py}\n", since=mark)
        release(self.xvfb, self.wid, *points[-1])

    def fast_drag(self, points):
        """A drag in one xdotool run: the motions come faster than they are drawn."""
        args = ["mousemove", "--window", self.wid, *points[0], "mousedown", "1"]
        for px, py in points[1:]:
            args += ["mousemove", "--window", self.wid, px, py]
        xdotool(self.xvfb, *args, "mouseup", "1")

    def settle(self, timeout=30):
        """Waits until the server has queued nothing new for half a second and
        every client has applied at least as many states as it queued since
        the client joined (a late joiner applies its catch-up's one pose)."""
        deadline = time.monotonic() + timeout
        while True:
            queued = len(MESSAGE.findall(self.server.output()))
            applied = [c.output().count("Double test: ") for c, _ in self.clients]
            if all(a >= 1 for a in applied):
                time.sleep(0.5)
                if len(MESSAGE.findall(self.server.output())) == queued and self.quiet():
                    return queued
            check(time.monotonic() < deadline, f"clients applied {applied}, the server queued {queued}")
            time.sleep(0.1)

    def quiet(self):
        marks = [c.mark() for c, _ in self.clients]
        time.sleep(0.3)
        return all(c.mark() == m for (c, _), m in zip(self.clients, marks))

    def check_canvases_equal(self):
        shot, rows = canvas(self.xvfb, self.wid)
        for i, (client, wid) in enumerate(self.clients):
            their, their_rows = canvas(self.xvfb, wid)
            check(their_rows == rows, f"client {i + 1}'s canvas differs from the server's at "
                                      f"{differing(shot, their)}")

    def close(self):
        for client, _ in self.clients:
            client.kill()
        super().close()


def test_early_and_late_viewers_show_the_servers_canvas():
    with Xvfb(1940, 1500) as x, Session(x, asset_dir(with_pictures=False), free_port()) as s:
        first, _ = s.join()
        s.join()
        # The brush put down and a refused jog right away: the tip's dot is
        # not painted, and no viewer may paint it.
        s.click(PAINT, r"Begin painting\n")
        s.click(UP, r"Impossible point\n")
        for where in [J1_MINUS] * 3 + [J2_MINUS] * 4 + [J3_PLUS] * 5:
            s.click(where, r"Sent \d+ bytes\n(.|\n)*Sent \d+ bytes\n")
        s.click(LEFT, r"(Sent \d+ bytes\n(.|\n)*){2}")
        s.waited_drag([(560, 260), (571, 262), (583, 259), (596, 250), (607, 244)])
        s.fast_drag([(430 + i, 230 + (i % 40) // 2) for i in range(0, 300)])
        s.click(PAINT, r"End painting\n")
        queued = s.settle()
        painted = s.server.output().count("added in ")
        # The window merges the fast drag's mouse motions that queue up,
        # more of them on a busy machine: the buttons' and the slow drag's
        # dots, and some of the fast drag's.
        check(painted > 40, f"the session painted {painted} dots")
        check(first.output().count("Double test: ") == queued,
              f"a viewer from the start applies every state: {first.output().count('Double test: ')} "
              f"of {queued}")

        late, _ = s.join()
        s.settle()
        check(re.search(r"Picture dots added: \d+\n", late.output()), "the late joiner got the picture")
        s.check_canvases_equal()


def test_a_reconnecting_client_shows_the_new_servers_picture():
    with Xvfb(1940, 1500) as x:
        cwd, port = asset_dir(with_pictures=False), free_port()
        s = Session(x, cwd, port)
        try:
            client, _ = s.join("--reconnect")
            s.click(PAINT, r"Begin painting\n")
            for where in [J1_MINUS] * 6:
                s.click(where, r"Sent \d+ bytes\n")
            s.settle()
            s.server.kill()
            client.wait_for(r"Reconnecting to localhost \(attempt 2\)\n", timeout=15)

            s2 = Session(x, cwd, port)
            s2.clients = s.clients
            s = s2
            s.server.wait_for(r"said hello\n", timeout=15)  # the client is back
            s.click(PAINT, r"Begin painting\n")
            for where in [J2_MINUS] * 5:
                s.click(where, r"Sent \d+ bytes\n")
            s.click(PAINT, r"End painting\n")
            s.settle()
            s.check_canvases_equal()
        finally:
            s.close()


if __name__ == "__main__":
    run_cases([
        test_early_and_late_viewers_show_the_servers_canvas,
        test_a_reconnecting_client_shows_the_new_servers_picture,
    ])
