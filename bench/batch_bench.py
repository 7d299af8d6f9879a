#!/usr/bin/env python3
"""Figures for a batch run side by side (prints them; passes or fails nothing).

a) 8 clips of 30 s on a memory file system (no seek penalty): the tool at its
   default job count against (i) the same FFmpeg commands one after another
   and (ii) the same commands J at a time from a plain script, the machine's
   limit; medians over alternating runs;
b) the tool's peak resident memory with -j 8 and a stand-in FFmpeg that
   writes 1,000,000 progress lines per job, on a pseudo-terminal.

Usage: bench/batch_bench.py BUILD_DIR [RUNS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from bench_support import make_clip, run_measured, tool_command

CLIPS = 8
SECONDS = 30


def command(clip):
    return tool_command("ffmpeg", clip, os.path.splitext(clip)[0] + ".m4a")


def quiet(argv):
    return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def one_after_another(clips):
    start = time.perf_counter()
    for clip in clips:
        if quiet(command(clip)).wait() != 0:
            sys.exit("ffmpeg failed")
    return time.perf_counter() - start


def at_a_time(clips, j):
    """A plain script: keep j commands running until all are done."""
    start = time.perf_counter()
    waiting, running = list(clips), []
    while waiting or running:
        while waiting and len(running) < j:
            running.append(quiet(command(waiting.pop(0))))
        pid, status = os.wait()
        running = [p for p in running if p.pid != pid]
        if status != 0:
            sys.exit("ffmpeg failed")
    return time.perf_counter() - start


def through_tool(tool, clips):
    start = time.perf_counter()
    if quiet([tool, "-no-pause", "-ffmpeg", shutil.which("ffmpeg")] + clips).wait() != 0:
        sys.exit("the tool failed")
    return time.perf_counter() - start


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    tool = os.path.join(build, "sorbelitune")
    fake = os.path.join(build, "tests", "fake_ffmpeg")
    j = min(len(os.sched_getaffinity(0)), CLIPS)
    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(dir=base) as scratch:
        clips = [os.path.join(scratch, f"clip{i}.mov") for i in range(1, CLIPS + 1)]
        for clip in clips:
            make_clip(clip, SECONDS)
        one_after_another(clips)  # warm up
        serial, limit, tool_walls = [], [], []
        for _ in range(runs):
            serial.append(one_after_another(clips))
            limit.append(at_a_time(clips, j))
            tool_walls.append(through_tool(tool, clips))
        s, l, t = (statistics.median(x) for x in (serial, limit, tool_walls))
        print(f"a) {CLIPS} clips of {SECONDS} s on {base or 'a temporary folder'}, {j} at a time by default, "
              f"medians of {runs} alternating runs: one after another {s:.2f} s, "
              f"{j} at a time from a script {l:.2f} s, through the tool {t:.2f} s; "
              f"tool/limit {t / l:.3f} (target <= 1.05), tool/one-after-another {t / s:.3f}")

        lines = 1_000_000
        videos = []
        for i in range(1, 9):
            video = os.path.join(scratch, f"many{i}.mov")
            open(video, "w").write("x")
            videos.append(video)
        env = dict(os.environ, FAKE_FFMPEG_PROGRESS_LINES=str(lines))
        peak = run_measured([tool, "-no-pause", "-j", "8", "-ffmpeg", fake] + videos, env, on_pty=True)[3]
        print(f"b) -j 8, {lines:,} progress lines per job on a pseudo-terminal: "
              f"peak RSS {peak / 1024:.1f} MiB (target < 8 MiB)")


if __name__ == "__main__":
    main()
