"""The programs' command lines: --help and --version answer on standard output
and exit 0, anything unknown gives the usage on standard error and status 2,
and tintlimb-client HOST connects without asking for the address."""

import os
import subprocess

from harness import Xvfb, asset_dir, binary, check, close_pair, linked_pair, run_cases

PROGRAMS = {
    "tintlimb-server": "server/tintlimb-server",
    "tintlimb-client": "client/tintlimb-client",
    "tintlimb": "solo/tintlimb",
    "pathplanner": "planner/pathplanner",
    "tintlimb-replay": "replay/tintlimb-replay",
    "tintlimb-ctl": "ctl/tintlimb-ctl",
}


def run(path, *args):
    # No display at all: the answers come before any window would open.
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    return subprocess.run([os.path.abspath(binary(path)), *args], capture_output=True, text=True,
                          env=env, stdin=subprocess.DEVNULL, timeout=10)


def test_help_and_version_answer_and_exit_0():
    for name, path in PROGRAMS.items():
        for flag in ("--help", "-h"):
            result = run(path, flag)
            check(result.returncode == 0, f"{name} {flag}: status {result.returncode}")
            check(result.stdout.startswith(f"Usage: {name} "), f"{name} {flag}: {result.stdout!r}")
            check("--version" in result.stdout and result.stderr == "", f"{name} {flag}: {result.stderr!r}")
        result = run(path, "--version")
        check((result.returncode, result.stdout, result.stderr) == (0, f"{name} 3.0.0\n", ""),
              f"{name} --version: {result!r}")


def test_unknown_options_give_the_usage_on_standard_error_and_status_2():
    for name, path in PROGRAMS.items():
        surplus = ["one", "two"] if name in ("tintlimb-client", "tintlimb-replay") else ["extra"]
        # tintlimb-ctl takes any number of words: they are the command it sends.
        cases = [["--bogus"], ["-q"]] + ([] if name == "tintlimb-ctl" else [surplus])
        for args in cases:
            result = run(path, *args)
            check(result.returncode == 2, f"{name} {args}: status {result.returncode}")
            check(result.stdout == "", f"{name} {args}: stdout {result.stdout!r}")
            first, _, rest = result.stderr.partition("\n")
            check(first.startswith(f"{name}: "), f"{name} {args}: {first!r}")
            check(rest == run(path, "--help").stdout, f"{name} {args}: usage {rest!r}")


def test_replay_needs_a_readable_recording_and_a_sound_speed():
    replay = PROGRAMS["tintlimb-replay"]
    for args, reason in (([], "no recording named"), (["--speed", "0", "f"], "--speed needs a number above 0, not '0'"),
                         (["--speed=fast", "f"], "--speed needs a number above 0, not 'fast'")):
        result = run(replay, *args)
        check(result.returncode == 2, f"{args}: status {result.returncode}")
        check(result.stderr.startswith(f"tintlimb-replay: {reason}\nUsage: "), f"{args}: {result.stderr!r}")
    result = run(replay, "/nonexistent/session.txt")
    check(result.returncode == 1, f"missing file: status {result.returncode}")
    check(result.stderr == "tintlimb-replay: cannot read /nonexistent/session.txt: No such file or directory\n",
          f"missing file: {result.stderr!r}")


def test_client_host_argument_connects_without_the_prompt():
    with Xvfb() as x, linked_pair(x, asset_dir()) as pair:
        pair.client.wait_for(r"rotate 0\.000000 along 0 axis\n")
        check(pair.client.output().startswith("rotate 0.000000 along 0 axis\n"),
              f"the prompt was shown: {pair.client.output()!r}")
        close_pair(x, pair)


if __name__ == "__main__":
    run_cases([
        test_help_and_version_answer_and_exit_0,
        test_unknown_options_give_the_usage_on_standard_error_and_status_2,
        test_replay_needs_a_readable_recording_and_a_sound_speed,
        test_client_host_argument_connects_without_the_prompt,
    ])
