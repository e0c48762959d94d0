"""Keeps the product's files and functions a size one reads in a sitting.

    no product file over 400 lines (tests/, bench/ and vendored files aside);
    no function over 60 lines in the folders that wire threads and peers
    (server/, net/, hub/, control/, web/), the page's script included;
    server/main.cpp under 150 lines, its main() at most 50.

Functions are found by Universal Ctags; a function's length runs from the
line of its name to the line of its closing brace. Usage:

    check_sizes.py [--report N] FILE...

prints each file or function over its size and exits 1 if there is one;
with --report N it also prints the N longest files and, for each of them,
its longest function (for before/after comparisons)."""

import json
import shutil
import subprocess
import sys

# Debian's universal-ctags installs ctags-universal, and ctags as an
# alternative that another ctags may hold.
CTAGS = shutil.which("ctags-universal") or shutil.which("ctags")

FILE_LIMIT = 400
FUNCTION_LIMIT = 60
FUNCTION_FOLDERS = {"server", "net", "hub", "control", "web"}
MAIN_FILE, MAIN_FILE_LIMIT, MAIN_LIMIT = "server/main.cpp", 150, 50
SKIPPED_FOLDERS = {"tests", "bench", "examples", "docs", "build"}
SOURCE_ENDINGS = (".cpp", ".h", ".js", ".py")
VENDORED = (".min.js",)


def is_product(path):
    folder = path.split("/", 1)[0]
    if folder in SKIPPED_FOLDERS or folder.startswith("build") or "/" not in path:
        return False
    return path.endswith(SOURCE_ENDINGS) and not path.endswith(VENDORED)


def closing_line(lines, start):
    """The line (1-based) where the braces opened at or after `start` close,
    skipping strings, characters and comments."""
    depth, opened, in_block = 0, False, False
    for number in range(start, len(lines) + 1):
        text, i = lines[number - 1], 0
        while i < len(text):
            two = text[i : i + 2]
            if in_block:
                if two == "*/":
                    in_block, i = False, i + 2
                    continue
                i += 1
                continue
            if two == "//":
                break
            if two == "/*":
                in_block, i = True, i + 2
                continue
            c = text[i]
            if c in "\"'`":
                end = i + 1
                while end < len(text) and text[end] != c:
                    end += 2 if text[end] == "\\" else 1
                i = end + 1
                continue
            if c == "{":
                depth, opened = depth + 1, True
            elif c == "}":
                depth -= 1
                if opened and depth == 0:
                    return number
            elif c == ";" and not opened:
                return None  # a declaration, not a definition
            i += 1
    return None


def functions(path, lines):
    """(name, first line, length) of each function defined in a C++ or
    JavaScript file; lambdas and anonymous functions count in the function
    that holds them."""
    kinds = "--kinds-C++=f" if not path.endswith(".js") else "--kinds-JavaScript=fm"
    language = "--language-force=JavaScript" if path.endswith(".js") else "--language-force=C++"
    out = subprocess.run(
        [CTAGS, "--output-format=json", "--fields=+n", kinds, language, "-o", "-", path],
        capture_output=True, text=True, check=True,
    ).stdout
    found = []
    for row in out.splitlines():
        tag = json.loads(row)
        name = tag.get("name", "")
        if name.startswith(("__anon", "AnonymousFunction")):
            continue
        start = tag["line"]
        end = closing_line(lines, start)
        if end is not None:
            scope = tag.get("scope", "")
            if scope and not scope.startswith("__anon"):
                name = f"{scope.split('::')[-1]}::{name}"
            found.append((name, start, end - start + 1))
    return found


def main(args):
    if CTAGS is None:
        print("check_sizes.py: needs Universal Ctags (Debian package universal-ctags) to find functions")
        return 1
    report = 0
    if args[:1] == ["--report"]:
        report, args = int(args[1]), args[2:]
    paths = [path for path in args if is_product(path)]
    sizes, wrong = {}, []
    longest = {}
    for path in paths:
        with open(path, encoding="utf-8") as source:
            lines = source.read().split("\n")
        count = len(lines) - (1 if lines and lines[-1] == "" else 0)
        sizes[path] = count
        if count > FILE_LIMIT:
            wrong.append(f"{path}: {count} lines (at most {FILE_LIMIT})")
        if path == MAIN_FILE and count >= MAIN_FILE_LIMIT:
            wrong.append(f"{path}: {count} lines (under {MAIN_FILE_LIMIT})")
        if path.endswith(".py"):
            continue
        measured = functions(path, lines)
        if measured:
            longest[path] = max(measured, key=lambda f: f[2])
        for name, start, length in measured:
            limit = None
            if path == MAIN_FILE and name == "main":
                limit = MAIN_LIMIT
            elif path.split("/", 1)[0] in FUNCTION_FOLDERS:
                limit = FUNCTION_LIMIT
            if limit is not None and length > limit:
                wrong.append(f"{path}:{start}: {name} is {length} lines (at most {limit})")
    for line in wrong:
        print(line)
    if report:
        print(f"The {report} longest product files, with their longest function:")
        for path in sorted(sizes, key=sizes.get, reverse=True)[:report]:
            name, start, length = longest.get(path, ("-", 0, 0))
            print(f"  {sizes[path]:5} {path}  longest: {name} ({length} lines, line {start})")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
