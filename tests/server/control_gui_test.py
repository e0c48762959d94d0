"""tintlimb-server --control end to end: the real server in Xvfb with a real
tintlimb-client viewer, driven by tintlimb-ctl, by the Python example and by
raw loopback sockets; clicked with xdotool where a hand takes over; and the
secret of --control-token kept to itself."""

import os
import re
import socket
import subprocess
import tempfile
import time

from harness import (Program, WindowDriver, Xvfb, asset_dir, binary, check, click, find_window, free_port, run_cases,
                     screenshot, xdotool)

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
MODULE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python")
CTL = binary("ctl/tintlimb-ctl")
PYTHON = "/usr/bin/python3"
TITLE = "Tintlimb 3.0 Server"
J1_MINUS = (325, 630)
LABEL = (680, 600, 940, 630)  # the "Controlled from ADDR" box
WHITE = (255, 255, 255)
MESSAGE = re.compile(r"(?<![\w.:])(-?[\d.e+-]+ ){4}[01] ")
# Corners and side middles of the square of examples/square.txt, away from
# the arm's home pose (the column x = 475).
SQUARE_POINTS = [(400, 400), (550, 400), (550, 250), (400, 250), (550, 325), (400, 325), (437, 400), (512, 250)]


def wait_until(condition, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not condition():
        check(time.monotonic() < deadline, what)
        time.sleep(0.05)


class Controlled(WindowDriver):
    """A sharing server with the control port, each on a free port below the
    ephemeral range; the window opens at once."""

    def __init__(self, xvfb, *options, cwd=None):
        super().__init__(xvfb)
        self.cwd = cwd or asset_dir(with_pictures=False)
        self.port, self.control_port = free_port(), free_port()
        self.server = self.program = Program(
            xvfb, [binary("server/tintlimb-server"), "--share", "--port", str(self.port), "--control",
                   "--control-port", str(self.control_port), *options], cwd=self.cwd)
        self.wid = find_window(xvfb, self.server.pid, TITLE)
        self.server.wait_for(r"Controllers may connect on ")
        self.server.wait_for(r"Viewers may join on ")
        self.viewers = []

    def join(self):
        mark = self.server.mark()
        viewer = Program(self.xvfb, [binary("client/tintlimb-client"), "--port", str(self.port), "localhost"],
                         cwd=self.cwd)
        self.viewers.append(viewer)
        self.server.wait_for(r"said hello\n", since=mark)
        wid = find_window(self.xvfb, viewer.pid, "Tintlimb 3.0 Client")
        xdotool(self.xvfb, "windowmove", wid, 980, 20)
        return viewer, wid

    def controller(self):
        """A raw controller socket; the server has taken it once this returns."""
        mark = self.server.mark()
        peer = Peer(self.control_port)
        self.server.wait_for(r"Controller connected from 127\.0\.0\.1:\d+\n", since=mark)
        return peer

    def ctl(self, *args, script=None, host="127.0.0.1"):
        return subprocess.run([CTL, "--host", host, "--port", str(self.control_port), *args], input=script,
                              capture_output=True, text=True, timeout=30)

    def settle(self, timeout=30):
        """Waits until the server has queued nothing new for half a second and
        every viewer has applied a state and then stayed quiet."""
        deadline = time.monotonic() + timeout
        while True:
            queued = len(MESSAGE.findall(self.server.output()))
            if all(v.output().count("Double test: ") >= 1 for v in self.viewers):
                marks = [v.mark() for v in self.viewers]
                time.sleep(0.5)
                if len(MESSAGE.findall(self.server.output())) == queued and \
                        all(v.mark() == m for v, m in zip(self.viewers, marks)):
                    return
            check(time.monotonic() < deadline, "the server and its viewers did not settle")
            time.sleep(0.1)

    def close(self):
        for viewer in self.viewers:
            viewer.kill()
        super().close()


class Peer:
    """A controller on a plain socket, reading answers line by line."""

    def __init__(self, port, host="127.0.0.1"):
        self.sock = socket.create_connection((host, port), timeout=10)
        self.buffer = b""

    def send(self, *lines):
        self.sock.sendall("".join(line + "\n" for line in lines).encode("ascii"))

    def answer(self, timeout=10.0):
        """The next answer line; '' once the server has closed the connection."""
        self.sock.settimeout(timeout)
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                return ""
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode("ascii")

    def close(self):
        self.sock.close()


def white_count(shot, x0, y0, x1, y1):
    return sum(1 for p in shot.region(x0, y0, x1, y1) if p == WHITE)


def same_angle(a, b):
    """Equal to the console's six significant digits, a whole turn apart or not."""
    difference = (a - b) % 360
    return min(difference, 360 - difference) <= 1e-5 * max(1.0, abs(a), abs(b))


def joints_of(state):
    found = re.fullmatch(r"ok joints (\S+) (\S+) (\S+) tip \S+ \S+ paint (on|off)", state)
    check(found, f"a state answer: {state!r}")
    return tuple(float(found.group(i)) for i in (1, 2, 3))


def test_the_examples_paint_what_the_viewer_shows():
    with Xvfb(1940, 740) as x, Controlled(x) as s:
        s.join()
        before = screenshot(x, s.wid)
        check(all(before.pixel(*p) != WHITE for p in SQUARE_POINTS), "nothing white where the square goes")

        with open(os.path.join(EXAMPLES, "square.txt")) as script:
            try:
                square = s.ctl(script=script.read())
            except subprocess.TimeoutExpired as late:
                last = re.findall(r"(?<![\w.:])(?:-?[\d.e+-]+ ){4}[01] ", s.server.output())[-1:]
                raise AssertionError(f"the square script did not finish in 30 s; answers {late.stdout!r}, "
                                     f"the arm's last state {last}") from None
        check(square.returncode == 0, f"the square script: {square.returncode} {square.stdout!r} "
                                      f"{square.stderr!r}")
        answers = square.stdout.splitlines()
        check(answers and all(a == "ok" for a in answers), f"every answer ok: {square.stdout!r}")
        flower = subprocess.run([PYTHON, os.path.join(EXAMPLES, "draw_flower.py")], capture_output=True, text=True,
                                timeout=30, env=dict(os.environ, PYTHONPATH=MODULE, TINTLIMB_HOST="127.0.0.1",
                                                     TINTLIMB_PORT=str(s.control_port)))
        check(flower.returncode == 0, f"the flower: {flower.returncode} {flower.stdout!r} {flower.stderr!r}")
        s.server.wait_for(r"Controller from 127\.0\.0\.1:\d+ left\n")

        s.settle()
        shot = screenshot(x, s.wid)
        missing = [p for p in SQUARE_POINTS if shot.pixel(*p) != WHITE]
        check(not missing, f"the square is painted: not at {missing}")
        # The flower's petals reach 90 pixels from (475, 290): right of the arm.
        check(white_count(shot, 490, 200, 566, 380) > 500, "the flower is painted")
        rows = bytes(shot.data[:550 * shot.width * 3])
        viewer_shot = screenshot(x, find_window(x, s.viewers[0].pid, "Tintlimb 3.0 Client"))
        differing = [(px, py) for py in range(550) for px in range(950)
                     if viewer_shot.pixel(px, py) != shot.pixel(px, py)][:5]
        check(bytes(viewer_shot.data[:550 * viewer_shot.width * 3]) == rows,
              f"the viewer's canvas differs from the server's at {differing}")


def test_the_window_names_the_one_controller_and_a_second_is_busy():
    with Xvfb() as x, Controlled(x) as s:
        check(white_count(screenshot(x, s.wid), *LABEL) == 0, "no controller shown at first")
        first = s.controller()
        first.send("state")
        served = first.answer()
        check(served.startswith("ok joints 90 0 0 tip "), f"the first is served: {served!r}")
        # Reading does not take the arm; the first command that needs it does.
        check(white_count(screenshot(x, s.wid), *LABEL) == 0, "a reader holds nothing")
        first.send("tipspeed 200")
        check(first.answer() == "ok", "the first takes the arm")
        wait_until(lambda: white_count(screenshot(x, s.wid), *LABEL) > 50, "the window names the controller")

        # A second watches: it reads at once, and anything that needs the arm is busy.
        mark = s.server.mark()
        second = Peer(s.control_port)
        second.send("moveto 400 400", "state")
        busy = second.answer()
        check(re.fullmatch(r"error busy: controlled from 127\.0\.0\.1:\d+", busy), f"the second: {busy!r}")
        check(second.answer().startswith("ok joints"), "the second still reads")
        s.server.wait_for(r"Controller from 127\.0\.0\.1:\d+ refused: controlled from 127\.0\.0\.1:\d+\n",
                          since=mark)

        first.send("wait 50", "state")  # still the first's arm
        check(first.answer() == "ok" and first.answer().startswith("ok joints"), "the first goes on")
        mark = s.server.mark()
        first.close()
        s.server.wait_for(r"Controller from 127\.0\.0\.1:\d+ left\n", since=mark)
        wait_until(lambda: white_count(screenshot(x, s.wid), *LABEL) == 0, "the name goes with the controller")

        # The place is free again: the watcher may take it now.
        second.send("home")
        check(second.answer() == "ok", "a later controller is served")
        wait_until(lambda: white_count(screenshot(x, s.wid), *LABEL) > 50, "the window names the new controller")
        second.close()


def test_a_click_on_a_joint_button_interrupts_a_slow_move():
    with Xvfb() as x, Controlled(x) as s:
        peer = s.controller()
        peer.send("tipspeed 5", "moveto 300 400", "state")  # about a minute's move
        check(peer.answer() == "ok", "tipspeed")
        # The move is under way once the server has queued a few of its states.
        wait_until(lambda: len(MESSAGE.findall(s.server.output())) >= 3, "the slow move runs")
        mark = s.server.mark()
        click(x, s.wid, *J1_MINUS)
        s.server.wait_for(MESSAGE.pattern, since=mark)
        check(peer.answer(timeout=5) == "error interrupted: moved by hand", "the move is interrupted")
        check(peer.answer(timeout=5) == "error interrupted: moved by hand", "so is the waiting state")

        peer.send("state")
        after = joints_of(peer.answer())
        # The hand's move is the last state queued (the console shows six
        # digits, angles reduced to a turn); the controller's steps stopped before it.
        queued = [[float(v) for v in m.group(0).split()] for m in MESSAGE.finditer(s.server.output())]
        check(all(same_angle(a, b) for a, b in zip(after, queued[-1][1:4])),
              f"the arm is where the click put it: {after} {queued[-1]}")
        check(same_angle(queued[-1][1], queued[-2][1] + 1) and
              all(same_angle(a, b) for a, b in zip(queued[-1][2:4], queued[-2][2:4])),
              f"the click turned joint 1 by one degree: {queued[-2]} -> {queued[-1]}")
        time.sleep(0.5)
        peer.send("state")
        check(joints_of(peer.answer()) == after, "the arm stays there")
        peer.close()


def test_a_secret_guards_a_port_beyond_loopback():
    with Xvfb() as x:
        port = free_port()
        refused = subprocess.run([binary("server/tintlimb-server"), "--share", "--port", str(free_port()),
                                  "--control", "--control-port", str(port), "--control-bind", "0.0.0.0"],
                                 env=x.env, capture_output=True, text=True, timeout=20)
        check(refused.returncode == 2, f"exit status {refused.returncode}")
        check(refused.stderr.count("\n") == 1 and "--control-token" in refused.stderr,
              f"one line naming the missing option: {refused.stderr!r}")

        secret = "kq7VZ2mW9xT4bLp8RsN3cYd6HfJ0aGe5"
        folder = tempfile.mkdtemp(prefix="tintlimb-token-")
        token, wrong = os.path.join(folder, "token"), os.path.join(folder, "wrong")
        with open(token, "w") as f:
            f.write(secret + "\n")
        with open(wrong, "w") as f:
            f.write(secret[:-1] + "X\n")
        with Controlled(x, "--control-bind", "0.0.0.0", "--control-token", token) as s:
            good = s.ctl("--token-file", token, "state")
            check(good.returncode == 0 and good.stdout.startswith("ok joints 90 0 0 tip "),
                  f"the right secret: {good.returncode} {good.stdout!r} {good.stderr!r}")
            s.server.wait_for(r"Controller from 127\.0\.0\.1:\d+ left\n")

            mark = s.server.mark()
            bad = s.ctl("--token-file", wrong, "state")
            check(bad.returncode == 1 and "error denied" in bad.stdout + bad.stderr,
                  f"a wrong secret: {bad.returncode} {bad.stdout!r} {bad.stderr!r}")
            s.server.wait_for(r"Controller from 127\.0\.0\.1:\d+ denied: wrong token\n", since=mark)

            mark = s.server.mark()
            bare = Peer(s.control_port)
            bare.send("state")
            check(bare.answer() == "error denied: token required", "no secret at all")
            bare.close()
            s.server.wait_for(r"denied: token required\n", since=mark)

            outputs = [s.server.output(), s.server.errors(), good.stdout, good.stderr, bad.stdout, bad.stderr]
            check(not any(secret in text or secret[:-1] in text for text in outputs), "the secret is never shown")


if __name__ == "__main__":
    run_cases([
        test_the_examples_paint_what_the_viewer_shows,
        test_the_window_names_the_one_controller_and_a_second_is_busy,
        test_a_click_on_a_joint_button_interrupts_a_slow_move,
        test_a_secret_guards_a_port_beyond_loopback,
    ])
