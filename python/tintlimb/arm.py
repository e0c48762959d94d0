"""connect() and the Arm it returns: a method for each command of the
control port, the painting() and batch() blocks, watch() and the turtle."""

import contextlib
import os
import socket

from . import turtle_steps, wire
from .batch import Batch
from .connection import Connection
from .errors import CannotConnect, CommandError, ConnectionClosed, TintlimbError
from .watching import Watch

DEFAULT_HOST = "localhost"
DEFAULT_PORT = 27016

_SHORTEST_SECRET, _LONGEST_SECRET = 16, 256


def _read_token(path):
    with open(path, "rb") as file:
        first = file.readline(_LONGEST_SECRET + 3)
    first = first.rstrip(b"\n")
    if first.endswith(b"\r"):
        first = first[:-1]
    if not (_SHORTEST_SECRET <= len(first) <= _LONGEST_SECRET) or not all(0x20 <= c <= 0x7E for c in first):
        raise ValueError(f"{path}: its first line must hold the secret: 16 to 256 printable ASCII characters")
    return first.decode("ascii")


def _port_from_environment():
    text = os.environ.get("TINTLIMB_PORT") or str(DEFAULT_PORT)
    if not (text.isdigit() and 1 <= int(text) <= 65535):
        raise ValueError(f"TINTLIMB_PORT must be a port number (1 to 65535), not {text!r}")
    return int(text)


def connect(host=None, port=None, token_file=None, timeout=10.0):
    """Connects to the control port of tintlimb-server --control and returns
    an Arm. host and port are localhost and 27016 unless given, or unless the
    environment variables TINTLIMB_HOST and TINTLIMB_PORT name others (so that
    one program runs unchanged against another server). token_file names a
    file whose first line is the server's secret (--control-token); it is
    sent first and never shown. timeout bounds connecting only: a command
    waits as long as it runs."""
    if host is None:
        host = os.environ.get("TINTLIMB_HOST") or DEFAULT_HOST
    if port is None:
        port = _port_from_environment()
    secret = _read_token(token_file) if token_file is not None else None
    try:
        sock = socket.create_connection((host, port), timeout=timeout)
    except OSError as error:
        reason = error.strerror or str(error)
        raise CannotConnect(f"cannot connect to {host} port {port}: {reason}"
                            " (is tintlimb-server running with --control?)") from None
    arm = Arm(sock)
    if secret is not None:
        try:
            arm._call("token " + secret, shown="token ...")
        except CommandError:
            arm.close()
            raise
    return arm


class Arm(Connection):
    """One connection to the control port; see the module's help. Made by
    connect(). Usable in a with block, which closes it. Its methods may be
    called from several threads: each waits for its own answer."""

    def __init__(self, sock):
        self._heading = 0.0
        self._turtle_at = None  # where forward() last sent the tip
        super().__init__(sock)

    # --- the connection itself ---

    def close(self):
        """Closes the connection. The server stops a motion still running and
        lifts the brush."""
        self._end(ConnectionClosed("the connection was closed by this program"))
        self._reader.join(timeout=5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- the commands ---

    def state(self):
        """The arm as a State (joints, tip, paint), read once every command
        sent before it has finished."""
        return self._call("state", wire.read_state)

    def now(self):
        """The arm at this moment, as a State: answered at once, even while
        commands sent from another thread run or wait ("?" on the port)."""
        return self._send(["?"], queue="query")[0].result()

    def turn(self, joint, degrees):
        """Turns joint (1 to 3) by degrees, counter-clockwise positive."""
        self._call(wire.turn_line(joint, degrees))

    def joints(self, j1, j2, j3):
        """Moves the three joints to these angles, along a straight line in joint space."""
        self._call(wire.joints_line(j1, j2, j3))

    def moveto(self, x, y):
        """Moves the brush tip in a straight line to (x, y), window pixels."""
        self._call(wire.moveto_line(x, y))

    def path(self, points):
        """Moves the tip through the (x, y) points in turn (1 to 10,000)."""
        self._call(wire.path_line(points))

    def goto(self, x, y):
        """Plans a motion around the scene's obstacles to a pose with the tip
        at (x, y), runs it, and returns its joint travel in degrees."""
        return self._call(wire.goto_line(x, y), wire.read_length)

    def paint(self, on=True):
        """Puts the brush down (True) or lifts it (False)."""
        self._call(wire.paint_line(on))

    def clear(self):
        """Clears the picture, as the server's Clear button does."""
        self._call("clear")

    def speed(self, tip=None, joint=None):
        """Sets the tip's speed (pixels a second, for moveto and path) and the
        joints' speed (degrees a second, for turn, joints, home and goto);
        either may be left out."""
        for line in wire.speed_lines(tip, joint):
            self._call(line)

    def home(self):
        """Moves the arm to its start-up pose (joints 90 0 0)."""
        self._call("home")

    def wait(self, ms):
        """Has the server wait ms milliseconds before the next command."""
        self._call(wire.wait_line(ms))

    def help(self):
        """The names of the server's commands, as a list."""
        return self._call("help", wire.read_words)

    def stop(self):
        """Stops the running command and every one waiting (each raises
        Interrupted in the thread that sent it); the arm stays where it is."""
        self._call("stop")

    # --- blocks ---

    @contextlib.contextmanager
    def painting(self):
        """A with block during which the brush is down. However the block
        ends (an error, an exception of the program, Ctrl+C), the motion is
        stopped if one still runs and the brush is lifted."""
        self.paint(True)
        try:
            yield self
        except BaseException:
            try:
                self.stop()
                self.paint(False)
            except TintlimbError:
                pass  # the block's own exception says more; a server that left lifts the brush itself
            raise
        self.paint(False)

    def batch(self):
        """A with block whose commands are sent all at once when it ends:
        `with arm.batch() as b: b.moveto(...)`. The block then waits for every
        answer and raises the first error (its errors attribute lists them
        all). Values (goto's travel, state) are in the Pending objects the
        methods return. A block that raises sends nothing."""
        return Batch(self)

    def watch(self, rest=None):
        """Yields the arm's states as the server publishes them (at most 60
        a second, while it moves) until the loop ends; a slow loop gets the
        latest state, not a backlog. With rest, the iteration ends once the
        arm has rested that many seconds after a state (the first state is
        waited for as long as it takes). Works on any connection, also while
        another program drives the arm."""
        watch = Watch()
        with self._lock:
            self._watches.append(watch)
        patience = None  # the first state is waited for as long as it takes
        try:
            self._call("watch")
            while True:
                state = watch.next_state(patience)
                if state is None:
                    return
                patience = rest
                yield state
        finally:
            self._end_watch(watch)

    def _end_watch(self, watch):
        with self._lock:
            self._watches.remove(watch)
            ended = self._ended is not None
        if not ended:
            try:
                self._call("unwatch")
            except TintlimbError:
                pass

    # --- the turtle ---

    def heading(self, degrees=None):
        """The direction forward() moves the tip in, in degrees: 0 to the
        right, 90 up the canvas, counter-clockwise positive, as a turtle's.
        With degrees, sets it first. Starts at 0."""
        if degrees is not None:
            self._heading = turtle_steps.normal_heading(degrees)
        return self._heading

    def left(self, degrees):
        """Turns the heading counter-clockwise by degrees."""
        self.heading(self._heading + float(degrees))

    def right(self, degrees):
        """Turns the heading clockwise by degrees."""
        self.heading(self._heading - float(degrees))

    def forward(self, distance):
        """Moves the tip distance pixels along the heading, in a straight
        line from where it is (painting when the brush is down)."""
        target = turtle_steps.step_end(self.state().tip, self._turtle_at, self._heading, distance)
        self.moveto(*target)
        self._turtle_at = target

    def backward(self, distance):
        """Moves the tip distance pixels against the heading."""
        self.forward(-distance)
