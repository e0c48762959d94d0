"""The kept image under the arm changes no pixel: each window, with a seeded
trail and pose, equals the same window drawing every dot in order on every
redraw. Covers a trail painted before and after the window is first shown, a
window hidden and shown again with dots added meanwhile, and an expose."""

import os
import time

from harness import Failure, Program, Xvfb, asset_dir, binary, check, find_window, run_cases, screenshot, xdotool

TITLES = {"server": "Tintlimb 3.0 Server", "client": "Tintlimb 3.0 Client", "painter": "Tintlimb"}
SEEDS = (3, 11)


def probe_argv(kind, mode, seed, phase):
    return [os.path.abspath(binary("tests/canvas/trail_probe")), kind, mode, str(seed), phase]


def shot(xvfb, kind, mode, seed, phase, cwd, after_ready=None):
    """The probe's window once it is ready: (screenshot, trail size)."""
    with Program(xvfb, probe_argv(kind, mode, seed, phase), cwd=cwd) as program:
        dots = int(program.wait_for(r"ready (\d+)\n", timeout=30).group(1))
        wid = find_window(xvfb, program.pid, TITLES[kind])
        if after_ready:
            return after_ready(wid), dots
        time.sleep(0.2)
        return screenshot(xvfb, wid), dots


def differing(a, b):
    """How many pixels differ, and the first one."""
    count, first = 0, None
    for i in range(0, min(len(a.data), len(b.data)), 3):
        if a.data[i:i + 3] != b.data[i:i + 3]:
            count += 1
            if first is None:
                first = ((i // 3) % a.width, (i // 3) // a.width, tuple(a.data[i:i + 3]), tuple(b.data[i:i + 3]))
    return count, first


def white_on_canvas(picture):
    return sum(1 for p in picture.region(31, 31, 919, 470) if p == (255, 255, 255))


def assert_same(kept, reference, what):
    check((kept.width, kept.height) == (reference.width, reference.height),
          f"{what}: sizes {kept.width}x{kept.height} and {reference.width}x{reference.height}")
    count, first = differing(kept, reference)
    check(count == 0, f"{what}: {count} pixels differ, first (x, y, kept, dot by dot) {first}")
    # The comparison means something only if the trail is on screen.
    check(white_on_canvas(reference) > 20000, f"{what}: the trail is missing from the reference picture")


def identical_case(kind, phase):
    def case():
        cwd = asset_dir()
        with Xvfb() as xvfb:
            for seed in SEEDS:
                reference, dots_ref = shot(xvfb, kind, "dotwise", seed, phase, cwd)
                kept, dots_kept = shot(xvfb, kind, "kept", seed, phase, cwd)
                check(dots_ref == dots_kept, f"trail sizes {dots_ref} and {dots_kept}")
                assert_same(kept, reference, f"{kind} {phase} seed {seed}")
    case.__name__ = f"{kind}_{phase}_picture_equals_dot_by_dot"
    return case


def exposed_case(kind):
    """The window unmapped and mapped again (its contents lost, the X server
    sends an expose) shows the same picture again."""
    def case():
        cwd = asset_dir()
        with Xvfb() as xvfb:
            seed = SEEDS[0]
            reference, _ = shot(xvfb, kind, "dotwise", seed, "drawn", cwd)

            def remap(wid):
                xdotool(xvfb, "windowunmap", "--sync", wid)
                xdotool(xvfb, "windowmap", "--sync", wid)
                deadline = time.monotonic() + 5
                while True:  # the repaint follows the expose shortly
                    time.sleep(0.2)
                    picture = screenshot(xvfb, wid)
                    if differing(picture, reference)[0] == 0 or time.monotonic() > deadline:
                        return picture

            kept, _ = shot(xvfb, kind, "kept", seed, "drawn", cwd, after_ready=remap)
            assert_same(kept, reference, f"{kind} after an expose")
    case.__name__ = f"{kind}_picture_survives_an_expose"
    return case


if __name__ == "__main__":
    cases = [identical_case(kind, phase) for kind in ("server", "client", "painter") for phase in ("drawn", "reshown")]
    cases += [exposed_case(kind) for kind in ("server", "client", "painter")]
    run_cases(cases)
