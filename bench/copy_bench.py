#!/usr/bin/env python3
"""Figures for -copy and -track (prints them; passes or fails nothing).

a) one clip of 10 minutes with a picture and an AAC sound track, on a memory
   file system (no seek penalty): the tool with -copy against the bare
   `ffmpeg -vn -c:a copy` command, and against the tool without -copy; ratio
   of medians of alternating runs;
b) a batch of 100 short AAC clips with -copy: the tool at its default job
   count against the same copy commands J at a time from a plain script (the
   machine's limit), alternating;
c) the FFmpeg starts per file, counted by a wrapper around FFmpeg that logs
   each start, for -copy, -track 2 and -track jpn,chi on MP4, MPEG-TS,
   Matroska with two languages (chi flagged default, then jpn), WebM/Opus
   and a damaged file;
d) what a wrong first pick costs: -track jpn,chi (first pick chi, ended,
   then jpn) against -track 2 (jpn at once) on the two-language clip, and
   what a separate look (`ffmpeg -i clip`) costs, alternating.

Usage: bench/copy_bench.py BUILD_DIR [RUNS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from bench_support import make_clip

LONG_SECONDS = 600
SHORT_CLIPS = 100
SHORT_SECONDS = 2


def copy_command(ffmpeg, clip, out):
    """FFmpeg with what the tool gives it for a copied first sound track."""
    return [ffmpeg, "-hide_banner", "-nostdin", "-y", "-i", clip, "-map", "0:a:0", "-vn", "-c:a", "copy",
            "-f", "mp4", out]


def look_command(ffmpeg, clip):
    return [ffmpeg, "-hide_banner", "-nostdin", "-i", clip]


def timed(argv, expect=0):
    start = time.perf_counter()
    code = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode
    if code != expect:
        sys.exit(f"{argv[0]} exited with {code}: {' '.join(argv)}")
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


def make(path, args):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"] + args + [path], check=True)


PICTURE = ["-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3"]
TONE = ["-f", "lavfi", "-i", "sine=frequency=440:duration=3"]
OTHER_TONE = ["-f", "lavfi", "-i", "sine=frequency=880:duration=3"]


def make_start_clips(folder):
    """The files the starts are counted on, by name."""
    clips = {
        "MP4 (AAC)": ("phone.mp4", PICTURE + TONE + ["-c:v", "mpeg4", "-c:a", "aac"]),
        "MPEG-TS (AAC)": ("tv.ts", PICTURE + TONE + ["-c:v", "mpeg2video", "-c:a", "aac"]),
        "Matroska, chi + jpn": ("film.mkv", PICTURE + TONE + OTHER_TONE + [
            "-map", "0", "-map", "1", "-map", "2", "-c:v", "mpeg4", "-c:a", "aac",
            "-metadata:s:a:0", "language=chi", "-metadata:s:a:1", "language=jpn",
            "-disposition:a:0", "default", "-disposition:a:1", "0"]),
        "WebM (Opus)": ("talk.webm", PICTURE + TONE + ["-c:v", "libvpx", "-c:a", "libopus"]),
    }
    made = {}
    for label, (name, args) in clips.items():
        path = os.path.join(folder, name)
        make(path, args)
        made[label] = path
    damaged = os.path.join(folder, "damaged.mkv")
    with open(made["Matroska, chi + jpn"], "rb") as source, open(damaged, "wb") as out:
        out.write(b"\0" * 4096 + source.read()[4096:])
    made["damaged"] = damaged
    return made


def count_starts(tool, ffmpeg, folder):
    """Starts per file through a wrapper that logs each start."""
    log = os.path.join(folder, "starts.log")
    wrapper = os.path.join(folder, "logging-ffmpeg")
    with open(wrapper, "w") as script:
        script.write(f"#!/bin/sh\necho \"$*\" >> '{log}'\nexec '{ffmpeg}' \"$@\"\n")
    os.chmod(wrapper, 0o755)
    clips = make_start_clips(folder)
    options = [["-copy"], ["-track", "2"], ["-track", "jpn,chi"]]
    rows = []
    for label, clip in clips.items():
        counts = []
        for option in options:
            if os.path.exists(log):
                os.remove(log)
            out = os.path.join(folder, "counted.m4a")
            code = subprocess.run([tool, "-no-pause", "-y", "-ffmpeg", wrapper] + option + ["-o", out, clip],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL).returncode
            starts = sum(1 for _ in open(log)) if os.path.exists(log) else 0
            counts.append(f"{starts} ({'ok' if code == 0 else 'failed'})")
        rows.append((label, counts))
    print("c) FFmpeg starts per file, counted by a wrapper that logs each start (the job's result in brackets):")
    print(f"   {'':22}{'-copy':16}{'-track 2':16}{'-track jpn,chi':16}")
    for label, counts in rows:
        print(f"   {label:22}" + "".join(f"{c:16}" for c in counts))
    return clips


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
            copied.append(timed([tool, "-no-pause", "-y", "-ffmpeg", ffmpeg, "-copy", "-o", out, clip]))
        encoded = []
        for _ in range(max(2, runs // 3)):
            encoded.append(timed([tool, "-no-pause", "-y", "-ffmpeg", ffmpeg, "-o", out, clip]))
        mb, mc, me = statistics.median(bare), statistics.median(copied), statistics.median(encoded)
        print(f"a) a {LONG_SECONDS // 60}-minute clip ({size:.1f} MB, picture and AAC), medians of {runs} "
              f"alternating runs:")
        print(f"   bare ffmpeg -c:a copy            {mb:.3f} s")
        print(f"   the tool with -copy              {mc:.3f} s   ratio {mc / mb:.3f} (target at most 1.10)")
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
        batch_runs = max(3, runs // 2)
        limit, through = [], []
        at_a_time(commands, j)  # warm up
        for _ in range(batch_runs):
            limit.append(at_a_time(commands, j))
            through.append(timed([tool, "-no-pause", "-y", "-ffmpeg", ffmpeg, "-copy"] + clips))
        ml, mt = statistics.median(limit), statistics.median(through)
        print(f"b) {SHORT_CLIPS} clips of {SHORT_SECONDS} s with -copy, {j} at a time, medians of {batch_runs} "
              f"alternating runs:")
        print(f"   the copy commands from a script  {ml:.3f} s")
        print(f"   the tool with -copy              {mt:.3f} s   ratio {mt / ml:.3f} (target at most 1.15)")

        counted = os.path.join(scratch, "counted")
        os.mkdir(counted)
        start_clips = count_starts(tool, ffmpeg, counted)

        film = start_clips["Matroska, chi + jpn"]
        film_out = os.path.join(scratch, "film.m4a")
        right, wrong, looks = [], [], []
        for _ in range(runs):
            right.append(timed([tool, "-no-pause", "-y", "-ffmpeg", ffmpeg, "-track", "2", "-o", film_out, film]))
            wrong.append(timed([tool, "-no-pause", "-y", "-ffmpeg", ffmpeg, "-track", "jpn,chi", "-o", film_out,
                                film]))
            looks.append(timed(look_command(ffmpeg, film), expect=1))
        mr, mw, mlook = statistics.median(right), statistics.median(wrong), statistics.median(looks)
        print(f"d) a wrong first pick, on the 3-second two-language clip, medians of {runs} alternating runs:")
        print(f"   -track 2 (one start)             {mr:.3f} s")
        print(f"   -track jpn,chi (two starts)      {mw:.3f} s   the ended first pick costs {mw - mr:.3f} s")
        print(f"   a separate look, ffmpeg -i       {mlook:.3f} s")
        with open("/proc/loadavg") as load:
            print(f"load average: {load.read().split()[0]}")


if __name__ == "__main__":
    main()
