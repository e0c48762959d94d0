"""pathplanner driven by real clicks in Xvfb: console lines, pixels, the click
state machine as the window sees it, and closing the window."""

import ctypes
import os
import re
import subprocess
import tempfile
import time

from harness import Program, WindowDriver, Xvfb, binary, check, move, press, release, run_cases, xdotool

TITLE = "Quillmere P5"
WHITE = (255, 255, 255)
DARK_GREY = (102, 102, 102)     # 0.4: inset square, large disc
LIGHT_GREY = (204, 204, 204)    # 0.8: corner squares, bars, small disc, free segments
ROSE = (255, 76, 102)           # (1.0, 0.3, 0.4): cross, eyes, mouth
ORANGE = (255, 128, 0)          # the start
LIGHT_BLUE = (102, 178, 255)    # the goal
RED = (255, 0, 0)               # the route
GREEN = (0, 153, 51)            # the exact route

EXAMPLE_OBSTACLES = [(150, 150), (350, 300), (200, 400)]
START, GOAL = (30, 30), (470, 470)

EXAMPLE_LINES = (
    "S50 50 250 250\nS275 225 425 375\nS150 350 250 450\n"
    "B0 0 0 499\nB50 500 50 251\nB50 49 50 0\nB150 500 150 451\nB150 349 150 251\n"
    "B250 349 250 251\nB250 349 250 251\nB250 500 250 451\nB250 49 250 0\n"
    "B275 500 275 376\nB275 224 275 0\nB425 500 425 376\nB425 224 425 0\nB500 0 500 499\n"
    "Node : 30 30 0.000000\n")


def _xlib():
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


class HeldDisplay:
    """Keeps one X connection open for the X server's lifetime. Xvfb resets
    whenever its last client leaves, and a program that connects during the
    reset fails with "failed to open display"; the xdotool calls that look for
    the window come and go while the planner starts."""

    def __init__(self, xvfb):
        self.x11 = _xlib()
        self.display = self.x11.XOpenDisplay(xvfb.display.encode())
        check(self.display, f"cannot open {xvfb.display}")

    def close(self):
        self.x11.XCloseDisplay(self.display)


def close_like_a_window_manager(held, wid):
    """Sends WM_DELETE_WINDOW, as a window manager's close button would."""
    x11, display = held.x11, held.display

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(Event)]
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(wid)
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, int(wid), 0, 0, ctypes.byref(event))
    x11.XFlush(display)


class Planner(WindowDriver):
    def __init__(self, xvfb, args=(), cwd=None, ready=lambda img: img.pixel(250, 250) == WHITE):
        super().__init__(xvfb)
        self.held = HeldDisplay(xvfb)
        self.program = Program(xvfb, [os.path.abspath(binary("planner/pathplanner")), *args], cwd=cwd)
        self.wid = self._window()
        self.wait_drawn(ready)

    def _window(self):
        # freeglut sets no _NET_WM_PID, so harness.find_window cannot match the
        # pid; the test's own X server holds only this window.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            ids = xdotool(self.xvfb, "search", "--onlyvisible", "--name", f"^{re.escape(TITLE)}$").split()
            if ids:
                return ids[0]
            check(self.program.process.poll() is None, f"pathplanner ended: {self.program.errors()!r}")
            time.sleep(0.05)
        check(False, f"no window {TITLE!r}: {self.program.errors()!r}")

    def wait_drawn(self, condition, timeout=10.0):
        """Waits until a screenshot satisfies condition; returns it."""
        deadline = time.monotonic() + timeout
        while True:
            img = self.shot()
            if condition(img):
                return img
            check(time.monotonic() < deadline, "the window never showed the expected picture")
            time.sleep(0.05)

    def click(self, x, y, button=1):
        """A click whose effect the caller waits for in the picture."""
        super().click((x, y), None, button)

    def place_obstacles(self, obstacles=EXAMPLE_OBSTACLES):
        for x, y in obstacles:
            self.click(x, y)
            # Each obstacle shows its dark inset square at its centre's left.
            self.wait_drawn(lambda img, x=x, y=y: img.pixel(x - 30, y + 30) != WHITE)
        # The third obstacle brings the free segments: the left border in grey.
        self.wait_drawn(lambda img: img.pixel(0, 250) == LIGHT_GREY or img.pixel(1, 250) == LIGHT_GREY)

    def place_start(self, x, y):
        self.click(x, y)
        return self.wait_drawn(lambda img: img.pixel(x, y + 5) == ORANGE)

    def place_goal(self, x, y):
        mark = self.program.mark()
        self.click(x, y)
        self.program.wait_for(r"dist [0-9.]+ from -?\d+ -?\d+\n", since=mark)
        return self.wait_drawn(lambda img: img.pixel(x + 5, y) == LIGHT_BLUE)

    def key(self, name):
        xdotool(self.xvfb, "windowfocus", "--sync", self.wid)
        xdotool(self.xvfb, "key", name)

    def drag(self, path):
        """Presses at path[0], moves through the rest (each time waiting until
        the picture has changed) and releases at the last point."""
        press(self.xvfb, self.wid, *path[0])
        for x, y in path[1:]:
            before = self.shot()
            move(self.xvfb, self.wid, x, y)
            self.wait_drawn(lambda img: img.data != before.data)
        release(self.xvfb, self.wid, *path[-1])

    def settle(self):
        """Waits long enough for a click that should do nothing to have done
        something; a clicked obstacle or line would show within 60 ms."""
        time.sleep(0.5)

    def close(self):
        super().close()
        self.held.close()


def expect_pixels(img, table):
    for (x, y), colour, what in table:
        check(img.pixel(x, y) == colour, f"{what} at ({x}, {y}): {img.pixel(x, y)}, expected {colour}")


def test_worked_example_console_and_picture():
    with Xvfb() as x, Planner(x) as p:
        p.place_obstacles()
        check(p.program.output() == "", f"no console lines before the goal: {p.program.output()!r}")
        p.place_start(*START)
        img = p.place_goal(*GOAL)
        out = p.program.output()
        check(out.startswith(EXAMPLE_LINES), f"console:\n{out}")
        check(out.endswith("dist 750.098150 from 470 470\n"), f"console:\n{out}")
        check(out.count("Node : ") == 22, f"22 expansions expected:\n{out}")

        expect_pixels(img, [
            # The (150, 150) obstacle, layers at points of known colour.
            ((59, 125), WHITE, "outside the inset square"),
            ((60, 125), DARK_GREY, "inset square from 60"),
            ((125, 65), DARK_GREY, "inset square between corner and bar"),
            ((119, 55), LIGHT_GREY, "corner square to 120"),
            ((120, 55), WHITE, "past the corner square of side 70"),
            ((203, 203), DARK_GREY, "large disc of radius 76"),
            ((205, 205), LIGHT_GREY, "corner square beyond the large disc"),
            ((146, 90), DARK_GREY, "large disc left of the cross"),
            ((147, 90), ROSE, "cross line of width 6, first column"),
            ((152, 90), ROSE, "cross line of width 6, last column"),
            ((153, 90), DARK_GREY, "large disc right of the cross"),
            ((175, 175), LIGHT_GREY, "small disc"),
            ((140, 140), ROSE, "left eye"),
            ((150, 160), ROSE, "mouth"),
            # Free segments, start, goal, route, free space.
            ((50, 300), LIGHT_GREY, "free segment x = 50 below the first obstacle"),
            ((275, 60), LIGHT_GREY, "free segment x = 275 above the second obstacle"),
            ((30, 35), ORANGE, "start"),
            ((475, 470), LIGHT_BLUE, "goal"),
            ((356, 137), RED, "route from (250, 24) to (462, 250), midway"),
            ((490, 10), WHITE, "free space"),
            ((300, 490), WHITE, "free space"),
        ])


def test_start_inside_an_obstacle_is_ignored():
    with Xvfb() as x, Planner(x) as p:
        p.place_obstacles()
        before = p.shot()
        p.click(150, 150)  # strictly inside the first obstacle
        p.click(300, 300)  # strictly inside the second
        p.settle()
        after = p.shot()
        check(after.data == before.data, "an ignored start click changed the picture")
        check(p.program.output() == "", "an ignored click printed something")
        # The next click is again the start, and the one after it the goal.
        p.place_start(*START)
        p.place_goal(*GOAL)
        check(p.program.output().endswith("dist 750.098150 from 470 470\n"), p.program.output())


def test_clicks_after_the_goal_change_nothing():
    with Xvfb() as x, Planner(x) as p:
        p.place_obstacles()
        p.place_start(*START)
        before = p.place_goal(*GOAL)
        printed = p.program.output()
        for where in ((100, 450), (480, 100), (150, 150)):
            p.click(*where)
        p.click(250, 250, button=2)  # middle press: nothing either
        p.settle()
        check(p.shot().data == before.data, "a click after the goal changed the picture")
        check(p.program.output() == printed, "a click after the goal printed something")


def test_right_press_clears_and_starts_over():
    with Xvfb() as x, Planner(x) as p:
        p.place_obstacles()
        p.place_start(*START)
        p.place_goal(*GOAL)
        p.click(250, 250, button=3)
        img = p.wait_drawn(lambda img: all(c == WHITE for c in img.region(0, 0, 500, 500)))
        check((img.width, img.height) == (500, 500), f"window is {img.width}x{img.height}")
        # The next click places a 200-unit obstacle again: its inset square
        # reaches from 160 (a 150-unit one would start at 182).
        p.click(250, 250)
        img = p.wait_drawn(lambda img: img.pixel(250, 250) != WHITE)
        expect_pixels(img, [((159, 225), WHITE, "left of the inset square"),
                            ((160, 225), DARK_GREY, "inset square of a 200-unit obstacle"),
                            ((219, 155), LIGHT_GREY, "corner square of side 70")])


def test_resize_stretches_the_drawing_but_clicks_stay_in_pixels():
    with Xvfb() as x, Planner(x) as p:
        xdotool(x, "windowsize", p.wid, 1000, 500)
        p.wait_drawn(lambda img: img.width == 1000)
        # A click at pixel (150, 250) is workspace (150, 250), drawn twice as
        # wide: the obstacle's vertical cross line now runs down pixel x 300.
        p.click(150, 250)
        img = p.wait_drawn(lambda img: img.pixel(300, 190) != WHITE)
        expect_pixels(img, [((300, 190), ROSE, "cross line, stretched"),
                            ((99, 250), WHITE, "left of the stretched obstacle (from pixel 100)"),
                            ((100, 290), LIGHT_GREY, "stretched corner square")])


def test_closing_the_window_ends_with_status_0():
    with Xvfb() as x, Planner(x) as p:
        p.click(250, 250)
        p.wait_drawn(lambda img: img.pixel(250, 250) != WHITE)
        close_like_a_window_manager(p.held, p.wid)
        status = p.program.wait_exit(timeout=10)
        check(status == 0, f"exit status {status}")


# Two walls, one from the top and one from the bottom: the exact route winds
# round their ends, 50,50 200,300 260,300 380,100 440,100 550,350.
WALLS_SCENE = ("# two walls\nworkspace 600 400\nobstacle 200 -10 260 300\nobstacle 380 100 440 410\n"
               "start 50 50\ngoal 550 350\n")
COMPARISON = r"route (\d+\.\d{3}) exact (\d+\.\d{3}) ratio (\d+\.\d{3})\n"


def batch(*files, cwd=None):
    """pathplanner --batch without any display; returns (status, stdout, stderr)."""
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    result = subprocess.run([os.path.abspath(binary("planner/pathplanner")), "--batch", *files], cwd=cwd, env=env,
                            capture_output=True, text=True, timeout=60)
    return result.returncode, result.stdout, result.stderr


def lengths(batch_output):
    """The route and exact lengths of a one-file batch output."""
    found = re.findall(r": (?:route|exact) (\d+\.\d{3}) ", batch_output)
    check(len(found) == 2, f"batch output: {batch_output!r}")
    return tuple(found)


def near(img, x, y, colour, radius=6):
    return any(img.pixel(x + dx, y + dy) == colour
               for dx in range(-radius, radius + 1) for dy in range(-radius, radius + 1))


def scene_folder(text=WALLS_SCENE):
    folder = tempfile.mkdtemp(prefix="pathplanner-")
    with open(os.path.join(folder, "walls.scene"), "w") as f:
        f.write(text)
    return folder


def saved_file(p, folder):
    """Presses 's'; returns the name printed in "Saved FILE", checking that the file is there."""
    mark = p.program.mark()
    p.key("s")
    name = p.program.wait_for(r"Saved (pathplanner-\d{8}-\d{6}(?:-\d+)?\.scene)\n", since=mark).group(1)
    check(os.path.isfile(os.path.join(folder, name)), f"{name} is not in {folder}")
    return name


def test_scene_file_opens_planned_and_e_draws_the_exact_route():
    folder = scene_folder()
    with Xvfb() as x, Planner(x, ["--scene", "walls.scene"], cwd=folder,
                              ready=lambda img: img.pixel(230, 150) == DARK_GREY) as p:
        img = p.shot()
        check((img.width, img.height) == (600, 400), f"window is {img.width}x{img.height}")
        printed = p.program.wait_for(COMPARISON)
        status, out, err = batch("walls.scene", cwd=folder)
        check(status == 0 and err == "", f"batch: {status} {err!r}")
        check(printed.groups()[:2] == lengths(out), f"window {printed.group(0)!r}, batch {out!r}")
        check(out.endswith("walls.scene: exact 917.916 50,50 200,300 260,300 380,100 440,100 550,350\n"), out)
        expect_pixels(img, [((230, 150), DARK_GREY, "the first wall"),
                            ((410, 300), DARK_GREY, "the second wall"),
                            ((500, 100), WHITE, "free space")])
        check(near(img, 50, 50, ORANGE) and near(img, 550, 350, LIGHT_BLUE), "start and goal")
        check(img.pixel(320, 200) != GREEN, "the exact route is drawn before 'e'")

        mark = p.program.mark()
        p.key("e")
        # Midway along the leg from (260, 300) to (380, 100).
        img = p.wait_drawn(lambda img: img.pixel(320, 200) == GREEN)
        check(p.program.wait_for(COMPARISON, since=mark).group(0) == printed.group(0), p.program.output())


def test_a_large_scene_is_scaled_down_to_the_screen():
    folder = scene_folder("workspace 4000 2000\nobstacle 1000 0 2000 900\nstart 0 0\ngoal 4000 2000\n")
    with Xvfb() as x, Planner(x, ["--scene", "walls.scene"], cwd=folder, ready=lambda img: img.width < 1280) as p:
        img = p.shot()
        check(img.width <= 1280 and img.height <= 1024, f"window is {img.width}x{img.height}")
        check(abs(img.width / img.height - 2) < 0.02, f"window is {img.width}x{img.height}")
        # The obstacle's middle, scaled.
        p.wait_drawn(lambda img: img.pixel(img.width * 3 // 8, img.height * 9 // 40) == DARK_GREY)


def test_dragging_an_obstacle_replans_and_s_saves_the_moved_scene():
    folder = scene_folder()
    with Xvfb() as x, Planner(x, ["--scene", "walls.scene"], cwd=folder,
                              ready=lambda img: img.pixel(230, 150) == DARK_GREY) as p:
        first = p.program.wait_for(COMPARISON)
        p.key("e")
        p.wait_drawn(lambda img: img.pixel(320, 200) == GREEN)
        mark = p.program.mark()
        # The second wall, 100 to the right in four motion events; each one re-plans and redraws.
        p.drag([(410, 300), (430, 300), (450, 300), (480, 300), (510, 300)])
        moved = p.program.wait_for(COMPARISON, since=mark)
        check(moved.group(0) != first.group(0), f"nothing re-planned: {moved.group(0)!r}")
        img = p.shot()
        expect_pixels(img, [((410, 300), WHITE, "where the wall was"), ((510, 300), DARK_GREY, "the moved wall")])
        # The exact route now bends round the moved wall's top corners.
        check(near(img, 510, 100, GREEN, 2), "exact route along the moved wall's top")

        name = saved_file(p, folder)
        with open(os.path.join(folder, name)) as f:
            text = f.read()
        check("obstacle 480 100 540 410\n" in text, text)
        status, out, err = batch(name, cwd=folder)
        check(status == 0, f"batch: {status} {err!r}")
        check(lengths(out) == moved.groups()[:2], f"window {moved.group(0)!r}, batch {out!r}")


def test_clicked_scene_e_s_and_dragging_the_goal():
    folder = tempfile.mkdtemp(prefix="pathplanner-")
    with Xvfb() as x, Planner(x, cwd=folder) as p:
        p.place_obstacles()
        p.place_start(*START)
        p.place_goal(*GOAL)
        legacy = p.program.output()
        mark = p.program.mark()
        p.key("e")
        line = p.program.wait_for(COMPARISON, since=mark)
        check(line.group(1) == "750.098" and line.group(2) == "696.779", line.group(0))
        # The exact route's leg from (50, 250) to (250, 350), midway.
        p.wait_drawn(lambda img: img.pixel(150, 300) == GREEN)

        name = saved_file(p, folder)
        with open(os.path.join(folder, name)) as f:
            text = f.read()
        check(text == "workspace 500 500\nobstacle 50 50 250 250\nobstacle 275 225 425 375\n"
                      "obstacle 150 350 250 450\nstart 30 30\ngoal 470 470\n", text)
        # Reloading the saved scene plans as a hand-written copy does.
        with open(os.path.join(folder, "copy.scene"), "w") as f:
            f.write("workspace 500 500\n# the worked example\nobstacle 50 50 250 250\nobstacle 275 225 425 375\n"
                    "obstacle 150 350 250 450\nstart 30 30\ngoal 470 470\n")
        saved, copy = batch(name, cwd=folder), batch("copy.scene", cwd=folder)
        check(saved[0] == 0 and saved[1].replace(name, "copy.scene") == copy[1], f"{saved!r} {copy!r}")
        check(p.program.output().startswith(legacy), "the clicked planner's lines changed")

        mark = p.program.mark()
        p.drag([GOAL, (470, 440), (470, 400)])
        p.program.wait_for(COMPARISON, since=mark)
        img = p.shot()
        check(near(img, 470, 400, LIGHT_BLUE) and not near(img, 470, 470, LIGHT_BLUE, 3), "the goal moved")
        name = saved_file(p, folder)
        with open(os.path.join(folder, name)) as f:
            check(f.read().endswith("goal 470 400\n"), "saved goal")


if __name__ == "__main__":
    run_cases([
        test_worked_example_console_and_picture,
        test_start_inside_an_obstacle_is_ignored,
        test_clicks_after_the_goal_change_nothing,
        test_right_press_clears_and_starts_over,
        test_resize_stretches_the_drawing_but_clicks_stay_in_pixels,
        test_closing_the_window_ends_with_status_0,
        test_scene_file_opens_planned_and_e_draws_the_exact_route,
        test_a_large_scene_is_scaled_down_to_the_screen,
        test_dragging_an_obstacle_replans_and_s_saves_the_moved_scene,
        test_clicked_scene_e_s_and_dragging_the_goal,
    ])
