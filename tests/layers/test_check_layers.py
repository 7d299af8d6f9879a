#!/usr/bin/env python3
"""The layer check's own test: a small tree of the real layers (src/ here)
passes it; each of the ways to reach a layer it may not use that a look at the
include lines misses (tricks/) is then caught from what the compiler read, one
by one; and a build it cannot read file by file fails it.

    tests/layers/test_check_layers.py     exits non-zero on a failure
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

here = pathlib.Path(__file__).resolve().parent
root = here.parent.parent
check = root / "scripts" / "check-layers.py"

WRITES = "only app and screen may write to standard output or error"
# Each trick's file and what the check must say of it from the build.
EXPECTED = {
    "base/angle.cpp": "base/angle.cpp: base may not use batch (reads batch/job.h)",
    "system/dotdot.cpp": "system/dotdot.cpp: system may not use app (reads app/app.h)",
    "base/macro.cpp": "base/macro.cpp: base may not use batch (reads batch/job.h)",
    "base/declared.cpp": "base/declared.cpp: base may not use app (needs run(int, char**))",
    # A header that only a higher layer would include, its include a macro.
    "convert/picked.h": "convert/picked.h: convert may not use batch (reads batch/job.h)",
    # Declared in base/, defined and instantiated in batch/: a weak symbol.
    "base/widths.cpp": "base/widths.cpp: base may not use batch (needs int widthOf<int>(int const&))",
    "batch/chatty.cpp": "batch/chatty.cpp: batch may not use screen (needs sayLine(char const*))",
    "supply/complain.cpp": f"supply/complain.cpp: {WRITES} (supply needs stderr)",
    "batch/shout.cpp": f"batch/shout.cpp: {WRITES} (batch needs std::cerr)",
    "ffmpeg/tell.cpp": f"ffmpeg/tell.cpp: {WRITES} (ffmpeg needs printf)",
}

# Builds of the clean tree that the check cannot read file by file: how each
# is configured, the target built (None: everything), and what the check says.
UNREADABLE = {
    "a unity build": (["-DSORBELITUNE_UNITY_BUILD=ON"], None, "inside another file"),
    "no header compiled on its own": (["-DSORBELITUNE_HEADERS_ALONE=OFF"], None, "compiles no header on its own"),
    "the library alone built": ([], "fixture", "build everything first"),
}


def run_check(work, build):
    return subprocess.run([sys.executable, str(check), str(build), str(work / "src")], capture_output=True,
                          text=True)


def build(work, folder, options=(), target=None):
    subprocess.run(["cmake", "-S", str(work), "-B", str(folder), "-G", "Ninja",
                    f"-DSORBELITUNE_CMAKE={root / 'cmake'}", *options], check=True, capture_output=True)
    subprocess.run(["cmake", "--build", str(folder), *(["--target", target] if target else [])], check=True,
                   capture_output=True)
    return folder


def unreadable_builds(work):
    failures = []
    for case, (options, target, words) in UNREADABLE.items():
        said = run_check(work, build(work, work / case.replace(" ", "-"), options, target))
        if said.returncode != 1 or not any(words in line for line in said.stderr.splitlines()):
            failures.append(f"{case}: exit {said.returncode}, no line with \"{words}\":\n{said.stderr}")
    return failures


def tricked_build(work, clean_files):
    failures = []
    shutil.copytree(here / "tricks", work / "src", dirs_exist_ok=True)
    tricked = run_check(work, build(work, work / "build"))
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
    return failures


def main():
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        work = pathlib.Path(scratch)
        shutil.copy(here / "CMakeLists.txt", work)
        shutil.copytree(here / "src", work / "src")
        clean_files = [str(p.relative_to(work / "src")) for p in (work / "src").rglob("*") if p.is_file()]
        failures += unreadable_builds(work)
        clean = run_check(work, build(work, work / "build"))
        if clean.returncode != 0:
            failures.append(f"the clean tree fails the check:\n{clean.stderr}")
        failures += tricked_build(work, clean_files)
    for failure in failures:
        print(failure, file=sys.stderr)
    if not failures:
        print(f"layer check: the clean tree passes, {len(EXPECTED)} tricks caught, "
              f"{len(UNREADABLE)} unreadable builds refused")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
