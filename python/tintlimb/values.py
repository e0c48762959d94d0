"""The values the arm is described in: a Point on the canvas and the State
the server reports, and a number as the server writes one."""

import collections

# A number as the server writes it.
NUMBER = r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?"

Point = collections.namedtuple("Point", "x y", module="tintlimb")
Point.__doc__ = "A place on the canvas in window pixels: x to the right, y downwards."


class State(collections.namedtuple("State", "joints tip paint", module="tintlimb")):
    """The arm as the server reports it: joints, the three angles in degrees
    (counter-clockwise positive, never wrapped); tip, the brush tip as a
    Point in window pixels; paint, whether the brush is down."""

    __slots__ = ()
