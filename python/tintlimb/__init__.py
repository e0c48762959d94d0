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

# DEFAULT_HOST and DEFAULT_PORT are public names too, outside __all__.
from .arm import DEFAULT_HOST, DEFAULT_PORT, Arm, connect  # noqa: F401
from .batch import Batch, Pending
from .errors import (BadNumber, BadUsage, Blocked, Busy, CannotConnect, CommandError, ConnectionClosed, Denied,
                     Interrupted, NoPath, OutOfRange, ProtocolError, TintlimbError, TooLong, UnknownCommand,
                     Unreachable)
from .values import Point, State

__all__ = [
    "connect", "Arm", "Batch", "Pending", "State", "Point",
    "TintlimbError", "CannotConnect", "ConnectionClosed", "ProtocolError", "CommandError",
    "UnknownCommand", "BadUsage", "BadNumber", "OutOfRange", "Unreachable", "Blocked", "NoPath",
    "Busy", "Interrupted", "Denied", "TooLong",
]

# Each public name is known by the package's name (in tracebacks, help() and
# pickles: tintlimb.Unreachable), wherever inside the package it is written.
for _name in __all__:
    globals()[_name].__module__ = __name__
del _name
