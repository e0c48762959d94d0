#!/usr/bin/env python3
"""Paints a five-petalled flower on a stem with the arm of
tintlimb-server --control, using nothing but Python's standard library.

    python3 examples/draw_flower.py [HOST [PORT]]

HOST is 127.0.0.1 and PORT 27016 unless given. Every command is sent at once
(the server runs them one after another) and every answer must be "ok"; the
first one that is not is printed and the program exits with status 1 (2 when
the server cannot be reached or leaves early)."""

import math
import socket
import sys

CENTRE = (475, 290)  # window pixels; joint 1 sits at (475, 470)
RADIUS = 90          # the petals' length
PETALS = 5           # a rose curve r = cos(k t) with odd k has k petals over t in [0, pi)
STEPS = 200


def flower_path():
    """The rose curve as "X,Y" points, from the tip of the first petal round to it again."""
    points = []
    for i in range(STEPS + 1):
        t = math.pi * i / STEPS
        r = RADIUS * math.cos(PETALS * t)
        # The first petal points up: the angle runs from straight up, y downwards.
        x = CENTRE[0] + r * math.sin(t)
        y = CENTRE[1] - r * math.cos(t)
        points.append(f"{x:.1f},{y:.1f}")
    return points


def commands():
    petals = flower_path()
    return [
        "tipspeed 2000",
        "jointspeed 360",
        "paint off",
        # The stem, from the flower's middle down.
        f"moveto {CENTRE[0]} {CENTRE[1]}",
        "paint on",
        f"moveto {CENTRE[0]} {CENTRE[1] + 120}",
        "paint off",
        # The petals in one path.
        "moveto " + petals[0].replace(",", " "),
        "paint on",
        "path " + " ".join(petals[1:]),
        "paint off",
        "home",
    ]


def main(argv):
    host = argv[1] if len(argv) > 1 else "127.0.0.1"
    port = int(argv[2]) if len(argv) > 2 else 27016
    lines = commands()
    try:
        connection = socket.create_connection((host, port), timeout=10)
    except OSError as error:
        print(f"draw_flower: cannot connect to {host} port {port}: {error}", file=sys.stderr)
        return 2
    with connection:
        # Moves may take a while; only a server that says nothing for a minute is given up on.
        connection.settimeout(60)
        connection.sendall("".join(line + "\n" for line in lines).encode("ascii"))
        answers = connection.makefile("r", encoding="ascii", errors="replace", newline="\n")
        for line in lines:
            try:
                answer = answers.readline()
            except OSError as error:
                print(f"draw_flower: no answer to {line[:40]!r}: {error}", file=sys.stderr)
                return 2
            if not answer:
                print(f"draw_flower: the server closed the connection before answering {line[:40]!r}",
                      file=sys.stderr)
                return 2
            answer = answer.rstrip("\r\n")
            if answer != "ok":
                print(f"draw_flower: {line[:40]!r} was answered: {answer}", file=sys.stderr)
                return 1
    print(f"draw_flower: painted a flower of {PETALS} petals ({len(lines)} commands)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
