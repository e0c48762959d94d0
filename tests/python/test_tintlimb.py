"""The tintlimb module: against a scripted port written here, how strictly it
reads what the server sends (a line it cannot read, a close mid-line, an
answer nobody asked for, the real-time answers that overtake queued ones);
against the real tintlimb-server --control under Xvfb, every error kind as its
exception, painting() and batch() however they end, the turtle, watch() while
another program draws, and the examples run to their end."""

import math
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import tintlimb
from harness import Program, Xvfb, asset_dir, binary, find_window, free_port

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
EXAMPLES = os.path.join(ROOT, "examples")
SCENE = os.path.join(HERE, "classroom.scene")
SECRET = "a-secret-for-the-module-tests"


class ScriptedPort:
    """A control port that answers each command line with the bytes
    respond(line) gives, for one connection; None closes the connection, and
    so does an answer that ends inside a line, once sent."""

    def __init__(self, respond):
        self.respond = respond
        self.lines = []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        connection, _ = self.listener.accept()
        with connection:
            pending = b""
            while True:
                data = connection.recv(65536)
                if not data:
                    return
                pending += data
                *whole, pending = pending.split(b"\n")
                for raw in whole:
                    line = raw.decode("ascii")
                    self.lines.append(line)
                    answer = self.respond(line)
                    if answer is None:
                        return
                    connection.sendall(answer)
                    if answer and not answer.endswith(b"\n"):
                        return  # cut off in the middle of a line

    def close(self):
        self.listener.close()


class ReadingTest(unittest.TestCase):
    """What the module makes of each kind of line, from a port scripted here."""

    def arm_for(self, respond):
        port = ScriptedPort(respond)
        self.addCleanup(port.close)
        arm = tintlimb.connect("127.0.0.1", port.port)
        self.addCleanup(arm.close)
        return arm, port

    def test_lines_it_cannot_read_end_the_connection_with_a_clear_error(self):
        # (what the server sends to "state", the exception, words its message must hold)
        cases = [
            (b"hello there\n", tintlimb.ProtocolError, "no answer"),
            (b"ok joints 90 0 zero tip 475 145 paint off\n", tintlimb.ProtocolError, "state cannot be read"),
            (b"ok joints 90 0 0 tip 475 145 paint off extra\n", tintlimb.ProtocolError, "state cannot be read"),
            (b"error Unreachable\n", tintlimb.ProtocolError, "error answer cannot be read"),
            (b"ok caf\xc3\xa9\n", tintlimb.ProtocolError, "not ASCII"),
            (b"ok " + b"9" * 70000 + b"\n", tintlimb.ProtocolError, "more than 65536 bytes"),
            (b"ok joints 90 0", tintlimb.ConnectionClosed, "in the middle of a line"),
            (None, tintlimb.ConnectionClosed, "closed the connection"),
        ]
        for sent, kind, words in cases:
            with self.subTest(sent=sent and sent[:40]):
                arm, _ = self.arm_for(lambda line, sent=sent: sent)
                with self.assertRaises(kind) as raised:
                    arm.state()
                self.assertIn(words, str(raised.exception))
                # Nothing after it can be trusted: every later call says so too.
                with self.assertRaises(kind):
                    arm.home()
        # Answers whose values do not fit their command.
        for call, sent, words in [(lambda arm: arm.home(), b"ok 12\n", "holds more than ok"),
                                  (lambda arm: arm.goto(1, 2), b"ok far\n", "holds no length"),
                                  (lambda arm: arm.now(), b"now joints 1 2 3\n", "state cannot be read")]:
            with self.subTest(sent=sent):
                arm, _ = self.arm_for(lambda line, sent=sent: sent)
                with self.assertRaises(tintlimb.ProtocolError) as raised:
                    call(arm)
                self.assertIn(words, str(raised.exception))
                with self.assertRaises(tintlimb.ProtocolError):
                    arm.state()

    def test_answers_nobody_asked_for(self):
        # An "ok" before any command is a fault of the peer; an error the
        # server sends on its own before it leaves is what the next call raises.
        for sent, kind in [(b"ok\n", tintlimb.ProtocolError),
                           (b"error busy: controlled from 127.0.0.1:5000\n", tintlimb.Busy),
                           (b"error interrupted: idle\n", tintlimb.Interrupted)]:
            with self.subTest(sent=sent):
                listener = socket.create_server(("127.0.0.1", 0))
                self.addCleanup(listener.close)
                arm = tintlimb.connect("127.0.0.1", listener.getsockname()[1])
                self.addCleanup(arm.close)
                peer, _ = listener.accept()
                peer.sendall(sent)
                peer.close()
                arm._reader.join(timeout=5)  # the line and the close are read before any command
                with self.assertRaises(kind) as raised:
                    arm.home()
                self.assertIn(sent.decode().strip(), str(raised.exception))

    def test_real_time_answers_overtake_the_queued_ones(self):
        # The port holds the answer to a move until a "?" has come, and
        # answers the "?" first, as the real port does during a move.
        held = []

        def respond(line):
            if line == "?":
                return b"now joints 91 2 3 tip 400 200 paint on\n" + b"".join(held)
            held.append(b"ok\n" if line.startswith("moveto") else b"ok joints 95 0 0 tip 500 150 paint off\n")
            return b""

        arm, port = self.arm_for(respond)
        moves = threading.Thread(target=lambda: arm.moveto(400, 200))
        moves.start()
        while not port.lines:
            time.sleep(0.01)
        now = arm.now()
        moves.join(timeout=5)
        self.assertEqual(now, tintlimb.State((91.0, 2.0, 3.0), tintlimb.Point(400.0, 200.0), True))
        self.assertFalse(moves.is_alive())

    def test_only_numbers_reach_the_wire_and_the_secret_never_shows(self):
        arm, port = self.arm_for(lambda line: b"error denied\n" if line.startswith("token") else b"ok\n")
        for call in [lambda: arm.moveto("1\nhome", 2), lambda: arm.turn(1.5, 3), lambda: arm.path([(1, 2, 3)])]:
            with self.assertRaises((ValueError, TypeError)):
                call()
        arm.path([(1, 2.5), (-3e-5, 1e20)])
        self.assertEqual(port.lines, ["path 1.0,2.5 -3e-05,1e+20"])

        with tempfile.NamedTemporaryFile("w", suffix=".token") as token:
            token.write(SECRET + "\r\n")
            token.flush()
            port = ScriptedPort(lambda line: b"error denied\n")
            self.addCleanup(port.close)
            with self.assertRaises(tintlimb.Denied) as raised:
                tintlimb.connect("127.0.0.1", port.port, token_file=token.name)
            self.assertEqual(port.lines, ["token " + SECRET])
            self.assertNotIn(SECRET, str(raised.exception) + repr(raised.exception.command))


def stop_when_waiting(arm):
    """Sends stop once a command of another thread waits for its answer."""
    while not arm._awaited:
        time.sleep(0.005)
    arm.stop()


def fast(arm):
    arm.speed(tip=20000, joint=5000)


class Server:
    """tintlimb-server --share --control with the test scene, on ports of its own."""

    def __init__(self, xvfb, *options):
        self.port, self.control_port = free_port(), free_port()
        self.program = Program(xvfb, [os.path.abspath(binary("server/tintlimb-server")), "--share", "--port", str(self.port),
                                      "--control", "--control-port", str(self.control_port), "--scene", SCENE,
                                      *options], cwd=asset_dir(with_pictures=False))
        find_window(xvfb, self.program.pid, "Tintlimb 3.0 Server")
        self.program.wait_for(r"Controllers may connect on ")

    def connect(self, **options):
        return tintlimb.connect("127.0.0.1", self.control_port, **options)

    def left(self, since):
        """Waits until a controller that connected after the mark has left."""
        self.program.wait_for(r"Controller from 127\.0\.0\.1:\d+ left\n", since=since)

    def close(self):
        self.program.kill()


def run_example(server, name, timeout=60):
    env = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "python"), TINTLIMB_HOST="127.0.0.1",
               TINTLIMB_PORT=str(server.control_port))
    return subprocess.Popen([sys.executable, os.path.join(EXAMPLES, name)], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


class ArmTest(unittest.TestCase):
    """The module against the real server."""

    @classmethod
    def setUpClass(cls):
        cls.xvfb = Xvfb()
        try:
            cls.server = Server(cls.xvfb)
        except BaseException:
            cls.xvfb.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        cls.xvfb.close()

    def setUp(self):
        mark = self.server.program.mark()
        self.arm = self.server.connect()
        self.addCleanup(self.server.left, mark)
        self.addCleanup(self.arm.close)
        fast(self.arm)
        self.arm.paint(False)
        self.arm.home()

    def observers(self):
        """Whether this server lets a second program watch and query (watch, ?)."""
        return "watch" in self.arm.help()

    def test_every_error_kind_raises_its_class_with_the_servers_text(self):
        arm = self.arm
        # (the call, its exception, the server's whole answer, attributes it must carry)
        cases = [
            (lambda: arm._call("dance"), tintlimb.UnknownCommand, 'error unknown: "dance"', {}),
            (lambda: arm._call("turn 1"), tintlimb.BadUsage, "error usage: turn J D", {}),
            (lambda: arm.moveto(float("nan"), 1), tintlimb.BadNumber, 'error number: "nan"', {}),
            (lambda: arm.turn(4, 1), tintlimb.OutOfRange, None, {}),
            (lambda: arm.moveto(475, 900), tintlimb.Unreachable, "error unreachable: 475 900",
             {"point": (475, 900)}),
            (lambda: arm.moveto(280, 250), tintlimb.Blocked, "error blocked: obstacle 5", {"obstacle": 5}),
            (lambda: arm.goto(230, 420), tintlimb.NoPath, "error nopath: 230 420", {}),
            (lambda: arm._call("path " + "1" * 262145), tintlimb.TooLong,
             "error toolong: a line holds at most 262144 bytes", {}),
        ]
        for call, kind, text, attributes in cases:
            with self.subTest(kind=kind.__name__):
                with self.assertRaises(kind) as raised:
                    call()
                error = raised.exception
                self.assertIsInstance(error, tintlimb.CommandError)
                self.assertEqual(error.kind, kind.kind)
                if text is not None:
                    self.assertEqual(error.text, text)
                self.assertIn(error.text, str(error))
                for name, value in attributes.items():
                    self.assertEqual(getattr(error, name), value)
        # Nothing of a refused command moved: the arm is still at home.
        self.assertEqual(arm.state().joints, (90.0, 0.0, 0.0))

    def test_interrupted_and_busy(self):
        failures = []
        waiting = threading.Thread(target=lambda: failures.append(self.raises(lambda: self.arm.wait(60000))))
        waiting.start()
        stop_when_waiting(self.arm)
        waiting.join(timeout=10)
        self.assertEqual([(type(e), e.reason) for e in failures], [(tintlimb.Interrupted, "stopped")])

        # Another program, while this one holds the arm, may not move it.
        other = self.server.connect()
        self.addCleanup(other.close)
        with self.assertRaises(tintlimb.Busy) as raised:
            other.moveto(500, 300)
        self.assertRegex(raised.exception.controller, r"^127\.0\.0\.1:\d+$")
        self.assertTrue(raised.exception.text.startswith("error busy: controlled from 127.0.0.1:"))

    @staticmethod
    def raises(call):
        try:
            call()
        except tintlimb.TintlimbError as error:
            return error
        return None

    def test_painting_lifts_the_brush_however_the_block_ends(self):
        arm = self.arm

        def server_error():
            arm.moveto(475, 900)

        def program_error():
            arm.moveto(480, 200)
            raise ZeroDivisionError("the program's own fault")

        def interrupted():
            threading.Thread(target=stop_when_waiting, args=(arm,)).start()
            arm.wait(30000)

        # (the block, the exception it ends with)
        for block, kind in [(server_error, tintlimb.Unreachable), (program_error, ZeroDivisionError),
                            (interrupted, tintlimb.Interrupted), (lambda: arm.moveto(470, 200), None)]:
            with self.subTest(block=block.__name__):
                if kind is None:
                    with arm.painting():
                        block()
                else:
                    with self.assertRaises(kind):
                        with arm.painting():
                            self.assertTrue(arm.state().paint)
                            block()
                self.assertFalse(arm.state().paint)

    def test_batch_pipelines_and_raises_the_first_error_after_every_answer(self):
        arm = self.arm
        circle = [(475 + 60 * math.cos(i / 20), 260 - 60 * math.sin(i / 20)) for i in range(200)]
        with arm.batch() as b:
            b.moveto(*circle[0])
            with b.painting():
                moves = [b.moveto(*p) for p in circle[1:]]
            travel = b.goto(475, 200)
            last = b.state()
        self.assertEqual([m.result() for m in moves], [None] * len(moves))
        self.assertGreater(travel.result(), 0)
        self.assertEqual(last.result().tip, arm.state().tip)
        self.assertFalse(last.result().paint)

        # An error in the middle: the commands after it still ran; the
        # first error is raised once every answer is in.
        with self.assertRaises(tintlimb.Unreachable) as raised:
            with arm.batch() as b:
                b.moveto(500, 250)
                with b.painting():
                    b.moveto(475, 900)
                    b.path([(520, 250), (520, 230)])
                    b.turn(9, 1)
                after = b.state()
        self.assertEqual([type(e) for e in raised.exception.errors], [tintlimb.Unreachable, tintlimb.OutOfRange])
        self.assertAlmostEqual(after.result().tip.y, 230, places=6)
        self.assertFalse(arm.state().paint)

        # A block that raises sends nothing.
        with self.assertRaises(KeyError):
            with arm.batch() as b:
                b.moveto(600, 300)
                raise KeyError("no")
        self.assertAlmostEqual(arm.state().tip.y, 230, places=6)

    def test_the_turtle_walks_a_square(self):
        arm = self.arm
        arm.moveto(450, 300)
        arm.heading(90)
        corners = []
        for _ in range(4):
            arm.forward(40)
            arm.right(90)
            corners.append(tuple(round(v, 3) for v in arm.state().tip))
        self.assertEqual(corners, [(450, 260), (490, 260), (490, 300), (450, 300)])
        self.assertEqual(arm.heading(), 90)

    def test_examples_run_to_their_end(self):
        for name, says in [("draw_flower.py", "painted a flower"), ("spiral.py", "painted two spirals")]:
            with self.subTest(example=name):
                mark = self.server.program.mark()
                self.arm.close()  # the example drives
                self.server.left(mark)
                example = run_example(self.server, name)
                try:
                    out, err = example.communicate(timeout=240)
                except subprocess.TimeoutExpired:
                    # Let go of the arm, so that the tests after this one
                    # are not refused as busy.
                    gone = self.server.program.mark()
                    example.kill()
                    out, err = example.communicate()
                    self.server.left(gone)
                    self.fail(f"{name} did not end within 240 s: {out!r} {err!r}")
                self.assertEqual((example.returncode, err), (0, ""))
                self.assertIn(says, out)
                self.arm = self.server.connect()
                self.addCleanup(self.arm.close)

    def test_watch_and_now_while_another_program_draws(self):
        if not self.observers():
            self.skipTest("this server takes no observers")
        arm = self.arm
        arm.moveto(500, 200)
        arm.speed(tip=200)
        watcher = self.server.connect()
        self.addCleanup(watcher.close)
        line = [(500, 200 + i) for i in range(0, 101, 5)]
        drawing = threading.Thread(target=lambda: arm.path(line))
        seen = []
        for state in watcher.watch():
            if not seen:
                drawing.start()
                mid = arm.now()  # the driver's own look, while its path runs
                self.assertTrue(drawing.is_alive())
                self.assertTrue(200 <= mid.tip.y <= 300)
                self.assertFalse(watcher.state() is None)  # an observer's state at once
            seen.append(state)
            if abs(state.tip.y - 300) < 1e-6:
                break
        drawing.join(timeout=10)
        self.assertGreater(len(seen), 5)
        ys = [s.tip.y for s in seen[1:]]
        self.assertEqual(ys, sorted(ys))

        # The example watcher beside the example flower.
        mark = self.server.program.mark()
        arm.close()
        self.server.left(mark)
        flower = run_example(self.server, "draw_flower.py")
        self.server.program.wait_for(r"Controller connected from", since=mark)
        watching = run_example(self.server, "watch_arm.py")
        out, err = watching.communicate(timeout=60)
        self.assertEqual(flower.wait(timeout=60), 0)
        self.assertEqual((watching.returncode, err), (0, ""))
        self.assertRegex(out, r"\d+ states, the tip went \d+ pixels\n$")
        self.assertGreater(out.count("paint on"), 10)
        self.arm = self.server.connect()
        self.addCleanup(self.arm.close)


class DeniedTest(unittest.TestCase):
    def test_a_missing_or_wrong_secret_is_denied(self):
        with Xvfb() as x, tempfile.TemporaryDirectory() as folder:
            good, bad = os.path.join(folder, "good"), os.path.join(folder, "bad")
            for path, text in [(good, SECRET), (bad, "not-the-secret-at-all")]:
                with open(path, "w") as file:
                    file.write(text + "\n")
            server = Server(x, "--control-token", good)
            try:
                with self.assertRaises(tintlimb.Denied) as raised:
                    tintlimb.connect("127.0.0.1", server.control_port, token_file=bad)
                self.assertEqual(raised.exception.text, "error denied")
                with server.connect() as arm, self.assertRaises(tintlimb.Denied) as raised:
                    arm.state()
                self.assertEqual(raised.exception.text, "error denied: token required")
                with server.connect(token_file=good) as arm:
                    self.assertEqual(arm.state().joints, (90.0, 0.0, 0.0))
            finally:
                server.close()


if __name__ == "__main__":
    unittest.main()
