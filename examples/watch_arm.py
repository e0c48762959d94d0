#!/usr/bin/env python3
"""Reads the arm's state while another program draws: prints each state the
server publishes, and once the arm has rested for two seconds, how far its tip
went. Start it beside a drawing program, e.g. examples/draw_flower.py.

    PYTHONPATH=python python3 examples/watch_arm.py"""
import math

import tintlimb

arm = tintlimb.connect()   # localhost port 27016, or $TINTLIMB_HOST and $TINTLIMB_PORT
print("now:", arm.now(), flush=True)
states, travelled, last = 0, 0.0, None
for state in arm.watch(rest=2.0):             # ends once the arm has rested for 2 s
    states += 1
    if last is not None:
        travelled += math.dist(state.tip, last.tip)
    last = state
    print(f"tip {state.tip.x:7.1f} {state.tip.y:7.1f}  paint {'on' if state.paint else 'off'}", flush=True)
print(f"{states} states, the tip went {travelled:.0f} pixels")
