#!/usr/bin/env python3
"""driftmark.com, the console companion of the Windows game, at the command prompt (Wine's cmd)
as a player types there: each command once the prompt is back. "driftmark" is the .com (cmd tries
.com before .exe); cmd waits for it, so all it writes shows before the next prompt, and
%errorlevel% is its exit status: 0, 2 for a bad option, 3 for a replay that differs from its
recording. The GUI driftmark.exe, typed the same way, shows its output after the next prompt and
leaves %errorlevel% at 0 (--gui shows it: the test then fails).

    tests/test_windows_console.py WINE BUILD_DIR [--gui]"""
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

wine, build = sys.argv[1], os.path.realpath(sys.argv[2])
game = "driftmark.exe" if "--gui" in sys.argv[3:] else "driftmark"
failures = []


def winpath(path):
    return "Z:" + path.replace("/", "\\")


def subsystem(program):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", program], capture_output=True,
                          text=True, check=True).stdout
    return re.search(r"^Subsystem\s+\S+\s+\((.*)\)", dump, re.M).group(1)


def session(commands):
    """What the prompt shows after each command, up to the next prompt."""
    prompt = winpath(build) + ">"
    cmd = subprocess.Popen([wine, "cmd"], cwd=build, stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    shown = ""

    def until_prompt(after):
        nonlocal shown
        deadline = time.monotonic() + 60
        while shown.find(prompt, after) < 0:
            left = deadline - time.monotonic()
            ready = select.select([cmd.stdout], [], [], max(left, 0))[0]
            data = os.read(cmd.stdout.fileno(), 65536) if ready else b""
            if not data:
                cmd.kill()
                sys.exit("FAIL: no prompt within 60 s; the prompt showed:\n" + shown)
            shown += data.decode("utf-8", "replace").replace("\r", "")
        return shown.find(prompt, after) + len(prompt)

    at = until_prompt(0)
    for command in commands:
        cmd.stdin.write(command.encode() + b"\r\n")
        cmd.stdin.flush()
        at = until_prompt(at)
    rest = cmd.communicate(b"exit\r\n", timeout=60)[0]
    shown += rest.decode("utf-8", "replace").replace("\r", "")
    # Wine's own lines about a missing sound device are not the game's.
    shown = "".join(l for l in shown.splitlines(True) if not l.startswith(("ALSA", "wine")))
    return shown, [part.strip("\n") for part in shown.split(prompt)[1:]]


def expect(what, ok):
    if not ok:
        failures.append(what)


expect("driftmark.com is a console program", subsystem(f"{build}/driftmark.com") == "Windows CUI")
expect("driftmark.exe is a GUI program", subsystem(f"{build}/driftmark.exe") == "Windows GUI")

version = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$",
                    open(f"{build}/CMakeCache.txt").read(), re.M).group(1)
work = tempfile.mkdtemp(prefix="console-test.", dir=build)
try:
    # A recording, and the same with another seed: its replay differs at the first check.
    recorded = os.path.join(work, "run.txt")
    subprocess.run([wine, f"{build}/driftmark.com", "--headless", "--seed", "7", "--frames", "120",
                    "--record", winpath(recorded)], check=True, capture_output=True)
    differs = os.path.join(work, "differs.txt")
    with open(recorded) as f, open(differs, "w") as out:
        text = f.read()
        expect("the recording starts with seed 7", text.startswith("seed 7\n"))
        out.write(text.replace("seed 7\n", "seed 8\n", 1))

    status = "echo status %errorlevel%"
    shown, parts = session([
        f"{game} --version", status,
        f"{game} --frames 0", status,
        f"{game} --headless --replay {winpath(differs)}", status,
        f"{game} --headless --frames 3 --trace -", status,
        f"{game} --help", status])
    expected = [
        ("the version", lambda p: p == f"driftmark {version}"), ("status 0", None),
        ("the refusal of --frames 0",
         lambda p: p.startswith("driftmark: --frames: a whole number from 1 to")), ("status 2", None),
        ("the replay's difference",
         lambda p: p == "driftmark: replay differs from the recording at frame 60"),
        ("status 3", None),
        ("three trace lines", lambda p: [l[:11] for l in p.split("\n")] ==
         ['{"frame":1,', '{"frame":2,', '{"frame":3,']), ("status 0", None),
        ("the help, in lines of at most 79 characters",
         lambda p: p.startswith("Driftmark: ") and max(map(len, p.split("\n"))) <= 79),
        ("status 0", None)]
    for i, (what, check) in enumerate(expected):
        part = parts[i] if i < len(parts) else None
        expect(f"command {i + 1} shows {what}",
               part is not None and (check(part) if check else part == what))
    expect("nothing after the last prompt", len(parts) == len(expected) + 1 and parts[-1] == "")
finally:
    shutil.rmtree(work)

if failures:
    print("the prompt showed:\n" + "\n".join(l[:100] for l in shown.split("\n")), file=sys.stderr)
    sys.exit("FAIL: " + "; ".join(failures))
print(f"ok: {game} at the prompt: each command's output before the next prompt, "
      "%errorlevel% 0, 2, 3, 0, 0")
