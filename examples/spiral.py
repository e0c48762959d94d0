#!/usr/bin/env python3
"""A square spiral drawn as a turtle draws it, then a round one in one path,
by the arm of tintlimb-server --control.

    PYTHONPATH=python python3 examples/spiral.py"""
import math

import tintlimb

arm = tintlimb.connect()   # localhost port 27016, or $TINTLIMB_HOST and $TINTLIMB_PORT
arm.speed(tip=3000, joint=360)

# The square spiral: each side 8 pixels longer than the one before.
arm.moveto(420, 300)
arm.heading(0)
with arm.painting():
    for side in range(8, 100, 8):
        arm.forward(side)
        arm.left(90)

# The round one, sent in one command: 3 turns, the radius growing from 5 to 60.
centre = (540, 240)
points = []
for i in range(541):
    angle = math.radians(2 * i)
    radius = 5 + 55 * i / 540
    points.append((centre[0] + radius * math.cos(angle), centre[1] - radius * math.sin(angle)))
arm.moveto(*points[0])
with arm.painting():
    arm.path(points[1:])
arm.home()
print("painted two spirals")
