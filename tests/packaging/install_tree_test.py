"""`cmake --install` into a scratch prefix: every file in its place, the menu
entries accepted by desktop-file-validate and the manual pages read by man
without a warning."""

import gzip
import os
import subprocess
import sys
import tempfile

WINDOWED = ["tintlimb-server", "tintlimb-client", "tintlimb", "pathplanner"]
PROGRAMS = WINDOWED + ["tintlimb-replay", "tintlimb-ctl"]
PYTHON_PACKAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python", "tintlimb")
EXPECTED = (
    [f"bin/{p}" for p in PROGRAMS]
    + ["share/tintlimb/background.png", "share/tintlimb/background2.png"]
    + [f"share/applications/{p}.desktop" for p in WINDOWED]
    + ["share/icons/hicolor/scalable/apps/tintlimb.svg", "share/icons/hicolor/scalable/apps/pathplanner.svg"]
    + [f"share/man/man1/{p}.1.gz" for p in PROGRAMS]
    + ["share/doc/tintlimb/copyright", "share/doc/tintlimb/changelog.gz"]
    + [f"lib/python3/dist-packages/tintlimb/{f}" for f in os.listdir(PYTHON_PACKAGE) if f.endswith(".py")]
)


def main(build_dir):
    failures = []
    with tempfile.TemporaryDirectory(prefix="tintlimb-install-") as prefix:
        subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        installed = sorted(os.path.relpath(os.path.join(d, f), prefix)
                           for d, _, files in os.walk(prefix) for f in files)
        if installed != sorted(EXPECTED):
            failures.append(f"installed files {installed}, wanted {sorted(EXPECTED)}")
        for program in PROGRAMS:
            if not os.access(os.path.join(prefix, "bin", program), os.X_OK):
                failures.append(f"bin/{program} is not executable")

        for program in WINDOWED:
            entry = os.path.join(prefix, "share/applications", program + ".desktop")
            result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
            if result.returncode != 0 or result.stdout or result.stderr:
                failures.append(f"{program}.desktop: {result.stdout}{result.stderr}")
            # The main group only: an action's Exec comes later in the file.
            main_group = open(entry).read().split("\n[Desktop Action")[0]
            fields = dict(line.split("=", 1) for line in main_group.splitlines() if "=" in line)
            if fields.get("Exec", "").split()[0] != program:
                failures.append(f"{program}.desktop starts {fields.get('Exec')!r}")
            # From the menu the server opens its window at once: it shares
            # instead of waiting, windowless, for one client.
            if program == "tintlimb-server" and fields.get("Exec") != "tintlimb-server --share":
                failures.append(f"{program}.desktop starts {fields.get('Exec')!r}, not 'tintlimb-server --share'")
            wants_terminal = program in ("tintlimb-server", "tintlimb-client")
            if fields.get("Terminal", "").strip() != ("true" if wants_terminal else "false"):
                failures.append(f"{program}.desktop: Terminal={fields.get('Terminal')!r}")
            icon = fields.get("Icon", "").strip()
            if not os.path.exists(os.path.join(prefix, "share/icons/hicolor/scalable/apps", icon + ".svg")):
                failures.append(f"{program}.desktop names icon {icon!r}, which is not installed")

        env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
        for program in PROGRAMS:
            page = os.path.join(prefix, "share/man/man1", program + ".1.gz")
            result = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True, env=env)
            if result.returncode != 0 or result.stderr:
                failures.append(f"man {program}: status {result.returncode}: {result.stderr}")
            if program.upper() not in result.stdout or "--version" not in result.stdout:
                failures.append(f"man {program} shows {result.stdout[:200]!r}")
            with gzip.open(page, "rb") as raw:
                if b"@" in raw.read():
                    failures.append(f"man {program}: a placeholder was left unreplaced")

    for failure in failures:
        print("FAIL", failure)
    print("install tree:", "FAILED" if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
