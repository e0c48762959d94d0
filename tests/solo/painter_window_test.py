"""tintlimb's window driven by real clicks and drags: buttons, canvas, console, pixels."""

import os
import re

from harness import (Failure, Program, WindowDriver, Xvfb, binary, check, check_expose_keeps_picture, click,
                     close_window, find_window, move, painted_drag, press, release, run_cases)

WHITE = (255, 255, 255)
GREEN = (178, 207, 59)
CANVAS = (64, 79, 89)

# Button centres, from the window layout.
J1_MINUS, J1_PLUS = (180, 585), (280, 585)
J2_MINUS, J2_PLUS = (425, 585), (525, 585)
J3_MINUS, J3_PLUS = (670, 585), (770, 585)
PAINT = (475, 625)


def line(text):
    return re.escape(text)


class Painter(WindowDriver):
    def __init__(self, xvfb):
        super().__init__(xvfb, Program(xvfb, [os.path.abspath(binary("solo/tintlimb"))]))
        try:
            self.wid = find_window(xvfb, self.program.pid, "Tintlimb")
        except Exception as error:
            self.program.kill()
            raise Failure(f"{error}; status {self.program.process.poll()}, output {self.program.output()!r}, "
                          f"errors {self.program.errors()!r}")

    def quiet_click(self, where):
        """A click that must print nothing: a joint button press follows it, and
        its line has to be the first thing printed after the quiet click."""
        mark = self.program.mark()
        click(self.xvfb, self.wid, *where)
        self.click(J3_MINUS, line("rotate 1.000000 along 2 axis\n"))
        out = self.program.since(mark)
        check(out == "rotate 1.000000 along 2 axis\n", f"click at {where} printed {out!r}")


def test_start_picture():
    with Xvfb() as x, Painter(x) as p:
        img = p.shot()
        check((img.width, img.height) == (950, 700), f"window is {img.width}x{img.height}")
        for where in ((5, 5), (940, 690), (475, 530), (15, 300)):
            check(img.pixel(*where) == GREEN, f"green background at {where}: {img.pixel(*where)}")
        for where in ((100, 100), (900, 500), (300, 400)):
            check(img.pixel(*where) == CANVAS, f"canvas at {where}: {img.pixel(*where)}")
        for where in ((452, 472), (497, 497), (475, 485)):
            check(img.pixel(*where) == WHITE, f"base block at {where}: {img.pixel(*where)}")
        check(img.pixel(475, 502) == CANVAS, "the base block ends at y 499")
        for y in (150, 250, 400, 460):  # the arm straight up from (475, 470) to (475, 145)
            check(img.pixel(475, y) == WHITE, f"arm not white at y {y}: {img.pixel(475, y)}")
        check(img.pixel(474, 144) == WHITE, "tip")
        check(img.pixel(466, 144) == CANVAS, "the tip is 10 pixels wide")
        check(img.pixel(480, 200) == CANVAS, "nothing beside the arm")
        check(p.program.output() == "", f"start-up prints nothing: {p.program.output()!r}")


def test_joint_buttons_turn_one_degree_each():
    with Xvfb() as x, Painter(x) as p:
        for where, text in ((J1_MINUS, "rotate 1.000000 along 0 axis\n"),
                            (J1_PLUS, "rotate -1.000000 along 0 axis\n"),
                            (J2_MINUS, "rotate 1.000000 along 1 axis\n"),
                            (J2_PLUS, "rotate -1.000000 along 1 axis\n"),
                            (J3_MINUS, "rotate 1.000000 along 2 axis\n"),
                            (J3_PLUS, "rotate -1.000000 along 2 axis\n")):
            out = p.click(where, line(text))
            check(out == text, f"{text!r} expected, got {out!r}")
        # Ten presses of "+" under "Joint 1" lean the arm right: the tip
        # leaves x 475 for (475 + 325 sin 10, 470 - 325 cos 10) = (531, 150).
        for _ in range(10):
            p.click(J1_PLUS, line("rotate -1.000000 along 0 axis\n"))
        img = p.shot()
        check(img.pixel(475, 200) == CANVAS, "the arm should have left x 475")
        check(img.pixel(531, 149) == WHITE, f"tip expected at (531, 149): {img.pixel(531, 149)}")


def test_canvas_pushes():
    with Xvfb() as x, Painter(x) as p:
        # Onto the base joint: the tip folds back onto the base.
        out = p.click((475, 470), line("pos : 0 0\n") + r"(.|\n)*rotate \S+ along 2 axis\n")
        check(out.startswith("pos : 0 0\nrotate "), out)
        img = p.shot()
        check(img.pixel(475, 200) == CANVAS, "the arm no longer points straight up")

        # Out of reach: 395 from the base.
        out = p.click((600, 100), line("Impossible point\n"))
        check(out == "pos : 125 370\nImpossible point\n", out)

        # Inside the canvas below the base row, and on the base block: the
        # position is printed, nothing moves.
        for where, text in (((700, 516), "pos : 225 -46\n"), ((460, 495), "pos : -15 -25\n")):
            mark = p.program.mark()
            click(x, p.wid, *where)
            p.click(J3_MINUS, line("rotate 1.000000 along 2 axis\n"))
            out = p.program.since(mark)
            check(out == text + "rotate 1.000000 along 2 axis\n", out)

        # Outside the canvas: background, frame and control panel print nothing.
        for where in ((10, 10), (30, 300), (919, 300), (300, 530), (475, 650), (600, 600)):
            p.quiet_click(where)


def test_painting_and_dragging():
    with Xvfb() as x, Painter(x) as p:
        out = p.click(PAINT, line("Begin painting\n"))
        check(out == "Begin painting\n", f"the toggle adds no dot: {out!r}")
        out = p.click(J3_MINUS, line("added in drawing 0\n"))
        check(out == "rotate 1.000000 along 2 axis\nadded in drawing 0\n", out)

        # Push at world (100, 200), then drag: one dot per reach, at its end.
        mark = p.program.mark()
        press(x, p.wid, 575, 270)
        p.program.wait_for(line("pos : 100 200\n") + r"(.|\n)*added in moving\n", since=mark)
        out = p.program.since(mark)
        check(out.count("added") == 1 and out.endswith("added in moving\n"), out)
        for px in (590, 605):
            mark = p.program.mark()
            move(x, p.wid, px, 270)
            p.program.wait_for(rf"pos : {px - 475} 200\n(.|\n)*added in moving\n", since=mark)
        # Dragging on past the canvas: below the base row, then out of reach.
        mark = p.program.mark()
        move(x, p.wid, 605, 530)
        p.program.wait_for(line("pos : 130 -60\n"), since=mark)
        mark = p.program.mark()
        move(x, p.wid, 940, 300)
        p.program.wait_for(line("pos : 465 170\nImpossible point\n"), since=mark)
        release(x, p.wid, 940, 300)

        out = p.click(PAINT, line("End painting\n"))
        check(out == "End painting\n", out)
        # Brush up: send the arm to the far left; the dots stay.
        mark = p.program.mark()
        click(x, p.wid, 225, 370)
        p.program.wait_for(line("pos : -250 100\n") + r"(.|\n)*rotate \S+ along 2 axis\n", since=mark)
        check("added" not in p.program.since(mark), p.program.since(mark))
        img = p.shot()
        for cx in (575, 590, 605):
            check(img.pixel(cx, 270) == WHITE, f"dot at ({cx}, 270) missing: {img.pixel(cx, 270)}")
        check(img.pixel(575, 280) == CANVAS, "dots are 10 pixels")
        check(img.pixel(225, 370) == WHITE, "the tip went to the pointer")


def test_exposes_keep_the_whole_picture():
    """Another window passing over the canvas (dots, arm) or over the control
    panel alone takes nothing of the picture with it."""
    with Xvfb() as x, Painter(x) as p:
        p.click(PAINT, line("Begin painting\n"))
        p.click(J3_MINUS, line("added in drawing 0\n"))
        painted_drag(x, p.program, p.wid, (575, 590, 605, 620), 270)
        check_expose_keeps_picture(x, p.wid, [(450, 150, 300, 150), (130, 555, 700, 100)])


def test_closing_ends_with_status_zero():
    with Xvfb() as x, Painter(x) as p:
        close_window(x, p.wid)
        check(p.program.wait_exit(5) == 0, "exit status")


if __name__ == "__main__":
    run_cases([
        test_start_picture,
        test_joint_buttons_turn_one_degree_each,
        test_canvas_pushes,
        test_painting_and_dragging,
        test_exposes_keep_the_whole_picture,
        test_closing_ends_with_status_zero,
    ])
