"""Drive the arm of tintlimb-server --control from Python.

    import tintlimb

    arm = tintlimb.connect()              # localhost, port 27016
    arm.speed(tip=400)
    arm.moveto(400, 300)
    with arm.painting():                  # the brush is lifted however the block ends
        arm.path([(500, 300), (500, 200), (400, 200), (400, 300)])
    print(arm.state())                    # State(joints=(...), tip=Point(x=..., y=...), paint=False)

Every method sends one command of the control port (docs/CONTROL.md) and
waits until the server has answered it: a move returns once the arm has
arrived. An error answer raises the exception of its kind, a subclass of
CommandError carrying the server's own text (Unreachable, Blocked, NoPath,
Busy, Interrupted, Denied, ...). A server that closes the connection raises
ConnectionClosed; a line from it that this module cannot read raises
ProtocolError.

Many commands go faster pipelined: `with arm.batch() as b:` collects the
commands, sends them all at once when the block ends, waits for every answer
and raises on the first error (many small moves go faster still as one
path). `arm.watch()` yields the arm's states as the
server publishes them, also while another program drives. `forward`, `left`,
`right` and `heading` move the brush tip as a turtle moves.

Only Python's standard library is used. From a checkout, run programs with
PYTHONPATH=python; the Debian package installs the module for /usr/bin/python3.
"""

import collections
import contextlib
import math
import os
import re
import socket
import threading
import time

__all__ = [
    "connect", "Arm", "Batch", "Pending", "State", "Point",
    "TintlimbError", "CannotConnect", "ConnectionClosed", "ProtocolError", "CommandError",
    "UnknownCommand", "BadUsage", "BadNumber", "OutOfRange", "Unreachable", "Blocked", "NoPath",
    "Busy", "Interrupted", "Denied", "TooLong",
]

DEFAULT_HOST = "localhost"
DEFAULT_PORT = 27016

# The longest answer line read; the server's longest (help, state) are far shorter.
_LONGEST_ANSWER = 65536
_SHORTEST_SECRET, _LONGEST_SECRET = 16, 256
# A number as the server writes it.
_NUMBER = r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?"
_STATE = re.compile(rf"joints ({_NUMBER}) ({_NUMBER}) ({_NUMBER}) tip ({_NUMBER}) ({_NUMBER}) paint (on|off)")
_ERROR = re.compile(r"error ([a-z]+)(?:: (.*))?")


# --- Values ---

Point = collections.namedtuple("Point", "x y")
Point.__doc__ = "A place on the canvas in window pixels: x to the right, y downwards."


class State(collections.namedtuple("State", "joints tip paint")):
    """The arm as the server reports it: joints, the three angles in degrees
    (counter-clockwise positive, never wrapped); tip, the brush tip as a
    Point in window pixels; paint, whether the brush is down."""

    __slots__ = ()


def _read_state(words, line):
    found = _STATE.fullmatch(words)
    if not found:
        raise ProtocolError(f"the server's state cannot be read: {_shown(line)}", line)
    j1, j2, j3, x, y = (float(v) for v in found.groups()[:5])
    return State((j1, j2, j3), Point(x, y), found.group(6) == "on")


# --- Exceptions ---

class TintlimbError(Exception):
    """Everything this module raises about the arm or its connection."""


class CannotConnect(TintlimbError, ConnectionError):
    """No connection could be made to the control port."""


class ConnectionClosed(TintlimbError, ConnectionError):
    """The server closed the connection, or it broke, before an answer came."""


class ProtocolError(TintlimbError):
    """The server sent a line that is no answer of the control port; the
    connection is closed, since nothing after it can be trusted. line holds
    the line as received (bytes)."""

    def __init__(self, message, line=b""):
        super().__init__(message)
        self.line = line


class CommandError(TintlimbError):
    """The server answered a command with an error. text is the server's
    whole answer ("error unreachable: 900 100"), kind its kind
    ("unreachable"), detail what follows the colon ("" when nothing does),
    and command the line that was sent (None when the server sent the error
    on its own, as when it lets an idle controller go)."""

    kind = None

    def __init__(self, text, kind, detail, command=None):
        shown = text if command is None else f"{text} (to {_shorten(command)})"
        super().__init__(shown)
        self.text = text
        self.kind = kind
        self.detail = detail
        self.command = command


class UnknownCommand(CommandError):
    """error unknown: the server has no such command."""
    kind = "unknown"


class BadUsage(CommandError):
    """error usage: wrong number or form of words; detail is the command's form."""
    kind = "usage"


class BadNumber(CommandError):
    """error number: a word that should be a number is not one (NaN, say)."""
    kind = "number"


class OutOfRange(CommandError):
    """error range: a number outside its range."""
    kind = "range"


class Unreachable(CommandError):
    """error unreachable: a point out of the arm's reach; point is that Point
    when the server names one."""
    kind = "unreachable"

    def __init__(self, *args):
        super().__init__(*args)
        found = re.fullmatch(rf"({_NUMBER}) ({_NUMBER})", self.detail)
        self.point = Point(float(found.group(1)), float(found.group(2))) if found else None


class Blocked(CommandError):
    """error blocked: the move would put a link through an obstacle; obstacle
    is its line in the server's scene file."""
    kind = "blocked"

    def __init__(self, *args):
        super().__init__(*args)
        found = re.fullmatch(r"obstacle (\d+)", self.detail)
        self.obstacle = int(found.group(1)) if found else None


class NoPath(CommandError):
    """error nopath: goto found no motion around the obstacles."""
    kind = "nopath"


class Busy(CommandError):
    """error busy: another program drives the arm; controller is its address."""
    kind = "busy"

    def __init__(self, *args):
        super().__init__(*args)
        prefix = "controlled from "
        self.controller = self.detail[len(prefix):] if self.detail.startswith(prefix) else None


class Interrupted(CommandError):
    """error interrupted: the command was stopped before it finished; reason
    is why ("stopped", "moved by hand", ...)."""
    kind = "interrupted"

    @property
    def reason(self):
        return self.detail


class Denied(CommandError):
    """error denied: the secret was wrong or missing."""
    kind = "denied"


class TooLong(CommandError):
    """error toolong: the command line was longer than the server takes."""
    kind = "toolong"


_ERRORS = {cls.kind: cls for cls in (UnknownCommand, BadUsage, BadNumber, OutOfRange, Unreachable, Blocked,
                                     NoPath, Busy, Interrupted, Denied, TooLong)}


def _error_for(line, command):
    found = _ERROR.fullmatch(line)
    if not found:
        raise ProtocolError(f"the server's error answer cannot be read: {_shown(line)}", line)
    kind, detail = found.group(1), found.group(2) or ""
    return _ERRORS.get(kind, CommandError)(line, kind, detail, command)


def _shown(line):
    """The start of a line as received, quoted, for a message."""
    return repr(line[:80])


def _shorten(command):
    return command if len(command) <= 60 else command[:57] + "..."


# --- Numbers on the wire ---

def _number(value):
    """The text of a real number: the shortest that reads back to the same
    double. Only a number's own text ever reaches the server."""
    if isinstance(value, bool):
        raise TypeError("a number is wanted, not a bool")
    return repr(float(value))


def _joint(j):
    if isinstance(j, bool) or int(j) != j:
        raise TypeError(f"a joint is 1, 2 or 3, not {j!r}")
    return str(int(j))


def _point(p):
    x, y = p
    return f"{_number(x)},{_number(y)}"


# --- Reading the secret ---

def _read_token(path):
    with open(path, "rb") as file:
        first = file.readline(_LONGEST_SECRET + 3)
    first = first.rstrip(b"\n")
    if first.endswith(b"\r"):
        first = first[:-1]
    if not (_SHORTEST_SECRET <= len(first) <= _LONGEST_SECRET) or not all(0x20 <= c <= 0x7E for c in first):
        raise ValueError(f"{path}: its first line must hold the secret: 16 to 256 printable ASCII characters")
    return first.decode("ascii")


# --- The connection ---

class _Slot:
    """One answer awaited, filled by the reader."""

    __slots__ = ("command", "done", "words", "error")

    def __init__(self, command):
        self.command = command
        self.done = threading.Event()
        self.words = None
        self.error = None

    def result(self):
        self.done.wait()
        if self.error is not None:
            raise self.error
        return self.words


class _Watch:
    """The latest state of a watch not yet taken."""

    def __init__(self):
        self.cond = threading.Condition()
        self.latest = None
        self.ended = None  # the exception that ended the connection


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
        text = os.environ.get("TINTLIMB_PORT") or str(DEFAULT_PORT)
        if not (text.isdigit() and 1 <= int(text) <= 65535):
            raise ValueError(f"TINTLIMB_PORT must be a port number (1 to 65535), not {text!r}")
        port = int(text)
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


class Arm:
    """One connection to the control port; see the module's help. Made by
    connect(). Usable in a with block, which closes it. Its methods may be
    called from several threads: each waits for its own answer."""

    def __init__(self, sock):
        sock.settimeout(None)
        self._sock = sock
        self._reader_file = sock.makefile("rb")
        self._send_lock = threading.Lock()
        self._lock = threading.Lock()  # the queues and the end below
        self._awaited = collections.deque()  # _Slot per command, in the order sent
        self._queries = collections.deque()  # _Slot per "?"
        self._watches = []
        self._farewell = None  # an error the server sent unasked before it left
        self._ended = None     # the exception every later call raises
        self._heading = 0.0
        self._turtle_at = None  # where forward() last sent the tip
        self._reader = threading.Thread(target=self._read_answers, name="tintlimb-reader", daemon=True)
        self._reader.start()

    # --- the plumbing ---

    def _send(self, lines, queue=None, shown=None):
        """Sends lines (each a command, no line feed) and returns their
        slots; shown names the one line in errors instead of its text."""
        slots = [_Slot(line if shown is None else shown) for line in lines]
        data = "".join(line + "\n" for line in lines).encode("ascii")
        with self._send_lock:
            with self._lock:
                if self._ended is not None:
                    raise self._copy(self._ended)
                (self._queries if queue == "query" else self._awaited).extend(slots)
            try:
                self._sock.sendall(data)
            except OSError as error:
                self._end(ConnectionClosed(f"the connection to the server broke: {error.strerror or error}"))
        return slots

    def _call(self, line, read=None, shown=None):
        """Sends one command, waits for its answer and returns its value, as
        read (by default: none, the answer must be a bare ok)."""
        return self._read(self._send([line], shown=shown)[0].result(), read or _read_nothing)

    @staticmethod
    def _copy(error):
        copy = type(error).__new__(type(error))
        copy.__dict__.update(error.__dict__)
        copy.args = error.args
        return copy

    def _end(self, error):
        """No more answers will come: every waiting call and watch gets error."""
        with self._lock:
            if self._ended is not None:
                return
            self._ended = error
            waiting = list(self._awaited) + list(self._queries)
            self._awaited.clear()
            self._queries.clear()
            watches = list(self._watches)
        for slot in waiting:
            slot.error = self._copy(error)
            slot.done.set()
        for watch in watches:
            with watch.cond:
                watch.ended = error
                watch.cond.notify_all()
        try:
            self._sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def _read_answers(self):
        try:
            while True:
                raw = self._reader_file.readline(_LONGEST_ANSWER + 2)
                if not raw:
                    why = "the server closed the connection"
                    if self._farewell is not None:
                        self._end(self._farewell)
                    else:
                        self._end(ConnectionClosed(why))
                    return
                if not raw.endswith(b"\n"):
                    if len(raw) > _LONGEST_ANSWER:
                        raise ProtocolError(f"the server sent a line of more than {_LONGEST_ANSWER} bytes", raw)
                    raise ConnectionClosed(f"the server closed the connection in the middle of a line: {raw[:80]!r}")
                self._take(raw)
        except (ProtocolError, ConnectionClosed) as error:
            self._end(error)
        except OSError as error:
            self._end(ConnectionClosed(f"the connection to the server broke: {error.strerror or error}"))
        except Exception as error:  # never leave a call waiting for a reader that is gone
            self._end(ProtocolError(f"the server's line could not be taken: {error!r}"))
            raise
        finally:
            self._reader_file.close()
            self._sock.close()

    def _take(self, raw):
        body = raw[:-1]
        if body.endswith(b"\r"):
            body = body[:-1]
        try:
            line = body.decode("ascii")
        except UnicodeDecodeError:
            raise ProtocolError(f"the server sent a line that is not ASCII: {raw[:80]!r}", raw) from None
        word, _, rest = line.partition(" ")
        if word == "state":
            state = _read_state(rest, raw)
            with self._lock:
                watches = list(self._watches)
            for watch in watches:
                with watch.cond:
                    watch.latest = state
                    watch.cond.notify_all()
            return
        if word == "now":
            state = _read_state(rest, raw)  # raises before any slot is taken
            with self._lock:
                slot = self._queries.popleft() if self._queries else None
            if slot is None:
                raise ProtocolError(f"the server sent a real-time answer nobody asked for: {raw[:80]!r}", raw)
            slot.words = state
            slot.done.set()
            return
        if word not in ("ok", "error"):
            raise ProtocolError(f"the server's line is no answer: {raw[:80]!r}", raw)
        error = _error_for(line, None) if word == "error" else None  # raises before any slot is taken
        with self._lock:
            slot = self._awaited.popleft() if self._awaited else None
        if slot is None:
            if error is not None:
                # The server's last word before it lets this connection go
                # (another controller holds the arm, or it was idle too long).
                self._farewell = error
                return
            raise ProtocolError(f"the server sent an answer no command asked for: {raw[:80]!r}", raw)
        if error is None:
            slot.words = rest
        else:
            slot.error = _error_for(line, slot.command)
        slot.done.set()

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
        return self._call("state", _read_state)

    def _read(self, words, read):
        """The value of an answer; one that cannot be read ends the connection."""
        try:
            return read(words, ("ok " + words if words else "ok").encode("ascii"))
        except ProtocolError as error:
            self._end(error)
            raise

    def now(self):
        """The arm at this moment, as a State: answered at once, even while
        commands sent from another thread run or wait ("?" on the port)."""
        return self._send(["?"], queue="query")[0].result()

    def turn(self, joint, degrees):
        """Turns joint (1 to 3) by degrees, counter-clockwise positive."""
        self._call(f"turn {_joint(joint)} {_number(degrees)}")

    def joints(self, j1, j2, j3):
        """Moves the three joints to these angles, along a straight line in joint space."""
        self._call(f"joints {_number(j1)} {_number(j2)} {_number(j3)}")

    def moveto(self, x, y):
        """Moves the brush tip in a straight line to (x, y), window pixels."""
        self._call(f"moveto {_number(x)} {_number(y)}")

    def path(self, points):
        """Moves the tip through the (x, y) points in turn (1 to 10,000)."""
        self._call("path " + " ".join(_point(p) for p in points))

    def goto(self, x, y):
        """Plans a motion around the scene's obstacles to a pose with the tip
        at (x, y), runs it, and returns its joint travel in degrees."""
        return self._call(f"goto {_number(x)} {_number(y)}", _read_length)

    def paint(self, on=True):
        """Puts the brush down (True) or lifts it (False)."""
        self._call("paint on" if on else "paint off")

    def clear(self):
        """Clears the picture, as the server's Clear button does."""
        self._call("clear")

    def speed(self, tip=None, joint=None):
        """Sets the tip's speed (pixels a second, for moveto and path) and the
        joints' speed (degrees a second, for turn, joints, home and goto);
        either may be left out."""
        if tip is not None:
            self._call(f"tipspeed {_number(tip)}")
        if joint is not None:
            self._call(f"jointspeed {_number(joint)}")

    def home(self):
        """Moves the arm to its start-up pose (joints 90 0 0)."""
        self._call("home")

    def wait(self, ms):
        """Has the server wait ms milliseconds before the next command."""
        self._call(f"wait {_number(ms)}")

    def help(self):
        """The names of the server's commands, as a list."""
        return self._call("help", _read_words)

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
        watch = _Watch()
        with self._lock:
            self._watches.append(watch)
        seen = False
        try:
            self._call("watch")
            while True:
                with watch.cond:
                    deadline = None if rest is None or not seen else time.monotonic() + rest
                    while watch.latest is None and watch.ended is None:
                        left = None if deadline is None else deadline - time.monotonic()
                        if left is not None and left <= 0:
                            return
                        watch.cond.wait(left)
                    if watch.latest is None:
                        raise self._copy(watch.ended)
                    state, watch.latest = watch.latest, None
                seen = True
                yield state
        finally:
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
            self._heading = float(degrees) % 360.0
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
        start = self.state().tip
        # The arm reports its tip through its own kinematics, a millionth of a
        # pixel off the point it was sent to; a turtle that walks on from
        # there would drift. It walks on from where it was sent, unless the
        # tip has been moved away since (by hand, say).
        if self._turtle_at is not None and math.dist(start, self._turtle_at) < 0.01:
            start = self._turtle_at
        angle = math.radians(self._heading)
        target = Point(start.x + distance * math.cos(angle), start.y - distance * math.sin(angle))
        self.moveto(*target)
        self._turtle_at = target

    def backward(self, distance):
        """Moves the tip distance pixels against the heading."""
        self.forward(-distance)


def _read_nothing(words, line=b""):
    if words:
        raise ProtocolError(f"the server's answer holds more than ok: {line[:80]!r}", line)


def _read_words(words, line=b""):
    return words.split()


def _read_length(words, line=b""):
    if not re.fullmatch(_NUMBER, words):
        raise ProtocolError(f"goto's answer holds no length: ok {words!r}", line)
    return float(words)


class Pending:
    """The answer to one command of a batch, once the batch has ended:
    result() returns its value (None for most commands) or raises its error."""

    def __init__(self, arm, line, read=None):
        self.line = line
        self._arm = arm
        self._reader = read or _read_nothing
        self._slot = None

    def result(self):
        if self._slot is None:
            raise RuntimeError("the batch has not been sent yet")
        return self._arm._read(self._slot.result(), self._reader)


class Batch:
    """Commands collected to be sent together; made by Arm.batch(). Has the
    Arm's command methods (each returns a Pending) and painting()."""

    def __init__(self, arm):
        self._arm = arm
        self._pending = []
        self._paints = False
        self.errors = []

    def _add(self, line, read=None):
        pending = Pending(self._arm, line, read)
        self._pending.append(pending)
        return pending

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        if kind is not None:
            return False
        self.send()
        return False

    def send(self):
        """Sends what was collected and waits for every answer (done by the
        with block's end)."""
        lines = [p.line for p in self._pending]
        slots = self._arm._send(lines) if lines else []
        for pending, slot in zip(self._pending, slots):
            pending._slot = slot
        self._pending = []
        self.errors = []
        for slot in slots:
            slot.done.wait()
            if slot.error is not None:
                self.errors.append(slot.error)
        if self.errors:
            if self._paints and not isinstance(self.errors[0], ConnectionClosed):
                try:
                    self._arm.paint(False)  # a move by hand interrupts the paint off too
                except TintlimbError:
                    pass
            first = self._arm._copy(self.errors[0])
            first.errors = self.errors
            raise first

    def state(self):
        return self._add("state", _read_state)

    def turn(self, joint, degrees):
        return self._add(f"turn {_joint(joint)} {_number(degrees)}")

    def joints(self, j1, j2, j3):
        return self._add(f"joints {_number(j1)} {_number(j2)} {_number(j3)}")

    def moveto(self, x, y):
        return self._add(f"moveto {_number(x)} {_number(y)}")

    def path(self, points):
        return self._add("path " + " ".join(_point(p) for p in points))

    def goto(self, x, y):
        return self._add(f"goto {_number(x)} {_number(y)}", _read_length)

    def paint(self, on=True):
        if on:
            self._paints = True
        return self._add("paint on" if on else "paint off")

    def clear(self):
        return self._add("clear")

    def speed(self, tip=None, joint=None):
        if tip is not None:
            self._add(f"tipspeed {_number(tip)}")
        if joint is not None:
            self._add(f"jointspeed {_number(joint)}")

    def home(self):
        return self._add("home")

    def wait(self, ms):
        return self._add(f"wait {_number(ms)}")

    @contextlib.contextmanager
    def painting(self):
        """paint on, the block's commands, paint off; if any command of the
        batch fails, the brush is lifted once the answers are in."""
        self.paint(True)
        yield self
        self.paint(False)
