"""tintlimb-server --scene with obstacles in the arm's way, end to end: the real
server in Xvfb with a real tintlimb-client viewer; a controller's moveto is
refused whole and goto plans around the obstacle; joint buttons clicked with
xdotool stop at an obstacle; a Shift press on the canvas plans by hand; and a
scene that touches the arm's start-up pose is refused."""

import os
import re
import subprocess
import tempfile
import time

from control_gui_test import Controlled, joints_of
from harness import Xvfb, binary, check, click, find_window, free_port, run_cases, screenshot, xdotool

J1_PLUS = (375, 630)  # turns joint 1 by -1 degree, clockwise
STATE = re.compile(r"ok joints (\S+) (\S+) (\S+) tip (\S+) (\S+) paint (on|off)")


def scene_file(text):
    folder = tempfile.mkdtemp(prefix="tintlimb-scene-")
    path = os.path.join(folder, "arm.scene")
    with open(path, "w") as f:
        f.write(text)
    return path


def state_of(s):
    answer = s.ctl("state")
    check(answer.returncode == 0, f"state: {answer.returncode} {answer.stdout!r} {answer.stderr!r}")
    found = STATE.fullmatch(answer.stdout.strip())
    check(found, f"a state answer: {answer.stdout!r}")
    return answer.stdout.strip(), (float(found.group(4)), float(found.group(5)))


def settled_state(s, timeout=30.0):
    """The arm's state once two answers half a second apart are the same."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        now = state_of(s)
        if last is not None and now[0] == last[0]:
            return now
        check(time.monotonic() < deadline, f"the arm did not come to rest: {now[0]!r}")
        last = now
        time.sleep(0.5)


def near(tip, point, tolerance=1e-6):
    return abs(tip[0] - point[0]) <= tolerance and abs(tip[1] - point[1]) <= tolerance


# Line 4 holds a box across the straight way from the start-up tip (475, 145)
# to (600, 300); line 3 one far to the left. Comments and the workspace line
# count: an obstacle is named by its line in the file, not by its place in
# the list.
DETOUR_SCENE = """# a box in the way
workspace 950 550
obstacle 300 300 340 340
obstacle 530 215 550 235
"""


def test_goto_plans_around_a_box_that_blocks_moveto():
    with Xvfb(1940, 740) as x:
        s = Controlled(x, "--scene", scene_file(DETOUR_SCENE))
        try:
            s.join()
            s.server.wait_for(r"Free joint space of 2 obstacles mapped in \d+ ms \(\d+ MiB\)\n")
            before, _ = state_of(s)
            blocked = s.ctl("moveto", "600", "300")
            check((blocked.returncode, blocked.stdout) == (1, "error blocked: obstacle 4\n"),
                  f"moveto through the box: {blocked.returncode} {blocked.stdout!r} {blocked.stderr!r}")
            check(state_of(s)[0] == before, "nothing of the refused moveto moved")

            # Points no pose can take: inside an obstacle, out of reach.
            for command, answer in [(("goto", "540", "225"), "error unreachable: 540 225"),
                                    (("goto", "310", "320"), "error unreachable: 310 320"),
                                    (("goto", "475", "796"), "error unreachable: 475 796"),
                                    (("goto", "900", "100"), "error unreachable: 900 100")]:
                refused = s.ctl(*command)
                check((refused.returncode, refused.stdout.strip()) == (1, answer),
                      f"{' '.join(command)}: {refused.returncode} {refused.stdout!r} {refused.stderr!r}")
            check(state_of(s)[0] == before, "nothing of the refused gotos moved")

            went = s.ctl(script="jointspeed 360\ngoto 600 300\n")
            answers = went.stdout.splitlines()
            check(went.returncode == 0 and len(answers) == 2 and answers[0] == "ok",
                  f"goto: {went.returncode} {went.stdout!r} {went.stderr!r}")
            length = re.fullmatch(r"ok (\d+(?:\.\d+)?(?:e[+-]?\d+)?)", answers[1])
            check(length and float(length.group(1)) > 0, f"goto's answer: {answers[1]!r}")
            after, tip = state_of(s)
            check(near(tip, (600, 300)), f"the tip is at (600, 300): {after!r}")
            # The answer's length is the joint travel: at least the straight
            # line in joint space from the start-up pose.
            straight = sum(abs(a - b) for a, b in zip(joints_of(after), (90, 0, 0)))
            check(float(length.group(1)) >= straight - 1e-6,
                  f"length {length.group(1)} against the straight joint travel {straight}")

            s.settle()
            shot = screenshot(x, s.wid)
            viewer = screenshot(x, find_window(x, s.viewers[0].pid, "Tintlimb 3.0 Client"))
            rows = 550 * shot.width * 3
            differing = [(px, py) for py in range(550) for px in range(950)
                         if viewer.pixel(px, py) != shot.pixel(px, py)][:5]
            check(bytes(viewer.data[:rows]) == bytes(shot.data[:rows]),
                  f"the viewer's canvas differs from the server's at {differing}")

            # Home goes back round the box, to the start-up pose up to whole turns.
            back = s.ctl(script="jointspeed 360\nhome\n")
            check((back.returncode, back.stdout) == (0, "ok\nok\n"), f"home: {back.returncode} {back.stdout!r}")
            home, tip = state_of(s)
            check(all(abs((a - b + 180) % 360 - 180) < 1e-9 for a, b in zip(joints_of(home), (90, 0, 0))),
                  f"home: {home!r}")
            check(near(tip, (475, 145)), f"the tip is back at (475, 145): {home!r}")
        finally:
            s.close()


# From the start-up pose (the arm straight up from (475, 470)), turning joint 1
# clockwise swings the whole arm to the right: at 2 degrees it passes left of
# the box's corner (480, 350), at 3 degrees through it.
HAND_SCENE = """workspace 950 550
obstacle 100 100 140 140
obstacle 480 350 520 400
"""


def test_hand_moves_stop_at_an_obstacle_and_a_shift_press_plans_around_it():
    with Xvfb() as x:
        s = Controlled(x, "--scene", scene_file(HAND_SCENE))
        try:
            for presses in (1, 2):
                mark = s.server.mark()
                click(x, s.wid, *J1_PLUS)
                s.server.wait_for(r"(?<![\w.:])(-?[\d.e+-]+ ){4}[01] ", since=mark)
                check(joints_of(state_of(s)[0]) == (90 - presses, 0, 0), f"press {presses} turned joint 1")
            stopped = state_of(s)[0]
            mark = s.server.mark()
            click(x, s.wid, *J1_PLUS)
            s.server.wait_for(r"Blocked by obstacle 3\n", since=mark)
            time.sleep(0.3)
            check(state_of(s)[0] == stopped, "the third press moved nothing")

            # Inside the box: no pose has its tip there.
            mark = s.server.mark()
            xdotool(x, "mousemove", "--window", s.wid, 500, 375, "keydown", "shift", "click", "1", "keyup", "shift")
            s.server.wait_for(r"No way to 500 375\n", since=mark)
            check(state_of(s)[0] == stopped, "a Shift press with no way moves nothing")

            # Under the box: the straight way down runs through it; the arm
            # folds around it.
            mark = s.server.mark()
            xdotool(x, "mousemove", "--window", s.wid, 500, 420, "keydown", "shift", "click", "1", "keyup", "shift")
            s.server.wait_for(r"(?<![\w.:])(-?[\d.e+-]+ ){4}[01] ", since=mark)
            after, tip = settled_state(s)
            check(near(tip, (500, 420)), f"the tip reached (500, 420): {after!r}")
            check("No way" not in s.server.since(mark), f"no refusal: {s.server.since(mark)!r}")
        finally:
            s.close()


# Walls a pixel either side of the start-up pose: no joint can turn a whole
# degree, so the planner's lattice holds the start pose alone.
SLOT_SCENE = """workspace 950 550
obstacle 440 140 474 469
obstacle 476 140 510 469
"""


def test_goto_answers_nopath_when_the_arm_is_boxed_in():
    with Xvfb() as x:
        s = Controlled(x, "--scene", scene_file(SLOT_SCENE))
        try:
            before, _ = state_of(s)
            for point in ("600 300", "475 150"):
                refused = s.ctl("goto", *point.split())
                check((refused.returncode, refused.stdout) == (1, f"error nopath: {point}\n"),
                      f"goto {point}: {refused.returncode} {refused.stdout!r} {refused.stderr!r}")
            blocked = s.ctl("turn", "1", "-1")
            check(blocked.stdout == "error blocked: obstacle 3\n", f"turn 1 -1: {blocked.stdout!r}")
            check(state_of(s)[0] == before, "nothing moved")
        finally:
            s.close()


def test_a_scene_touching_the_start_up_pose_is_refused():
    with Xvfb() as x:
        for text, line in [("workspace 950 550\nobstacle 100 100 140 140\nobstacle 470 300 480 310\n", 3),
                           ("workspace 950 550\n# on the tip\nobstacle 465 140 485 150\n", 3),
                           ("workspace 950 550\nobstacle 400 460 500 480\n", 2)]:
            path = scene_file(text)
            refused = subprocess.run([binary("server/tintlimb-server"), "--share", "--port", str(free_port()),
                                      "--scene", path], env=x.env, capture_output=True, text=True, timeout=20)
            check((refused.returncode, refused.stdout, refused.stderr) ==
                  (2, "", f"{path}:{line}: the obstacle touches the arm in its start-up pose\n"),
                  f"{text!r}: {refused.returncode} {refused.stdout!r} {refused.stderr!r}")

        # Boxes two pixels beside the arm and above its tip leave it free.
        s = Controlled(x, "--scene", scene_file("workspace 950 550\nobstacle 477 200 520 260\n"
                                                "obstacle 465 100 485 143\n"))
        try:
            check(state_of(s)[0].startswith("ok joints 90 0 0 "), "the server started")
        finally:
            s.close()


if __name__ == "__main__":
    run_cases([
        test_goto_plans_around_a_box_that_blocks_moveto,
        test_hand_moves_stop_at_an_obstacle_and_a_shift_press_plans_around_it,
        test_goto_answers_nopath_when_the_arm_is_boxed_in,
        test_a_scene_touching_the_start_up_pose_is_refused,
    ])
