"""tintlimb-server's window driven by real clicks: controls, console, pixels."""

from harness import (WindowDriver, Xvfb, asset_dir, check, check_expose_keeps_picture, click, close_window,
                     free_port, painted_drag, run_cases, start_server)

WHITE = (255, 255, 255)
DEFAULT_GREY = (192, 192, 192)

# Button centres, from the window layout.
J1_MINUS, J1_PLUS = (325, 630), (375, 630)
J2_MINUS, J2_PLUS = (325, 600), (375, 600)
J3_MINUS, J3_PLUS = (325, 570), (375, 570)
LEFT, RIGHT, DOWN, UP = (590, 600), (640, 600), (615, 630), (615, 570)
PAINT, DELAY = (490, 580), (490, 620)


class Server(WindowDriver):
    """The server on a port of its own, with a test client connected."""

    def __init__(self, xvfb, cwd=None):
        super().__init__(xvfb)
        self.program, self.wid, self.client = start_server(xvfb, cwd, port=free_port())
        self.program.wait_for(r"rotate 0\.000000 along 0 axis\n")

    def close(self):
        super().close()
        if self.client:
            self.client.close()


def test_start_pose_and_picture():
    with Xvfb() as x, Server(x) as s:
        check(s.program.output().startswith("rotate 0.000000 along 0 axis\n"), s.program.output())
        img = s.shot()
        check((img.width, img.height) == (950, 692), f"window is {img.width}x{img.height}")
        for y in (330, 400, 465):  # link 1 from (475, 470) up to (475, 320)
            check(img.pixel(475, y) == WHITE, f"link 1 not white at y {y}: {img.pixel(475, y)}")
        check(img.pixel(460, 495) == WHITE, "base block")
        check(img.pixel(474, 144) == WHITE, "brush")
        check(img.pixel(466, 144) != WHITE, "brush must be 10 pixels while not painting")
        background = img.pixel(700, 300)
        check(background not in (WHITE, DEFAULT_GREY), f"background picture not shown: {background}")


def test_missing_picture_leaves_the_default_background():
    with Xvfb() as x, Server(x, cwd=asset_dir(with_pictures=False)) as s:
        check(s.shot().pixel(700, 300) == DEFAULT_GREY, "default background expected")


def test_joint_buttons_turn_one_degree_each():
    with Xvfb() as x, Server(x) as s:
        for where, line in ((J1_MINUS, "rotate 1.000000 along 0 axis\n"),
                            (J1_PLUS, "rotate -1.000000 along 0 axis\n"),
                            (J2_MINUS, "rotate 1.000000 along 1 axis\n"),
                            (J2_PLUS, "rotate -1.000000 along 1 axis\n"),
                            (J3_MINUS, "rotate 1.000000 along 2 axis\n"),
                            (J3_PLUS, "rotate -1.000000 along 2 axis\n")):
            out = s.click(where, line.replace(".", r"\."))
            check(out.startswith(line), f"{line!r} expected first, got {out!r}")
            check("added" not in out, f"no dot while the brush is up: {out!r}")
        # Ten presses of "J1 -" lean the arm left: link 1 leaves x 475.
        for _ in range(10):
            s.click(J1_MINUS, r"rotate 1\.000000 along 0 axis\n")
        img = s.shot()
        check(img.pixel(475, 330) != WHITE, "link 1 should have turned away from x 475")


def test_paint_check_button_switches_the_brush_and_adds_no_dot():
    with Xvfb() as x, Server(x) as s:
        out = s.click(PAINT, r"Begin painting\n")
        check("added" not in out, out)
        img = s.shot()
        check(img.pixel(466, 144) == WHITE, "20-pixel brush while painting")
        s.click(PAINT, r"End painting\n")
        check(s.shot().pixel(466, 144) != WHITE, "10-pixel brush again")


def test_painting_with_buttons_and_drags_leaves_dots():
    with Xvfb() as x, Server(x) as s:
        s.click(PAINT, r"Begin painting\n")
        out = s.click(J2_MINUS, r"added in drawing 0\n")
        check(out.startswith("rotate 1.000000 along 1 axis\nadded in drawing 0\n"), out)
        # Push on the canvas at world (100, 200), then drag right pixel by pixel.
        painted_drag(x, s.program, s.wid, (575, 585, 595, 605), 270)
        s.click(PAINT, r"End painting\n")
        # Brush up: move the arm well away; the dots stay.
        mark = s.program.mark()
        click(x, s.wid, 300, 200)
        s.program.wait_for(r"pos : -175 270\n(.|\n)*rotate [-0-9.]+ along 2 axis\n", since=mark)
        check("added" not in s.program.since(mark), s.program.since(mark))
        img = s.shot()
        for cx in (575, 585, 595):
            check(img.pixel(cx, 270) == WHITE, f"dot at ({cx}, 270) missing: {img.pixel(cx, 270)}")
        check(img.pixel(575, 282) != WHITE, "dots are 10 pixels")


def test_exposes_keep_the_whole_picture():
    """Another window passing over the canvas (the trail, the arm) or over the
    controls alone takes nothing of the picture with it."""
    with Xvfb() as x, Server(x) as s:
        s.click(PAINT, r"Begin painting\n")
        s.click(J2_MINUS, r"added in drawing 0\n")
        painted_drag(x, s.program, s.wid, (575, 590, 605, 620), 270)
        check_expose_keeps_picture(x, s.wid, [(450, 150, 300, 150), (250, 550, 450, 110)])


def test_canvas_below_joint_one_and_out_of_reach():
    with Xvfb() as x, Server(x) as s:
        out = s.click((460, 495), r"pos : -15 -25\n")  # on the base block
        out += s.click((900, 100), r"Impossible point\n")  # 425 from joint 1
        check("rotate" not in out, out)
        out = s.click(UP, r"Impossible point\n")  # the start tip is at full reach
        check("rotate" not in out, out)


def test_jog_buttons_move_the_tip_one_pixel():
    with Xvfb() as x, Server(x) as s:
        s.click(DOWN, r"rotate [-0-9.]+ along 2 axis\n")
        for where in (LEFT, RIGHT, DOWN):
            out = s.click(where, r"rotate [-0-9.]+ along 2 axis\n")
            check("Recieved" in out and "Impossible" not in out, out)


def test_delay_prints_nothing_and_closing_ends_with_status_zero():
    with Xvfb() as x, Server(x) as s:
        mark = s.program.mark()
        click(x, s.wid, *DELAY)
        out = s.click(J3_MINUS, r"rotate 1\.000000 along 2 axis\n")
        check(out.startswith("rotate 1.000000 along 2 axis\n"), f"Delay must print nothing: {out!r}")
        close_window(x, s.wid)
        check(s.program.wait_exit(5) == 0, "exit status")


if __name__ == "__main__":
    run_cases([
        test_start_pose_and_picture,
        test_missing_picture_leaves_the_default_background,
        test_joint_buttons_turn_one_degree_each,
        test_paint_check_button_switches_the_brush_and_adds_no_dot,
        test_painting_with_buttons_and_drags_leaves_dots,
        test_exposes_keep_the_whole_picture,
        test_canvas_below_joint_one_and_out_of_reach,
        test_jog_buttons_move_the_tip_one_pixel,
        test_delay_prints_nothing_and_closing_ends_with_status_zero,
    ])
