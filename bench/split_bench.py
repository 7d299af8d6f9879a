#!/usr/bin/env python3
"""Figures for -split (prints them; passes or fails nothing).

A 20-minute clip with a picture, AAC sound and 12 chapters, on a memory file
system: the tool with -split against the tool converting it whole, encoding
and with -copy; ratio of medians of alternating runs. The split's look at the
input is included.

Usage: bench/split_bench.py BUILD_DIR [RUNS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SECONDS = 1200
CHAPTERS = 12


def make_source(path, folder):
    meta = os.path.join(folder, "chapters.txt")
    with open(meta, "w") as out:
        out.write(";FFMETADATA1\ntitle=Bench concert\n")
        step = SECONDS * 1000 // CHAPTERS
        for k in range(CHAPTERS):
            out.write(f"[CHAPTER]\nTIMEBASE=1/1000\nSTART={k * step}\nEND={(k + 1) * step}\ntitle=Song {k + 1}\n")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", f"testsrc=size=320x240:rate=25:duration={SECONDS}",
                    "-f", "lavfi", "-i", f"sine=frequency=440:duration={SECONDS}",
                    "-i", meta, "-map", "0", "-map", "1", "-map_metadata", "2", "-map_chapters", "2",
                    "-c:v", "mpeg4", "-c:a", "aac", "-shortest", path], check=True)


def timed(argv, folder):
    start = time.perf_counter()
    code = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode
    if code != 0:
        sys.exit(f"{argv} exited with {code}")
    elapsed = time.perf_counter() - start
    for name in os.listdir(folder):
        if name.endswith(".m4a"):
            os.remove(os.path.join(folder, name))
    return elapsed


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = os.path.abspath(os.path.join(sys.argv[1], "sorbelitune"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    ffmpeg = shutil.which("ffmpeg")
    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    folder = tempfile.mkdtemp(prefix="split-bench-", dir=base)
    try:
        source = os.path.join(folder, "concert.mkv")
        make_source(source, folder)
        common = [tool, "-no-pause", "-y", "-j", "1", "-ffmpeg", ffmpeg]
        print(f"{SECONDS // 60}-minute clip, {CHAPTERS} chapters, medians of {runs} alternating runs")
        for label, extra, target in (("encoding", [], 1.2), ("-copy", ["-copy"], 1.5)):
            whole, split = [], []
            for _ in range(runs):
                whole.append(timed(common + extra + [source], folder))
                split.append(timed(common + extra + ["-split", source], folder))
            w, s = statistics.median(whole), statistics.median(split)
            print(f"{label:9} whole {w:7.3f} s   -split {s:7.3f} s   ratio {s / w:5.3f}   target <= {target}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
