#!/usr/bin/env python3
"""Figures for planning (prints them; passes or fails nothing).

The time from the tool's start to its first "[1/N]" line, for N distinct
existing empty inputs given on the command line, with a stand-in FFmpeg (the
tool is stopped once the line is out; no conversion is waited for). Medians
of several runs.

  bench/planning_bench.py BUILD_DIR [COUNT...]
      the Linux build (default counts: 1000 3000 10000);
  bench/planning_bench.py --wine BUILD_WIN_DIR [COUNT...]
      sorbelitune.exe under Wine (WINEPREFIX as scripts/test-windows.sh makes
      it) with long Chinese names, as when files are dropped on the icon
      (default count: 200); Wine's own start-up is shown beside it, measured
      as the time to the line of `-version`.
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 5
LONG_CHINESE = "我们去年夏天在海边旅行时拍下的日落和孩子们玩耍的视频片段"


def time_to_line(argv, marker, env=None, cwd=None):
    """(wall seconds from the start of argv until stdout holds marker, the CPU
    seconds of argv's own process until then); the run is then stopped."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=env, cwd=cwd, start_new_session=True)
    seen = b""
    elapsed = None
    try:
        while True:
            chunk = os.read(proc.stdout.fileno(), 65536)
            if not chunk:
                break
            seen += chunk
            if marker in seen:
                elapsed = time.perf_counter() - start
                break
    finally:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.stdout.close()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = status
    if elapsed is None:
        sys.exit("no %r in the output of %s:\n%s" % (marker, argv[0], seen.decode(errors="replace")[-2000:]))
    return elapsed, usage.ru_utime + usage.ru_stime


def report(label, runs):
    wall = [w for w, _ in runs]
    cpu = [c for _, c in runs]
    print("%s: first job line after %.3f s (median of %d; min %.3f, max %.3f); CPU of the tool %.3f s"
          % (label, statistics.median(wall), len(runs), min(wall), max(wall), statistics.median(cpu)))


def make_inputs(folder, count, stem):
    names = []
    for i in range(count):
        name = os.path.join(folder, "%s-%05d.mp4" % (stem, i + 1))
        open(name, "wb").close()
        names.append(name)
    return names


def linux(build, counts):
    tool = os.path.join(build, "sorbelitune")
    fake = os.path.join(build, "tests", "fake_ffmpeg")
    env = dict(os.environ, FAKE_FFMPEG_SLEEP_MS="60000")
    for count in counts:
        with tempfile.TemporaryDirectory(prefix="planning-bench-") as folder:
            inputs = make_inputs(folder, count, "clip")
            argv = [tool, "-no-pause", "-ffmpeg", fake] + inputs
            marker = ("[1/%d]" % count).encode()
            report("linux  %6d inputs" % count, [time_to_line(argv, marker, env=env) for _ in range(RUNS)])


def wine(build, counts):
    tool = os.path.join(build, "sorbelitune.exe")
    fake = os.path.join(build, "tests", "windows", "fake_ffmpeg.exe")
    env = dict(os.environ, WINEDEBUG="-all", FAKE_FFMPEG_SLEEP_MS="60000")
    env.setdefault("WINEPREFIX", os.path.join(build, "wine-prefix"))
    subprocess.run(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    startup = [time_to_line(["wine", tool, "-version"], b"sorbelitune 1.0.0", env=env)[0] for _ in range(RUNS)]
    print("wine   start-up alone (-version): %.3f s (median of %d)" % (statistics.median(startup), RUNS))
    for count in counts:
        with tempfile.TemporaryDirectory(prefix="planning-bench-") as folder:
            sub = os.path.join(folder, "家庭视频", "二零二五年")
            os.makedirs(sub)
            inputs = make_inputs(sub, count, LONG_CHINESE)
            # Wine maps the Linux root to drive Z:.
            args = ["Z:" + name.replace("/", "\\") for name in inputs]
            argv = ["wine", tool, "-no-pause", "-ffmpeg", "Z:" + fake.replace("/", "\\")] + args
            marker = ("[1/%d]" % count).encode()
            report("wine   %6d long Chinese names (%d characters each)" % (count, len(args[0])),
                   [time_to_line(argv, marker, env=env) for _ in range(RUNS)])


def main():
    args = sys.argv[1:]
    if args and args[0] == "--wine":
        wine(args[1], [int(n) for n in args[2:]] or [200])
    elif args:
        linux(args[0], [int(n) for n in args[1:]] or [1000, 3000, 10000])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
