"""The text on the wire: the command lines this module sends, and the
reading of the answers' words, strict about every one."""

import re

from .errors import BY_KIND, CommandError, ProtocolError
from .values import NUMBER, Point, State

_STATE = re.compile(rf"joints ({NUMBER}) ({NUMBER}) ({NUMBER}) tip ({NUMBER}) ({NUMBER}) paint (on|off)")
_ERROR = re.compile(r"error ([a-z]+)(?:: (.*))?")


# --- Numbers out ---

def number(value):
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
    return f"{number(x)},{number(y)}"


# --- The command lines, shared by Arm and Batch ---

def turn_line(joint, degrees):
    return f"turn {_joint(joint)} {number(degrees)}"


def joints_line(j1, j2, j3):
    return f"joints {number(j1)} {number(j2)} {number(j3)}"


def moveto_line(x, y):
    return f"moveto {number(x)} {number(y)}"


def path_line(points):
    return "path " + " ".join(_point(p) for p in points)


def goto_line(x, y):
    return f"goto {number(x)} {number(y)}"


def paint_line(on):
    return "paint on" if on else "paint off"


def speed_lines(tip, joint):
    """The lines that set the speeds given (None leaves one as it is), made
    one by one: the tip's goes out before the joints' speed is read."""
    if tip is not None:
        yield f"tipspeed {number(tip)}"
    if joint is not None:
        yield f"jointspeed {number(joint)}"


def wait_line(ms):
    return f"wait {number(ms)}"


# --- Answers in ---

def shown(line):
    """The start of a line as received, quoted, for a message."""
    return repr(line[:80])


def read_state(words, line):
    """The State in the words of a state answer; line is the whole line as
    received, for the error."""
    found = _STATE.fullmatch(words)
    if not found:
        raise ProtocolError(f"the server's state cannot be read: {shown(line)}", line)
    j1, j2, j3, x, y = (float(v) for v in found.groups()[:5])
    return State((j1, j2, j3), Point(x, y), found.group(6) == "on")


def read_nothing(words, line=b""):
    if words:
        raise ProtocolError(f"the server's answer holds more than ok: {line[:80]!r}", line)


def read_words(words, line=b""):
    return words.split()


def read_length(words, line=b""):
    if not re.fullmatch(NUMBER, words):
        raise ProtocolError(f"goto's answer holds no length: ok {words!r}", line)
    return float(words)


def error_for(line, command):
    """The exception of an error answer (a str); command is the line it
    answers, None when the server sent it unasked."""
    found = _ERROR.fullmatch(line)
    if not found:
        raise ProtocolError(f"the server's error answer cannot be read: {shown(line)}", line)
    kind, detail = found.group(1), found.group(2) or ""
    return BY_KIND.get(kind, CommandError)(line, kind, detail, command)
