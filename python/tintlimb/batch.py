"""Batches: commands collected in a with block and sent all at once when it
ends, which saves the wait for each answer."""

import contextlib

from . import wire
from .errors import ConnectionClosed, TintlimbError, copy_of


class Pending:
    """The answer to one command of a batch, once the batch has ended:
    result() returns its value (None for most commands) or raises its error."""

    def __init__(self, arm, line, read=None):
        self.line = line
        self._arm = arm
        self._reader = read or wire.read_nothing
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
            self._raise_first()

    def _raise_first(self):
        """Raises the batch's first error, carrying all of them; the brush is
        lifted first if the batch put it down."""
        if self._paints and not isinstance(self.errors[0], ConnectionClosed):
            try:
                self._arm.paint(False)  # a move by hand interrupts the paint off too
            except TintlimbError:
                pass
        first = copy_of(self.errors[0])
        first.errors = self.errors
        raise first

    def state(self):
        return self._add("state", wire.read_state)

    def turn(self, joint, degrees):
        return self._add(wire.turn_line(joint, degrees))

    def joints(self, j1, j2, j3):
        return self._add(wire.joints_line(j1, j2, j3))

    def moveto(self, x, y):
        return self._add(wire.moveto_line(x, y))

    def path(self, points):
        return self._add(wire.path_line(points))

    def goto(self, x, y):
        return self._add(wire.goto_line(x, y), wire.read_length)

    def paint(self, on=True):
        if on:
            self._paints = True
        return self._add(wire.paint_line(on))

    def clear(self):
        return self._add("clear")

    def speed(self, tip=None, joint=None):
        for line in wire.speed_lines(tip, joint):
            self._add(line)

    def home(self):
        return self._add("home")

    def wait(self, ms):
        return self._add(wire.wait_line(ms))

    @contextlib.contextmanager
    def painting(self):
        """paint on, the block's commands, paint off; if any command of the
        batch fails, the brush is lifted once the answers are in."""
        self.paint(True)
        yield self
        self.paint(False)
