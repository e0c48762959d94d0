"""Turtle steps for the brush tip: a heading in degrees (0 to the right, 90
up the canvas, counter-clockwise positive) and where a step along it ends."""

import math

from .values import Point

# How far (pixels) the reported tip may be from where a step sent it for the
# next step to start from the point sent instead.
_SAME_PLACE = 0.01


def normal_heading(degrees):
    """The heading degrees as one in [0, 360)."""
    return float(degrees) % 360.0


def step_end(tip, last_end, heading, distance):
    """Where a step of distance pixels along heading ends: from tip, the
    reported tip, or from last_end, where the last step was sent, when the
    tip is still there.

    The arm reports its tip through its own kinematics, a millionth of a
    pixel off the point it was sent to; a turtle that walked on from there
    would drift. It walks on from where it was sent, unless the tip has been
    moved away since (by hand, say)."""
    start = tip
    if last_end is not None and math.dist(tip, last_end) < _SAME_PLACE:
        start = last_end
    angle = math.radians(heading)
    return Point(start.x + distance * math.cos(angle), start.y - distance * math.sin(angle))
