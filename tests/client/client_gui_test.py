"""tintlimb-client end to end in Xvfb: against the real server driven with
xdotool, and against a raw TCP test server that writes whatever it likes."""

import math
import os
import random
import re
import shutil
import socket
import subprocess
import threading
import time

from harness import (ASSETS, Program, Xvfb, asset_dir, binary, check, check_expose_keeps_picture, click,
                     close_window, find_window, move, pixels_differing, press, release, run_cases, screenshot,
                     wait_until_quiet, window_visible, xdotool)

CLIENT_TITLE = "Tintlimb 3.0 Client"
SERVER_TITLE = "Tintlimb 3.0 Server"
J1_MINUS, J1_PLUS = (325, 630), (375, 630)
J2_MINUS, J3_PLUS = (325, 600), (375, 570)
LEFT, DOWN = (590, 600), (615, 630)
PAINT = (490, 580)
START = "Enter IP address: rotate 0.000000 along 0 axis\n"


def start_client(xvfb, cwd=None, typed=None, options=()):
    """The client, with `typed` on its standard input (None: input ends at once)."""
    stdin = subprocess.PIPE if typed is not None else subprocess.DEVNULL
    client = Program(xvfb, [os.path.abspath(binary("client/tintlimb-client")), *options], cwd=cwd or asset_dir(),
                     stdin=stdin)
    if typed is not None:
        client.process.stdin.write(typed.encode())
        client.process.stdin.flush()
    return client


HELLO = b"tintlimb hello 4\n"


class RawServer:
    """Listens on 127.0.0.1:27015 like the server and accepts one client.
    Like the server, it reads the client's hello first (unless told not to:
    an old-style server never reads). A peer that closes with bytes unread
    makes the kernel reset the connection, which the client sees as a
    receive error rather than an orderly end."""

    def __init__(self, port=27015):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(1)
        self.conn = None
        self.hello = b""

    def accept(self, timeout=10.0, read_hello=True):
        self.listener.settimeout(timeout)
        self.conn, _ = self.listener.accept()
        self.conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if read_hello:
            self.conn.settimeout(5.0)
            while len(self.hello) < len(HELLO) and not self.hello.endswith(b"\n"):
                chunk = self.conn.recv(len(HELLO) - len(self.hello))
                if not chunk:
                    break
                self.hello += chunk
            self.conn.settimeout(None)
        return self

    def send(self, data):
        self.conn.sendall(data)

    def hang_up(self):
        if self.conn:
            self.conn.close()
            self.conn = None

    def close(self):
        self.hang_up()
        self.listener.close()


def applied(output):
    """The values of every message the client applied, in order."""
    return re.findall(r"Double test: ([^\n]*)\n", output)


MESSAGE = r"(?<![\w.+-])(?:-?\d[\d.e+-]* ){4}[0-9] "


def server_messages(output):
    """The messages the server echoed, in order (each is five fields and spaces)."""
    return re.findall(f"({MESSAGE})", output)


def test_no_server():
    with Xvfb() as x:
        with start_client(x) as client:
            check(client.wait_exit(10) == 1, "exit status 1")
            check(client.output() == "Enter IP address: Unable to connect to server!\n", repr(client.output()))
            check(not window_visible(x, client.pid, CLIENT_TITLE), "no window")


def test_end_of_input_connects_to_localhost_and_outlives_the_server():
    with Xvfb() as x:
        server = RawServer()
        try:
            with start_client(x) as client:
                server.accept()
                check(server.hello == HELLO, f"the client's first bytes: {server.hello!r}")
                wid = find_window(x, client.pid, CLIENT_TITLE)
                client.wait_for(r"rotate")
                check(client.output() == START, repr(client.output()))

                server.send(b"0 91 0 0 0 ")
                client.wait_for(r"rotate 0\.000000 along 0 axis\n", since=len(START))
                check(client.since(len(START)) == "Bytes received: 11\n0 91 0 0 0 \nDouble test: 0 91 0 0 0\n"
                                                  "rotate 0.000000 along 0 axis\n", repr(client.output()))

                mark = client.mark()
                server.hang_up()
                client.wait_for(r"Bytes received: 0\n", since=mark)
                time.sleep(0.5)
                check(client.process.poll() is None and window_visible(x, client.pid, CLIENT_TITLE),
                      "the window stays until the user closes it")
                check(client.since(mark) == "Bytes received: 0\n", repr(client.since(mark)))
                close_window(x, wid)
                check(client.wait_exit(5) == 0, "exit status 0")
        finally:
            server.close()


def test_typed_address_and_closing_the_window_while_the_server_talks():
    with Xvfb() as x:
        server = RawServer()
        stop = threading.Event()

        def talk():  # a move every 20 ms until the client has gone
            j1 = 90
            while not stop.is_set():
                j1 += 1
                try:
                    server.send(f"0 {j1} 0 0 0 ".encode())
                except OSError:
                    return
                time.sleep(0.02)

        talker = threading.Thread(target=talk, daemon=True)
        try:
            with start_client(x, typed="\n\n127.0.0.1 extra words\n") as client:
                server.accept()
                wid = find_window(x, client.pid, CLIENT_TITLE)
                talker.start()
                client.wait_for(r"(Double test: (.|\n)*){5}")
                close_window(x, wid)
                check(client.wait_exit(1) == 0, "the close ends the client at once, with exit status 0")
                check(client.output().startswith(START), repr(client.output()))
        finally:
            stop.set()
            if talker.is_alive():
                talker.join()
            server.close()


# A painted stroke: joint 1 sweeps in steps of 2 degrees, one new dot each.
STROKE = [f"0 {j1} -30 -40 1 ".encode() for j1 in range(100, 88, -2)]


class SilentServer:
    """A raw server that sends the stroke, then stays connected and silent,
    and the client connected to it, with every message applied."""

    def __init__(self, xvfb):
        self.server = RawServer()
        self.client = start_client(xvfb)
        try:
            self.server.accept()
            self.wid = find_window(xvfb, self.client.pid, CLIENT_TITLE)
            for message in STROKE:
                mark = self.client.mark()
                self.server.send(message)
                self.client.wait_for(r"added in drawing 0\n", since=mark)
            time.sleep(0.3)
        except Exception:
            self.close()
            raise

    def close(self):
        self.client.kill()
        self.server.close()


def cpu_ticks(pid):
    """User plus system time the process has used, in clock ticks."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rpartition(")")[2].split()
    return int(fields[11]) + int(fields[12])  # utime and stime, fields 14 and 15 of the line


def test_a_silent_server_leaves_the_window_answering():
    with Xvfb() as x:
        s = SilentServer(x)
        try:
            output = s.client.output()
            check(output.count("added in drawing 0\n") == len(STROKE), repr(output))
            # Over the stroke and the arm, then below the canvas only.
            check_expose_keeps_picture(x, s.wid, [(400, 100, 300, 200), (100, 530, 700, 150)])
            close_window(x, s.wid)
            check(s.client.wait_exit(1) == 0, "the close ends the client at once, with exit status 0")
            check(s.client.output() == output, f"printed while silent: {s.client.output()[len(output):]!r}")
        finally:
            s.close()


def test_a_silent_server_costs_no_cpu():
    with Xvfb() as x:
        s = SilentServer(x)
        try:
            output = s.client.output()
            used = cpu_ticks(s.client.pid)
            time.sleep(3.0)
            used = cpu_ticks(s.client.pid) - used
            check(s.client.process.poll() is None, "the client is still running")
            check(used < 0.05 * 3.0 * os.sysconf("SC_CLK_TCK"), f"{used} clock ticks used in 3 s of silence")
            check(s.client.output() == output, f"printed while silent: {s.client.output()[len(output):]!r}")
        finally:
            s.close()


def test_hostile_bytes_are_echoed_harmlessly():
    with Xvfb() as x:
        server = RawServer()
        try:
            with start_client(x) as client:
                server.accept()
                find_window(x, client.pid, CLIENT_TITLE)
                # The first field is garbage: that message changes nothing, and
                # the next one is read as usual.
                server.send(b"\x1b[2J\x1b]0;owned\x07 1 2 3 1 0 92 0 0 0 ")
                client.wait_for(r"Double test: 0 92 0 0 0\n")
                check(applied(client.output()) == ["0 0 0 0 0", "0 92 0 0 0"], repr(client.output()))
                check("\\x1b[2J\\x1b]0;owned\\x07 1 2 3 1 0 92 0 0 0 \n" in client.output(), repr(client.output()))
                check("\x1b" not in client.output() and "\x07" not in client.output(), "control bytes echoed raw")
        finally:
            server.close()


def test_absurd_numbers_leave_the_client_mirroring():
    with Xvfb() as x:
        server = RawServer()
        try:
            with start_client(x, cwd=asset_dir(with_pictures=False)) as client:
                server.accept()
                wid = find_window(x, client.pid, CLIENT_TITLE)
                # Angles whose radians are infinite count as unreadable: the
                # values before them stay, and the next message is mirrored.
                server.send(b"0 91 10 20 1 0 1e308 1e308 1e308 1 0 92 -1.7e308 5 1 "
                            b"1e308 92 11 6e307 0 0 92 0 0 0 ")
                client.wait_for(r"Double test: 0 92 0 0 0\n")
                check(applied(client.output()) == ["0 91 10 20 1", "0 91 10 20 1", "0 92 10 20 1",
                                                   "1e+308 92 11 20 1", "0 92 0 0 0"], repr(client.output()))
                time.sleep(0.3)
                # Joint 1 at 92 degrees puts the tip at world (-11.3, 324.8): the
                # brush disc covers window pixels 458..467 by 140..149.
                shot = screenshot(x, wid)
                check(shot.pixel(463, 145) == (255, 255, 255), f"brush pixel {shot.pixel(463, 145)}")
                server.hang_up()
                client.wait_for(r"Bytes received: 0\n")
                close_window(x, wid)
                check(client.wait_exit(5) == 0, "exit status 0")
        finally:
            server.close()


def test_thousands_of_messages_in_odd_pieces():
    with Xvfb() as x:
        server = RawServer()
        try:
            with start_client(x) as client:
                server.accept()
                find_window(x, client.pid, CLIENT_TITLE)
                # Joint 1 sweeps 0..180 degrees in steps of 2 and back, painting:
                # every pose leaves one new dot the first time and none after.
                poses = list(range(0, 182, 2)) + list(range(178, -1, -2))
                messages = [f"0 {poses[i % len(poses)]} 0.5 -1.25 1 ".encode() for i in range(3000)]
                stream = b"".join(messages)
                pieces = random.Random(4).choices([1, 2, 3, 7, 11, 13, 58, 100, 511, 512, 600], k=len(stream))
                at = 0
                for size in pieces:
                    if at >= len(stream):
                        break
                    server.send(stream[at:at + size])
                    at += size
                    if size < 4:
                        time.sleep(0.0005)  # let some receives end inside a field
                deadline = time.monotonic() + 240
                while len(applied(client.output())) < len(messages) and time.monotonic() < deadline:
                    time.sleep(0.1)
                time.sleep(0.2)
                out = client.output()
                values = applied(out)
                check(values == [m.decode().strip() for m in messages],
                      f"{len(values)} messages applied; first differences: "
                      f"{[(v, m) for v, m in zip(values, messages) if v != m.decode().strip()][:3]}")
                received = sum(int(n) for n in re.findall(r"Bytes received: (\d+)\n", out))
                check(received == len(stream), f"{received} of {len(stream)} bytes reported")
                dots = out.count("added in drawing 0\n")
                check(dots == 91, f"{dots} dots added; 91 poses were painted")
        finally:
            server.close()


class Pair:
    """The real server and client in one X server, the client's window moved
    below the server's so that both can be clicked and photographed."""

    def __init__(self, xvfb):
        self.xvfb = xvfb
        cwd = asset_dir()
        # The same picture behind both canvases, so that their pixels compare.
        shutil.copy(os.path.join(ASSETS, "background.png"), os.path.join(cwd, "background2.png"))
        self.server = Program(xvfb, [os.path.abspath(binary("server/tintlimb-server"))], cwd=cwd)
        time.sleep(0.3)
        self.client = None
        deadline = time.monotonic() + 15
        while True:
            self.client = start_client(xvfb, cwd, typed="localhost\n")
            try:
                self.client.wait_for(r"rotate|Unable", timeout=10)
            except Exception:
                pass
            if "Unable" not in self.client.output() or time.monotonic() > deadline:
                break
            self.client.kill()
            time.sleep(0.2)  # the server was not listening yet
        self.swid = find_window(xvfb, self.server.pid, SERVER_TITLE)
        self.cwid = find_window(xvfb, self.client.pid, CLIENT_TITLE)
        xdotool(xvfb, "windowmove", self.cwid, 10, 760)
        time.sleep(0.3)

    def click(self, where, expect):
        mark = self.server.mark()
        click(self.xvfb, self.swid, *where)
        self.server.wait_for(expect, since=mark)

    def move(self, where, sends=1):
        """A move control; waits until its messages have been echoed and sent
        (to this client, which said hello, in one write at a wake-up)."""
        self.click(where, r"(?:%s(.|\n)*){%d}Sent -?\d+ bytes\n" % (MESSAGE, sends))

    def drag(self, points):
        for i, (px, py) in enumerate(points):
            mark = self.server.mark()
            if i:
                move(self.xvfb, self.swid, px, py)
            else:
                press(self.xvfb, self.swid, px, py)
            self.server.wait_for(rf"pos : {px - 475} {470 - py}\n(.|\n)*Sent", since=mark)
        release(self.xvfb, self.swid, *points[-1])

    def settle(self):
        """Waits until the client has applied every message the server sent and
        the server has queued nothing new for 0.3 s (the last move of a drag
        may still queue its message after the mouse has stopped)."""
        deadline = time.monotonic() + 20
        while True:
            sent = server_messages(self.server.output())
            if len(applied(self.client.output())) >= len(sent):
                time.sleep(0.3)
                if server_messages(self.server.output()) == sent:
                    return sent
            check(time.monotonic() < deadline,
                  f"client applied {len(applied(self.client.output()))} of {len(sent)} messages")
            time.sleep(0.05)

    def close(self):
        self.client.kill()
        self.server.kill()


def test_mirrors_the_real_server():
    with Xvfb(1000, 1500) as x:
        p = Pair(x)
        try:
            check(p.client.output() == START, repr(p.client.output()))
            mark = p.client.mark()
            p.move(J1_MINUS)
            p.client.wait_for(r"rotate 0\.000000 along 0 axis\n", since=mark)
            check(p.client.since(mark) == "Bytes received: 11\n0 91 0 0 0 \nDouble test: 0 91 0 0 0\n"
                                          "rotate 0.000000 along 0 axis\n", repr(p.client.since(mark)))

            for where in (J2_MINUS, J3_PLUS, J1_PLUS):
                p.move(where)
            p.move(DOWN, sends=2)
            p.move(LEFT, sends=2)
            p.click(PAINT, r"Begin painting\n")
            p.drag([(575, 270), (585, 270), (595, 265), (605, 260)])
            p.move(J1_MINUS)
            p.click(PAINT, r"End painting\n")
            p.move(J2_MINUS)
            p.drag([(500, 250), (520, 240)])

            sent = p.settle()
            values = applied(p.client.output())
            check(values == [m.strip() for m in sent], f"client applied {values}, server sent {sent}")
            check(p.client.output().count("added in drawing 0\n") >= 4, "the painted moves left dots")
            check("Begin painting" not in p.client.output(), "the client never paints by itself")
        finally:
            p.close()


def test_whole_degree_moves_give_the_same_picture():
    with Xvfb(1000, 1500) as x:
        p = Pair(x)
        try:
            p.click(PAINT, r"Begin painting\n")
            for where in [J1_MINUS] * 6 + [J2_MINUS] * 8 + [J3_PLUS] * 10 + [J1_PLUS] * 3:
                p.move(where)
            p.click(PAINT, r"End painting\n")
            for where in [J2_MINUS] * 5:
                p.move(where)
            p.settle()

            server_dots = p.server.output().count("added in drawing 0\n")
            client_dots = p.client.output().count("added in drawing 0\n")
            # Turning back over painted positions adds nothing: 6 + 8 + 10 dots.
            check(server_dots == client_dots == 24, f"dots: server {server_dots}, client {client_dots}")
            a, b = screenshot(x, p.swid), screenshot(x, p.cwid)
            differ = [(px, py) for py in range(0, 550) for px in range(0, 950)
                      if a.pixel(px, py) != b.pixel(px, py)]
            check(not differ, f"{len(differ)} pixels differ, e.g. {differ[:5]}")
        finally:
            p.close()


def test_an_old_server_that_never_reads_hangs_up_with_a_reset():
    """The hello stays unread in such a server's socket, so its close resets
    the connection: the receive fails instead of ending, with the same outcome."""
    with Xvfb() as x:
        server = RawServer()
        try:
            with start_client(x) as client:
                server.accept(read_hello=False)
                wid = find_window(x, client.pid, CLIENT_TITLE)
                server.send(b"0 91 0 0 0 ")
                client.wait_for(r"Double test: 0 91 0 0 0\n")
                mark = client.mark()
                time.sleep(0.2)  # the hello has arrived
                server.hang_up()
                client.wait_for(r"Bytes received: -?\d+\n", since=mark)
                time.sleep(0.5)
                check(client.since(mark) in ("Bytes received: -1\n", "Bytes received: 0\n"),
                      repr(client.since(mark)))
                check(window_visible(x, client.pid, CLIENT_TITLE), "the window stays")
                close_window(x, wid)
                check(client.wait_exit(5) == 0, "exit status 0")
        finally:
            server.close()


def port_options():
    cases = [("0", 2), ("65536", 2), ("http", 2), ("-1", 2), ("", 2)]
    for program in ("client/tintlimb-client", "replay/tintlimb-replay"):
        for value, status in cases:
            result = subprocess.run([os.path.abspath(binary(program)), "--port", value, "x"], capture_output=True,
                                    text=True, stdin=subprocess.DEVNULL, timeout=10)
            name = os.path.basename(program)
            check(result.returncode == status and result.stderr.startswith(
                f"{name}: --port needs a number from 1 to 65535, not '{value}'\n"),
                f"{program} --port {value!r}: {result.returncode} {result.stderr!r}")


def test_port_must_be_a_number_from_1_to_65535():
    port_options()


KPI = 3.14159265


def tip_dot(j1, j2, j3):
    """The dot of the tip at these whole-degree angles, and how close its
    unrounded corner lies to a pixel boundary."""
    a1, a2, a3 = (a * KPI / 180 for a in (j1, j1 + j2, j1 + j2 + j3))
    x = 150 * math.cos(a1) + 100 * math.cos(a2) + 75 * math.cos(a3)
    y = 150 * math.sin(a1) + 100 * math.sin(a2) + 75 * math.sin(a3)
    cx, cy = x + 475 - 5, 470 - y - 5
    margin = min(abs(cx - round(cx)), abs(cy - round(cy)))
    return (math.trunc(cx), math.trunc(cy)), margin


def painted_poses():
    """Whole-degree poses whose dots lie far from any pixel boundary (so that
    these formulas and the client's matrices agree on them), each dot new."""
    poses, dots = [], []
    for j1 in range(40, 140, 3):
        for j2 in (-50, 10):
            pose = (j1, j2, -30)
            dot, margin = tip_dot(*pose)
            if margin > 1e-6 and dot not in dots:
                poses.append(pose)
                dots.append(dot)
    return poses, dots


def picture_of(xvfb, cwd, stream_pieces, last_line, options=(), port=27015):
    """A fresh client shown this stream by a raw server: its final screenshot and output."""
    server = RawServer(port)
    try:
        with start_client(xvfb, cwd, options=options) as client:
            server.accept()
            check(server.hello == HELLO, f"hello {server.hello!r}")
            wid = find_window(xvfb, client.pid, CLIENT_TITLE)
            for piece in stream_pieces:
                server.send(piece)
                time.sleep(0.01)
            client.wait_for(last_line, timeout=30)
            wait_until_quiet(client.pid)
            time.sleep(0.3)
            return screenshot(xvfb, wid), client.output()
    finally:
        server.close()


FINAL_POSE = b"0 70 -20 15 0 "


def test_a_catch_up_of_dots_shows_the_picture_messages_paint():
    poses, dots = painted_poses()
    check(len(dots) > 40, f"{len(dots)} poses")
    cwd = asset_dir(with_pictures=False)
    last = r"Double test: 0 70 -20 15 0\nrotate 0\.000000 along 0 axis\n"
    with Xvfb() as x:
        painted = [f"0 {j1} {j2} {j3} 1 ".encode() for j1, j2, j3 in poses] + [FINAL_POSE]
        by_messages, out = picture_of(x, cwd, painted, last)
        check(out.count("added in drawing 0\n") == len(dots), f"{out.count('added in drawing 0')} dots painted")

        # The same dots as a catch-up, with bad tokens and repeats that add
        # nothing, sent in pieces cut anywhere (also inside tokens), on another port.
        tokens = [f"@{dx},{dy} " for dx, dy in dots]
        third = len(tokens) // 3
        stream = "".join(["@oops "] + tokens[:2 * third] + ["@12,x @1,2,3 "] + tokens[third:]).encode() + FINAL_POSE
        cuts = sorted({0, len(stream), 3, 7, len(stream) // 2 + 1, len(stream) - 5})
        pieces = [stream[a:b] for a, b in zip(cuts, cuts[1:])]
        by_dots, out = picture_of(x, cwd, pieces, last, options=("--port", "27017"), port=27017)
        added = sum(int(n) for n in re.findall(r"Picture dots added: (\d+)\n", out))
        check(added == len(dots), f"{added} dots added for {len(dots)} distinct tokens")
        check("added in drawing" not in out, "no message painted")
        check(len(applied(out)) == 1, f"applied {applied(out)}")
        differ = pixels_differing(by_messages, by_dots)
        check(not differ, f"{len(differ)} pixels differ, e.g. {differ[:5]}")


def whole_canvas_dots():
    reach = 325
    return [(475 + dx - 5, 470 - dy - 5) for dy in range(reach + 1) for dx in range(-reach, reach + 1)
            if dx * dx + dy * dy <= reach * reach]


def test_a_catch_up_of_the_whole_canvas():
    dots = whole_canvas_dots()
    stream = "".join(f"@{dx},{dy} " for dx, dy in dots).encode() + FINAL_POSE
    with Xvfb() as x:
        shot, out = picture_of(x, asset_dir(with_pictures=False), [stream],
                               r"Double test: 0 70 -20 15 0\nrotate 0\.000000 along 0 axis\n")
        added = sum(int(n) for n in re.findall(r"Picture dots added: (\d+)\n", out))
        check(added == len(dots) > 160000, f"{added} of {len(dots)} dots added")
        # Inside the half disc every pixel is painted (away from the arm);
        # outside it nothing is.
        for px, py in [(475 - 320, 468), (475 + 320, 468), (475, 150), (300, 300), (700, 330)]:
            check(shot.pixel(px, py) == (255, 255, 255), f"pixel {px},{py}: {shot.pixel(px, py)}")
        for px, py in [(100, 100), (475 - 340, 300), (475, 470 - 340), (900, 150)]:
            check(shot.pixel(px, py) != (255, 255, 255), f"pixel {px},{py} is painted")


def test_reconnect_shows_the_next_servers_whole_picture():
    poses, dots = painted_poses()
    first = "".join(f"@{dx},{dy} " for dx, dy in dots[:20]).encode() + b"0 100 -30 -30 1 "
    second = "".join(f"@{dx},{dy} " for dx, dy in dots[20:]).encode() + FINAL_POSE
    last = r"Double test: 0 70 -20 15 0\nrotate 0\.000000 along 0 axis\n"
    cwd = asset_dir(with_pictures=False)
    with Xvfb() as x:
        expected, _ = picture_of(x, cwd, [second], last)
        server = RawServer()
        try:
            with start_client(x, cwd, options=("--reconnect",)) as client:
                server.accept()
                wid = find_window(x, client.pid, CLIENT_TITLE)
                server.send(first)
                client.wait_for(r"Double test: 0 100 -30 -30 1\n")
                mark = client.mark()
                server.close()
                gone = time.monotonic()
                client.wait_for(r"Bytes received: 0\n(.|\n)*\(attempt 3\)\n", since=mark)
                check(window_visible(x, client.pid, CLIENT_TITLE), "the window stays")

                server = RawServer()
                server.accept()
                check(server.hello == HELLO, f"hello again: {server.hello!r}")
                waited = time.monotonic() - gone
                server.send(second)
                client.wait_for(last, since=mark)
                wait_until_quiet(client.pid)
                time.sleep(0.3)
                attempts = re.findall(r"Reconnecting to localhost \(attempt (\d+)\)\n", client.since(mark))
                check([int(n) for n in attempts] == list(range(1, len(attempts) + 1)), f"attempts {attempts}")
                check(3 <= len(attempts) <= waited + 2, f"{len(attempts)} attempts in {waited:.1f} s")
                check(client.since(mark).count("Reconnecting") == len(attempts), client.since(mark))
                differ = pixels_differing(screenshot(x, wid), expected)
                check(not differ, f"{len(differ)} pixels differ from the new server's picture, e.g. {differ[:5]}")
                close_window(x, wid)
                check(client.wait_exit(5) == 0, "exit status 0")
        finally:
            server.close()


if __name__ == "__main__":
    run_cases([
        test_no_server,
        test_port_must_be_a_number_from_1_to_65535,
        test_end_of_input_connects_to_localhost_and_outlives_the_server,
        test_typed_address_and_closing_the_window_while_the_server_talks,
        test_a_silent_server_leaves_the_window_answering,
        test_a_silent_server_costs_no_cpu,
        test_hostile_bytes_are_echoed_harmlessly,
        test_absurd_numbers_leave_the_client_mirroring,
        test_thousands_of_messages_in_odd_pieces,
        test_mirrors_the_real_server,
        test_whole_degree_moves_give_the_same_picture,
        test_an_old_server_that_never_reads_hangs_up_with_a_reset,
        test_a_catch_up_of_dots_shows_the_picture_messages_paint,
        test_a_catch_up_of_the_whole_canvas,
        test_reconnect_shows_the_next_servers_whole_picture,
    ])
