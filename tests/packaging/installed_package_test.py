"""The Debian package on this machine: installs with apt-get, every program
answers --version from /usr/bin, the system's python3 imports the module, the windowed programs started from / (which
holds no pictures) show their pictures from the installed data folder, and the
package removes cleanly, leaving none of its files behind.

Usage: installed_package_test.py tintlimb_<version>_<arch>.deb   (as root)"""

import os
import subprocess
import sys
import time

from harness import (Program, Xvfb, check, close_pair, close_window, find_window, linked_pair, picture_file,
                     run_cases, screenshot)

DEB = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
PROGRAMS = ["tintlimb-server", "tintlimb-client", "tintlimb", "pathplanner", "tintlimb-replay", "tintlimb-ctl"]
DATA = "/usr/share/tintlimb"
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")


def apt(*args):
    result = subprocess.run(["apt-get", "-y", *args], env=APT_ENV, capture_output=True, text=True)
    check(result.returncode == 0, f"apt-get {' '.join(args)}: {result.stdout[-2000:]}{result.stderr}")


def package_files():
    listed = subprocess.run(["dpkg-query", "-L", "tintlimb"], capture_output=True, text=True, check=True).stdout
    return [path for path in listed.split("\n") if os.path.isfile(path)]


def shows_patch_of(xvfb, wid, picture_path, timeout=5.0):
    """Whether the window shows, within the timeout, the picture's pixels on a
    stretch of the canvas that neither the arm nor a button covers. FLTK and
    ImageMagick decode the PNG a unit apart here and there, hence the margin."""
    patch = (100, 60, 400, 250)
    wanted = picture_file(picture_path).region(*patch)
    deadline = time.monotonic() + timeout
    while True:
        shown = screenshot(xvfb, wid).region(*patch)
        if all(abs(a - b) <= 2 for s, w in zip(shown, wanted) for a, b in zip(s, w)):
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)


def test_programs_answer_from_usr_bin():
    for program in PROGRAMS:
        result = subprocess.run([f"/usr/bin/{program}", "--version"], capture_output=True, text=True, cwd="/")
        check((result.returncode, result.stdout) == (0, f"{program} 3.0.0\n"), f"{program}: {result!r}")


def test_the_python_module_imports_for_the_systems_python():
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    result = subprocess.run(["/usr/bin/python3", "-c", "import tintlimb; print(tintlimb.__file__)"],
                            capture_output=True, text=True, cwd="/", env=env)
    check((result.returncode, result.stdout) == (0, "/usr/lib/python3/dist-packages/tintlimb/__init__.py\n"),
          f"import tintlimb: {result!r}")


def test_server_and_client_show_their_pictures_from_the_data_folder():
    check(not os.path.exists("/background.png") and not os.path.exists("/background2.png"),
          "the root folder must hold no pictures for this test")
    with Xvfb() as x, linked_pair(x, "/", ["/usr/bin/tintlimb-server"],
                                  ["/usr/bin/tintlimb-client", "localhost"]) as pair:
        pair.client.wait_for(r"rotate 0\.000000 along 0 axis\n")
        check(shows_patch_of(x, pair.server_wid, f"{DATA}/background.png"), "the server does not show background.png")
        shown = []
        close_pair(x, pair, lambda: shown.append(shows_patch_of(x, pair.client_wid, f"{DATA}/background2.png")))
        check(shown == [True], "the client does not show background2.png")


def test_painter_and_planner_open_their_windows():
    with Xvfb() as x:
        with Program(x, ["/usr/bin/tintlimb"], cwd="/") as painter:
            wid = find_window(x, painter.pid, "Tintlimb")
            shot = screenshot(x, wid)
            check(shot.pixel(5, 5) == (178, 207, 59) and shot.pixel(700, 100) == (64, 79, 89),
                  f"painter colours {shot.pixel(5, 5)} {shot.pixel(700, 100)}")
            close_window(x, wid)
            check(painter.wait_exit(10) == 0, "painter exit status")
        with Program(x, ["/usr/bin/pathplanner"], cwd="/") as planner:
            wid = find_window(x, planner.pid, "Quillmere P5")
            check(screenshot(x, wid).pixel(250, 250) == (255, 255, 255), "planner background")


def main():
    check(DEB.endswith(".deb") and os.path.isfile(DEB), f"no package at {DEB!r}")
    check(os.geteuid() == 0, "installing the package needs root")
    apt("install", "--no-install-recommends", DEB)
    try:
        installed = package_files()
        check(f"{DATA}/background.png" in installed, f"package files: {installed}")
        failed = run_cases([test_programs_answer_from_usr_bin, test_the_python_module_imports_for_the_systems_python,
                            test_server_and_client_show_their_pictures_from_the_data_folder,
                            test_painter_and_planner_open_their_windows], exit=False)
    finally:
        apt("remove", "tintlimb")
    left = [path for path in installed if os.path.exists(path)]
    check(not left, f"left behind after removal: {left}")
    # The import above, as root, left byte-compiled files in the module's folder.
    check(not os.path.exists("/usr/lib/python3/dist-packages/tintlimb"), "the module's folder outlived the package")
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "tintlimb"], capture_output=True, text=True)
    check("installed" not in status.stdout.split(), f"still installed: {status.stdout!r}")
    print("package installed, ran and was removed", flush=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
