#!/usr/bin/env python3
"""The layer check's own test: a small tree of the real layers (src/ here)
passes it; each of the ways to reach a layer it may not use that a look at the
include lines misses (tricks/) is then caught from what the compiler read, one
by one.

    tests/layers/test_check_layers.py     exits non-zero on a failure
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

here = pathlib.Path(__file__).resolve().parent
check = here.parent.parent / "scripts" / "check-layers.py"

# Each trick's file and what the check must say of it from the build.
EXPECTED = {
    "base/angle.cpp": "base/angle.cpp: base may not use batch (reads batch/job.h)",
    "system/dotdot.cpp": "system/dotdot.cpp: system may not use app (reads app/app.h)",
    "base/macro.cpp": "base/macro.cpp: base may not use batch (reads batch/job.h)",
    "base/declared.cpp": "base/declared.cpp: base may not use app (needs run(int, char**))",
    "batch/chatty.cpp": "batch/chatty.cpp: batch may not use screen (needs sayLine(char const*))",
}


def run_check(work):
    return subprocess.run([sys.executable, str(check), str(work / "build"), str(work / "src")],
                          capture_output=True, text=True)


def build(work):
    subprocess.run(["cmake", "-S", str(work), "-B", str(work / "build"), "-G", "Ninja"], check=True,
                   capture_output=True)
    subprocess.run(["cmake", "--build", str(work / "build")], check=True, capture_output=True)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        work = pathlib.Path(scratch)
        shutil.copy(here / "CMakeLists.txt", work)
        shutil.copytree(here / "src", work / "src")
        clean_files = [str(p.relative_to(work / "src")) for p in (work / "src").rglob("*") if p.is_file()]
        build(work)
        clean = run_check(work)
        if clean.returncode != 0:
            failures.append(f"the clean tree fails the check:\n{clean.stderr}")

        shutil.copytree(here / "tricks", work / "src", dirs_exist_ok=True)
        build(work)
        tricked = run_check(work)
        lines = tricked.stderr.splitlines()
        if tricked.returncode != 1:
            failures.append(f"the tricked tree: exit {tricked.returncode}, not 1")
        for trick, message in EXPECTED.items():
            if message not in lines:
                failures.append(f"{trick} not caught: no line \"{message}\"")
        for line in lines:
            if any(line.startswith(f"{clean}:") for clean in clean_files):
                failures.append(f"a clean file blamed: {line}")
        if failures:
            failures.append("the check said:\n" + tricked.stderr)
    for failure in failures:
        print(failure, file=sys.stderr)
    if not failures:
        print(f"layer check: the clean tree passes, {len(EXPECTED)} tricks caught")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
