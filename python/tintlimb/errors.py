"""The exceptions: one for each way the connection can fail, and one
CommandError subclass for each kind of error the server answers."""

import re

from .values import NUMBER, Point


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
        found = re.fullmatch(rf"({NUMBER}) ({NUMBER})", self.detail)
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


# The exception for each kind the server names; another kind is a plain CommandError.
BY_KIND = {cls.kind: cls for cls in (UnknownCommand, BadUsage, BadNumber, OutOfRange, Unreachable, Blocked,
                                     NoPath, Busy, Interrupted, Denied, TooLong)}


def copy_of(error):
    """A fresh exception equal to error: each call that raises an error the
    connection ended with raises its own, with its own traceback."""
    copy = type(error).__new__(type(error))
    copy.__dict__.update(error.__dict__)
    copy.args = error.args
    return copy


def _shorten(command):
    return command if len(command) <= 60 else command[:57] + "..."
