"""Checks that every #include "folder/..." of the project's own files follows
the layer order of docs/ARCHITECTURE.md, and prints each one that does not.

    platform  <-  arm  <-  wire, canvas  <-  server, client, solo, replay
    platform  <-  ctl
                          wire  <-  hub  <-  web  <-  net  <-  server
                   arm  <-  control  <-  net
                          wire  <-  mqtt  <-  server, client
                   arm  <-  control  <-  server
                   arm  <-  jointplan  <-  server
    platform  <-  sceneplan  <-  clickplan  <-  planner
                  sceneplan  <-  server

net/ is everything that runs on the server's network thread (sockets,
sessions, the send queue): it stands on web/'s routes, the hub and control/.

sceneplan/ is the scene planner (plain values), clickplan/ the clicked
planner (the program's globals), planner/ the window over both: the scene
side never includes the clicked side.

A folder may include its own files and those of the folders it stands on;
tests/ and bench/ may include anything; nothing outside tests/ includes
tests/. Nor may the product's units include each other in a circle: a unit
is a .cpp file with the header of the same name, and a unit stands on every
unit whose header it (header or source) includes. Usage: check_layers.py
FILE... (paths from the project root)."""

import re
import sys

BELOW_PROGRAMS = {"platform", "arm", "wire", "canvas"}
MAY_INCLUDE = {
    "platform": {"platform"},
    "arm": {"arm", "platform"},
    "wire": {"wire", "arm", "platform"},
    "canvas": {"canvas", "arm", "platform"},
    "control": {"control", "arm", "platform"},
    "jointplan": {"jointplan", "arm", "platform"},
    "hub": {"hub", "wire", "arm", "platform"},
    "web": {"web", "hub", "wire", "arm", "platform"},
    "mqtt": {"mqtt", "wire", "arm", "platform"},
    "net": {"net", "web", "hub", "control", "wire", "arm", "platform"},
    "server": BELOW_PROGRAMS | {"control", "jointplan", "hub", "web", "net", "sceneplan", "mqtt", "server"},
    "client": BELOW_PROGRAMS | {"mqtt", "client"},
    "solo": BELOW_PROGRAMS | {"solo"},
    "replay": BELOW_PROGRAMS | {"replay"},
    "ctl": {"ctl", "control", "platform"},
    "sceneplan": {"sceneplan", "platform"},
    "clickplan": {"clickplan", "sceneplan", "platform"},
    "planner": {"planner", "clickplan", "sceneplan", "platform"},
}
EVERYTHING = set(MAY_INCLUDE) | {"tests", "bench"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/[^"]*"', re.M)
OWN_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def unit_of(path):
    return path.rsplit(".", 1)[0]


def include_circles(paths):
    """The circles among the product's units, each as the list of its units."""
    known = set(paths)
    stands_on = {}
    for path in paths:
        if path.split("/", 1)[0] not in MAY_INCLUDE or not path.endswith((".cpp", ".h")):
            continue
        with open(path, encoding="utf-8") as source:
            text = source.read()
        unit = unit_of(path)
        for match in OWN_INCLUDE.finditer(text):
            target = match.group(1)
            if target in known and unit_of(target) != unit:
                stands_on.setdefault(unit, set()).add(unit_of(target))
    circles, state = [], {}

    def visit(unit, trail):
        state[unit] = "open"
        trail.append(unit)
        for below in sorted(stands_on.get(unit, ())):
            if state.get(below) == "open":
                circles.append(trail[trail.index(below):] + [below])
            elif below not in state:
                visit(below, trail)
        trail.pop()
        state[unit] = "done"

    for unit in sorted(stands_on):
        if unit not in state:
            visit(unit, [])
    return circles


def main(paths):
    wrong = 0
    for path in paths:
        folder = path.split("/", 1)[0]
        if folder in ("tests", "bench"):
            allowed = EVERYTHING if folder == "tests" else EVERYTHING - {"tests"}
        elif folder in MAY_INCLUDE:
            allowed = MAY_INCLUDE[folder]
        else:
            continue
        with open(path, encoding="utf-8") as source:
            text = source.read()
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            if target in EVERYTHING and target not in allowed:
                line = text.count("\n", 0, match.start()) + 1
                print(f"{path}:{line}: {folder}/ may not include {target}/ ({match.group(0).strip()})")
                wrong += 1
    for circle in include_circles(paths):
        print("units include each other in a circle: " + " -> ".join(circle))
        wrong += 1
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
