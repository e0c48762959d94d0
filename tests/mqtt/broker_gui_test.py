"""tintlimb-server --share --mqtt with a real mosquitto on a loopback port of
its own, and tintlimb-client --mqtt viewers in one X server: a viewer from
the start and a late joiner equal the server pixel for pixel; a broker killed
and started again mid-drawing costs the server nothing (its direct viewer
goes on) and ends in an equal picture; a live message lost between the
broker and a viewer (the third state, and a clear as the very last item)
is made good by a snapshot. Canvases are compared without background
pictures, brush lifted at the end, as in the other sharing tests."""

import re
import subprocess
import time

from harness import (Program, WindowDriver, Xvfb, asset_dir, binary, check, find_window, free_port, run_cases,
                     screenshot, xdotool)
from mqtt_broker import Broker, DroppingLink, wait_until

J1_MINUS, J2_MINUS, J3_PLUS = (325, 630), (325, 600), (375, 570)
PAINT, CLEAR = (490, 580), (260, 570)
PLACES = [(980, 20), (10, 760), (980, 760)]
NAME = "hall-1"


def canvas(xvfb, wid):
    shot = screenshot(xvfb, wid)
    return shot, bytes(shot.data[:550 * shot.width * 3])


class Session(WindowDriver):
    """The server, sharing with its own viewers and publishing to broker_url."""

    def __init__(self, xvfb, broker_url):
        super().__init__(xvfb)
        self.cwd, self.port, self.control_port = asset_dir(with_pictures=False), free_port(), free_port()
        self.server = self.program = Program(
            xvfb, [binary("server/tintlimb-server"), "--share", "--port", str(self.port), "--mqtt", broker_url,
                   "--mqtt-name", NAME, "--control", "--control-port", str(self.control_port)], cwd=self.cwd)
        self.wid = find_window(xvfb, self.server.pid, "Tintlimb 3.0 Server")
        self.server.wait_for(r"Publishing to the MQTT broker at 127\.0\.0\.1:\d+ as tintlimb/hall-1/\n")
        self.clients = []

    def watch(self, broker_url):
        """A client through the broker, shown once it holds a snapshot."""
        client = Program(self.xvfb, [binary("client/tintlimb-client"), "--mqtt", broker_url, "--name", NAME],
                         cwd=self.cwd)
        client.wait_for(r"Watching tintlimb/hall-1/ on the MQTT broker at 127\.0\.0\.1:\d+\n")
        client.wait_for(r"Double test: ")
        return self._place(client)

    def direct(self):
        client = Program(self.xvfb, [binary("client/tintlimb-client"), "--port", str(self.port), "localhost"],
                         cwd=self.cwd)
        self.server.wait_for(r"said hello\n")
        return self._place(client)

    def _place(self, client):
        wid = find_window(self.xvfb, client.pid, "Tintlimb 3.0 Client")
        xdotool(self.xvfb, "windowmove", wid, *PLACES[len(self.clients)])
        self.clients.append((client, wid))
        return client

    def draw(self, clicks):
        for where in clicks:
            self.click(where, r"Sent \d+ bytes\n" if self.server.output().count("said hello") else r"rotate")

    def fast_drag(self, points):
        args = ["mousemove", "--window", self.wid, *points[0], "mousedown", "1"]
        for px, py in points[1:]:
            args += ["mousemove", "--window", self.wid, px, py]
        xdotool(self.xvfb, *args, "mouseup", "1")

    def differing(self):
        """The viewers whose canvas differs from the server's."""
        _, rows = canvas(self.xvfb, self.wid)
        return [i for i, (_, wid) in enumerate(self.clients) if canvas(self.xvfb, wid)[1] != rows]

    def wait_equal(self, timeout=20):
        """Every viewer's canvas equals the server's, and still does once
        all have been quiet for a moment."""
        wait_until(lambda: not self.differing(), "every canvas equals the server's", timeout)
        marks = [c.mark() for c, _ in self.clients] + [self.server.mark()]
        wait_until(lambda: self._quiet(marks), "all were quiet", timeout)
        wrong = self.differing()
        check(not wrong, f"viewers {wrong} differ from the server")

    def _quiet(self, marks):
        time.sleep(1.2)  # longer than the snapshot's interval: a lost item shows by then
        now = [c.mark() for c, _ in self.clients] + [self.server.mark()]
        if now == marks:
            return True
        marks[:] = now
        return False

    def close(self):
        for client, _ in self.clients:
            client.kill()
        super().close()


def paint_some(s, clicks):
    s.click(PAINT, r"Begin painting\n")
    s.draw(clicks)
    s.click(PAINT, r"End painting\n")


def test_a_viewer_from_the_start_and_a_late_joiner_equal_the_server():
    with Xvfb(1940, 1500) as x, Broker() as broker, Session(x, broker.url()) as s:
        s.watch(broker.url())
        s.click(PAINT, r"Begin painting\n")
        s.draw([J1_MINUS] * 3 + [J2_MINUS] * 4 + [J3_PLUS] * 4)
        s.fast_drag([(430 + i, 230 + (i % 40) // 2) for i in range(0, 240, 2)])
        s.click(PAINT, r"End painting\n")
        s.wait_equal()
        painted = s.server.output().count("added in ")
        # The window merges mouse motions that queue up, more of them on a
        # busy machine: the buttons' 11 dots and some of the drag's.
        check(painted > 20, f"the session painted {painted} dots")
        late = s.watch(broker.url())
        s.wait_equal()
        check(re.search(r"Picture dots added: \d+\n", late.output()), "the late joiner got the picture")


def test_a_broker_restart_mid_drawing_costs_the_server_nothing_and_ends_equal():
    with Xvfb(1940, 1500) as x, Broker() as broker, Session(x, broker.url()) as s:
        through = s.watch(broker.url())
        s.direct()
        paint_some(s, [J1_MINUS] * 3)
        s.wait_equal()

        broker.kill()
        s.server.wait_for(r"The MQTT broker at 127\.0\.0\.1:\d+ cannot be reached \([^)]*\): trying again")
        # The window, the direct viewer and the control port go on while the broker is away.
        mark = s.clients[1][0].mark()
        paint_some(s, [J2_MINUS] * 4)
        s.clients[1][0].wait_for(r"(Double test: (.|\n)*){4}", since=mark)
        ctl = subprocess.run([binary("ctl/tintlimb-ctl"), "--port", str(s.control_port), "state"],
                             capture_output=True, text=True, timeout=10)
        check(ctl.returncode == 0 and ctl.stdout.startswith("ok joints "), f"tintlimb-ctl state: {ctl!r}")

        broker.restart()
        s.server.wait_for(r"Publishing again to the MQTT broker at 127\.0\.0\.1:\d+ as tintlimb/hall-1/\n",
                          timeout=20)
        through.wait_for(r"(Watching tintlimb/hall-1/(.|\n)*){2}", timeout=20)
        paint_some(s, [J3_PLUS] * 3)
        s.wait_equal()
        check(s.server.output().count("cannot be reached") == 1, "one console line for the broker's absence")


def test_lost_live_messages_end_in_an_equal_picture():
    states = []

    def drop(payload):
        words = payload.split(b" ", 2)
        tokens = words[2] if len(words) > 2 else b""
        if tokens.startswith(b"#clear"):
            return True
        if tokens:
            states.append(payload)
        return len(states) == 3

    with Xvfb(1940, 1500) as x, Broker() as broker, Session(x, broker.url()) as s:
        link = DroppingLink(broker.port, "/live", drop)
        try:
            viewer = s.watch(broker.url(link.port))
            paint_some(s, [J1_MINUS] * 3 + [J2_MINUS] * 3)
            s.wait_equal()
            check(len(link.dropped) == 1, f"the link dropped {len(link.dropped)} live messages")
            check(viewer.output().count("Picture cleared\n") == 1, "the snapshot replaced the picture once")
            # The last item of all, a clear, is lost too: the snapshot that
            # follows a clear tells the viewer.
            s.click(CLEAR, r"Picture cleared\n")
            s.wait_equal()
            check(len(link.dropped) == 2, f"the link dropped {len(link.dropped)} live messages")
        finally:
            link.close()


if __name__ == "__main__":
    run_cases([
        test_a_viewer_from_the_start_and_a_late_joiner_equal_the_server,
        test_a_broker_restart_mid_drawing_costs_the_server_nothing_and_ends_equal,
        test_lost_live_messages_end_in_an_equal_picture,
    ])
