#!/usr/bin/env python3
"""Figures for -copy (prints them; passes or fails nothing).

a) one clip of 10 minutes with a picture and an AAC sound track, on a memory
   file system (no seek penalty): the tool with -copy against the bare
   `ffmpeg -vn -c:a copy` command, and against the tool without -copy; ratio
   of medians of alternating runs, the tool's look at the input included;
b) a batch of 100 short AAC clips with -copy: the tool at its default job
   count against the same copy commands J at a time from a plain script (the
   machine's limit); what the looks alone cost, run the same way.

Usage: bench/copy_bench.py BUILD_DIR [RUNS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from bench_support import make_clip, tool_command

LONG_SECONDS = 600
SHORT_CLIPS = 100
SHORT_SECONDS = 2


def copy_command(ffmpeg, clip, out):
    """FFmpeg with what the tool gives it for a copied track (stream 0:1)."""
    return [ffmpeg, "-hide_banner", "-nostdin", "-y", "-i", clip, "-map", "0:1", "-vn", "-c:a", "copy",
            "-f", "mp4", out]


def look_command(ffmpeg, clip):
    return [ffmpeg, "-hide_banner", "-nostdin", "-i", clip]


def timed(argv, expect=0):
    start = time.perf_counter()
    code = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode
    if code != expect:
        sys.exit(f"{argv[0]} exited with {code}")
    return time.perf_counter() - start


def at_a_time(commands, j, expect=0):
    """A plain script: keep j commands running until all are done."""
    start = time.perf_counter()
    waiting, running = list(commands), []
    while waiting or running:
        while waiting and len(running) < j:
            running.append(subprocess.Popen(waiting.pop(0), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL))
        pid, status = os.wait()
        running = [p for p in running if p.pid != pid]
        if os.waitstatus_to_exitcode(status) != expect:
            sys.exit("ffmpeg failed")
    return time.perf_counter() - start


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    tool = os.path.join(build, "sorbelitune")
    ffmpeg = shutil.which("ffmpeg")
    j = min(len(os.sched_getaffinity(0)), SHORT_CLIPS)
    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(dir=base) as scratch:
        clip = os.path.join(scratch, "long.mp4")
        make_clip(clip, LONG_SECONDS)
        out = os.path.join(scratch, "long.m4a")
        size = os.path.getsize(clip) / 1e6
        bare, copied = [], []
        timed(copy_command(ffmpeg, clip, out))  # warm up
        for _ in range(runs):
            bare.append(timed(copy_command(ffmpeg, clip, out)))
            copied.append(timed([tool, "-no-pause", "-ffmpeg", ffmpeg, "-copy", "-o", out, clip]))
        looks = [timed(look_command(ffmpeg, clip), expect=1) for _ in range(runs)]
        encoded = []
        for _ in range(max(2, runs // 3)):
            encoded.append(timed([tool, "-no-pause", "-ffmpeg", ffmpeg, "-o", out, clip]))
        mb, mc, me = statistics.median(bare), statistics.median(copied), statistics.median(encoded)
        print(f"a) a {LONG_SECONDS // 60}-minute clip ({size:.1f} MB, picture and AAC), medians of {runs} "
              f"alternating runs:")
        print(f"   bare ffmpeg -c:a copy            {mb:.3f} s")
        print(f"   the tool with -copy              {mc:.3f} s   ratio {mc / mb:.3f} (target at most 1.10)")
        print(f"   of which the look alone          {statistics.median(looks):.3f} s")
        print(f"   the tool without -copy           {me:.3f} s   {me / mc:.1f} times the -copy time "
              f"(target at least 20; median of {len(encoded)})")

        clips = []
        for i in range(1, SHORT_CLIPS + 1):
            short = os.path.join(scratch, f"short{i:03}.mp4")
            if i == 1:
                make_clip(short, SHORT_SECONDS)
            else:
                shutil.copyfile(clips[0], short)
            clips.append(short)
        commands = [copy_command(ffmpeg, c, os.path.splitext(c)[0] + ".m4a") for c in clips]
        looks_only = [look_command(ffmpeg, c) for c in clips]
        batch_runs = max(3, runs // 2)
        limit, through, look_walls = [], [], []
        at_a_time(commands, j)  # warm up
        for _ in range(batch_runs):
            limit.append(at_a_time(commands, j))
            through.append(timed([tool, "-no-pause", "-ffmpeg", ffmpeg, "-copy"] + clips))
            look_walls.append(at_a_time(looks_only, j, expect=1))
        ml, mt, mlook = statistics.median(limit), statistics.median(through), statistics.median(look_walls)
        print(f"b) {SHORT_CLIPS} clips of {SHORT_SECONDS} s with -copy, {j} at a time, medians of {batch_runs} "
              f"alternating runs:")
        print(f"   the copy commands from a script  {ml:.3f} s")
        print(f"   the tool with -copy              {mt:.3f} s   ratio {mt / ml:.3f} (target at most 1.15)")
        print(f"   the {SHORT_CLIPS} looks alone, same way     {mlook:.3f} s   {mlook / SHORT_CLIPS * 1000 * j:.1f} ms "
              f"of one worker per file")
        with open("/proc/loadavg") as load:
            print(f"load average: {load.read().split()[0]}")


if __name__ == "__main__":
    main()
