"""Ctrl+S in the three arm windows: the PNG file holds exactly the picture the
window shows (background or fills, trail, arm), is named after the program
and the moment, never overwrites a file, and a working directory that cannot
be written gives "Could not save" while the program goes on."""

import os
import time

from harness import (Program, Xvfb, asset_dir, binary, check, click, close_pair, close_window, find_window,
                     linked_pair, move, picture_file, press, release, run_cases, screenshot, xdotool)

SAVED = r"Saved (tintlimb-{}-\d{{8}}-\d{{6}}(?:-\d+)?\.png)\n"
# A click on the window's background, outside the canvas and every control,
# gives the window the keyboard and changes nothing.
QUIET_SPOT = (10, 600)


def paint_stroke(xvfb, program, wid, paint_button):
    mark = program.mark()
    click(xvfb, wid, *paint_button)
    program.wait_for(r"Begin painting\n", since=mark)
    points = [(575 + 8 * i, 270 + (i * i) % 23) for i in range(12)]
    mark = program.mark()
    press(xvfb, wid, *points[0])
    program.wait_for(r"added in moving\n", since=mark)
    for point in points[1:]:
        mark = program.mark()
        move(xvfb, wid, *point)
        program.wait_for(r"added in moving\n", since=mark)
    release(xvfb, wid, *points[-1])


def save(xvfb, program, wid, kind):
    """Presses Ctrl+S in the window; returns the file name it reports."""
    click(xvfb, wid, *QUIET_SPOT)
    mark = program.mark()
    xdotool(xvfb, "key", "ctrl+s")
    found = program.wait_for(SAVED.format(kind), since=mark)
    check(program.since(mark) == found.group(0), f"Ctrl+S printed more: {program.since(mark)!r}")
    return found.group(1)


def check_file_is_the_window(xvfb, wid, path):
    shown = screenshot(xvfb, wid)
    saved = picture_file(path)
    check((saved.width, saved.height) == (shown.width, shown.height),
          f"{path}: {saved.width}x{saved.height}, window {shown.width}x{shown.height}")
    differing = sum(1 for i in range(0, len(shown.data), 3) if shown.data[i:i + 3] != saved.data[i:i + 3])
    check(differing == 0, f"{path}: {differing} pixels differ from the window")
    check(sum(1 for p in shown.region(31, 31, 919, 470) if p == (255, 255, 255)) > 500,
          "the stroke is missing from the picture")


def test_painter_saves_what_it_shows_and_never_overwrites():
    cwd = asset_dir(with_pictures=False)
    with Xvfb() as x, Program(x, [os.path.abspath(binary("solo/tintlimb"))], cwd=cwd) as painter:
        wid = find_window(x, painter.pid, "Tintlimb")
        paint_stroke(x, painter, wid, (475, 625))
        first = save(x, painter, wid, "painter")
        check_file_is_the_window(x, wid, os.path.join(cwd, first))
        with open(os.path.join(cwd, first), "rb") as f:
            first_bytes = f.read()
        names = {first}
        for _ in range(2):
            names.add(save(x, painter, wid, "painter"))
        check(len(names) == 3, f"three saves, three files: {names}")
        with open(os.path.join(cwd, first), "rb") as f:
            check(f.read() == first_bytes, "the first file was overwritten")
        close_window(x, wid)
        check(painter.wait_exit(10) == 0, "exit status 0")


def test_server_and_client_save_what_they_show():
    cwd = asset_dir()
    with Xvfb(width=1940, height=740) as x, linked_pair(x, cwd) as pair:
        paint_stroke(x, pair.server, pair.server_wid, (490, 580))
        wait_mirrored(pair.server, pair.client)
        for kind, program, wid in (("server", pair.server, pair.server_wid), ("client", pair.client, pair.client_wid)):
            check_file_is_the_window(x, wid, os.path.join(cwd, save(x, program, wid, kind)))
        close_pair(x, pair)


def wait_mirrored(server, client, timeout=10.0):
    """Waits until the client has applied every message the server has sent."""
    deadline = time.monotonic() + timeout
    while True:
        sent = server.output().count("Sent ")
        applied = client.output().count("Double test: ")
        if sent and applied == sent:
            time.sleep(0.3)
            if server.output().count("Sent ") == sent:
                return
        check(time.monotonic() < deadline, f"the client applied {applied} of {sent} messages")
        time.sleep(0.05)


def read_only_launch(argv, directory):
    """argv run with directory as a working directory it cannot write to. Root
    writes through permissions, so for root the directory is mounted
    read-only in a mount namespace of the program's own."""
    if os.geteuid() != 0:
        os.chmod(directory, 0o555)
        return argv
    script = 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0" && cd "$0" && exec "$@"'
    return ["unshare", "-m", "sh", "-c", script, directory] + argv


def test_a_read_only_folder_gives_could_not_save_and_the_painter_goes_on():
    cwd = asset_dir(with_pictures=False)
    argv = read_only_launch([os.path.abspath(binary("solo/tintlimb"))], cwd)
    with Xvfb() as x, Program(x, argv, cwd=cwd) as painter:
        wid = find_window(x, painter.pid, "Tintlimb")
        click(x, wid, *QUIET_SPOT)
        mark = painter.mark()
        xdotool(x, "key", "ctrl+s")
        painter.wait_for(r"Could not save tintlimb-painter-\d{8}-\d{6}\.png: "
                         r"(Read-only file system|Permission denied)\n", since=mark)
        check(os.listdir(cwd) == [], f"files left: {os.listdir(cwd)}")
        mark = painter.mark()
        click(x, wid, 280, 585)  # "+" under "Joint 1"
        painter.wait_for(r"rotate -1\.000000 along 0 axis\n", since=mark)
        close_window(x, wid)
        check(painter.wait_exit(10) == 0, "exit status 0")


if __name__ == "__main__":
    run_cases([
        test_painter_saves_what_it_shows_and_never_overwrites,
        test_server_and_client_save_what_they_show,
        test_a_read_only_folder_gives_could_not_save_and_the_painter_goes_on,
    ])
