#!/usr/bin/env python3
"""A five-petalled flower on a stem, painted by the arm of tintlimb-server --control.

    PYTHONPATH=python python3 examples/draw_flower.py"""
import math

import tintlimb

arm = tintlimb.connect()   # localhost port 27016, or $TINTLIMB_HOST and $TINTLIMB_PORT
arm.speed(tip=2000, joint=360)
arm.moveto(475, 290)
with arm.painting():
    arm.moveto(475, 410)                      # the stem, down from the middle
# A rose r = 90 cos(5t) over 0 <= t <= pi has five petals, the first pointing up.
rose = [(475 + 90 * math.cos(5 * t) * math.sin(t), 290 - 90 * math.cos(5 * t) * math.cos(t))
        for t in (math.pi * i / 200 for i in range(201))]
arm.moveto(*rose[0])
with arm.painting():
    arm.path(rose[1:])
arm.home()
print("painted a flower")
