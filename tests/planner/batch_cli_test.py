"""pathplanner --batch run as a user would, with no display at all: a folder
of scenes planned in order, the exit statuses, and FILE:LINE for bad files."""

import os
import subprocess
import sys
import tempfile

BIN = sys.argv[1]

FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)


def batch(*args, cwd):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    result = subprocess.run([BIN, "--batch", *args], cwd=cwd, env=env, capture_output=True, text=True, timeout=120)
    return result.returncode, result.stdout, result.stderr


GOOD = {
    "a-open.scene": "workspace 100 100\nstart 0 0\ngoal 30 40\n",
    "b-wall.scene": "workspace 100 100\nobstacle 40 0 60 90  # a wall with a gap below\nstart 10 50\ngoal 90 50\n",
}
BLOCKED = "workspace 100 100\nobstacle 40 -1 60 101\nstart 10 50\ngoal 90 50\n"

# (file text, every fault it must report as "LINE: reason", in order)
BAD = [
    ("workspace 10 ten\nstart 0 0\ngoal 1 1\n", ["1: not a number: 'ten'"]),
    ("workspace 10 10\nobstacle 1 2 3\nstart 0 0\ngoal 1 1\n",
     ["2: missing field: expected 'obstacle LEFT TOP RIGHT BOTTOM'"]),
    ("workspace 10 10\nstart 0 0 0\ngoal 1 1\n", ["2: extra field '0'"]),
    ("workspace 10 10\ncircle 5 5 2\n", ["2: unknown record 'circle'", "2: no start", "2: no goal"]),
    ("obstacle 1 1 2 2\n", ["1: no workspace: the first record must be 'workspace W H'", "1: no start", "1: no goal"]),
    ("workspace 10 10\nworkspace 10 10\nstart 0 0\ngoal 1 1\n", ["2: a second workspace (the first is on line 1)"]),
    ("workspace 10 10\ngoal 1 1\n", ["2: no start"]),
    ("workspace 10 10\nstart 1 1\n", ["2: no goal"]),
    ("workspace 10 10\nobstacle 5 5 5 9\nstart 0 0\ngoal 1 1\n",
     ["2: empty or inverted obstacle: LEFT < RIGHT and TOP < BOTTOM are needed"]),
    ("workspace 10 10\nobstacle 20 0 30 5\nstart 0 0\ngoal 1 1\n", ["2: obstacle entirely outside the workspace"]),
    ("workspace 10 10\nstart 11 0\ngoal 1 1\n", ["2: start outside the workspace"]),
    ("workspace 10 10\nobstacle 2 2 8 8\nstart 0 0\ngoal 5 5\n", ["4: goal inside the obstacle on line 2"]),
    ("workspace 10 10\n" + "#" * 5000 + "\nstart 0 0\ngoal 1 1\n", ["2: line longer than 4096 bytes"]),
    ("workspace 10 10\n\x00\x01\x02\nstart 0 0\ngoal 1 1\n", ["2: not text: byte 0x00 in column 1"]),
    # Every bad line of one file in one run, each with its own line.
    ("workspace 10 10\nobstacle 1 2 3\nstart 0 0 0\ncircle 5 5 2\nstart 11 0\ngoal 1 1\n",
     ["2: missing field: expected 'obstacle LEFT TOP RIGHT BOTTOM'", "3: extra field '0'",
      "4: unknown record 'circle'", "5: start outside the workspace"]),
    # Up to 20, then one line that says the reading stopped.
    ("workspace 10 10\nstart 0 0\ngoal 1 1\n" + "circle\n" * 25,
     [f"{n}: unknown record 'circle'" for n in range(4, 24)] + ["stopped after 20 faults"]),
]


def main():
    folder = tempfile.mkdtemp(prefix="pathplanner-batch-")
    for name, text in GOOD.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    with open(os.path.join(folder, "blocked.scene"), "w") as f:
        f.write(BLOCKED)

    status, out, err = batch("a-open.scene", "b-wall.scene", cwd=folder)
    check(status == 0 and err == "", f"good files: status {status}, {err!r}")
    check(out == "a-open.scene: route 50.000 0,0 30,40\na-open.scene: exact 50.000 0,0 30,40\n"
                 "b-wall.scene: route " + out.split("b-wall.scene: route ")[-1].split("\n")[0] + "\n"
                 "b-wall.scene: exact 120.000 10,50 40,90 60,90 90,50\n", f"good files: {out!r}")

    status, out, err = batch("a-open.scene", "blocked.scene", cwd=folder)
    check(status == 1, f"a blocked scene: status {status}")
    check(out.endswith("blocked.scene: no route\n"), f"a blocked scene: {out!r}")

    for k, (text, faults) in enumerate(BAD):
        name = f"bad-{k}.scene"
        with open(os.path.join(folder, name), "wb") as f:
            f.write(text.encode("latin-1"))
        # The bad file between two good ones: both good ones are still planned.
        status, out, err = batch("a-open.scene", name, "blocked.scene", cwd=folder)
        expected = "".join(f"{name}:{fault}\n" if fault[0].isdigit() else f"{name}: {fault}\n" for fault in faults)
        check(status == 2, f"{faults[0]}: status {status}")
        check(err == expected, f"{faults[0]}: stderr {err!r}, expected {expected!r}")
        check(out.startswith("a-open.scene: route") and out.endswith("blocked.scene: no route\n"),
              f"{faults[0]}: stdout {out!r}")

    # --scene reports a bad file's lines the same way, before any window (no display here).
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    text, faults = BAD[-2]
    with open(os.path.join(folder, "several.scene"), "w") as f:
        f.write(text)
    result = subprocess.run([BIN, "--scene", "several.scene"], cwd=folder, env=env, capture_output=True, text=True,
                            timeout=60)
    check((result.returncode, result.stderr) == (2, "".join(f"several.scene:{fault}\n" for fault in faults)),
          f"--scene of a bad file: {result.returncode} {result.stderr!r}")

    status, out, err = batch("missing.scene", cwd=folder)
    check((status, out, err) == (2, "", "missing.scene: cannot open: No such file or directory\n"),
          f"missing file: {status} {out!r} {err!r}")
    status, out, err = batch(cwd=folder)
    check(status == 2 and err.startswith("pathplanner: --batch needs a FILE\nUsage: "), f"no file: {status} {err!r}")
    status, out, err = batch("--scene", "a-open.scene", "b-wall.scene", cwd=folder)
    check(status == 2 and err.startswith("pathplanner: --batch takes no other option\n"), f"with --scene: {err!r}")

    for failure in FAILURES:
        print("FAIL", failure)
    print(f"{len(FAILURES)} failures")
    sys.exit(1 if FAILURES else 0)


if __name__ == "__main__":
    main()
