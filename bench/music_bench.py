#!/usr/bin/env python3
"""Figures for -music (prints them; passes or fails nothing).

A 10-minute 720p clip (x264 picture that fades in from black over its first
4 seconds, as many videos do, so the cover is not its first keyframe; AAC
sound), without a picture beside it, so every -music job takes its cover
from a keyframe: a short keyframe-only run before the conversion.

a) the tool encoding with -music against without, ratio of medians of
   alternating runs;
b) the tool with -copy -music against -copy alone, difference of medians of
   alternating runs (what the cover and the tags cost a job that takes well
   under a second); and the same clip (a link to it) in a folder with a
   cover.jpg, where the cover needs no run of its own.

The clip takes minutes to make, so it is kept in the user's cache folder
($XDG_CACHE_HOME or ~/.cache, sorbelitune-bench/) and made again only when
missing; the outputs go to a memory file system.

Usage: bench/music_bench.py BUILD_DIR [RUNS]
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SECONDS = 600
FADE_SECONDS = 4


def cached_clip():
    """The clip, made once into the cache folder under a name that says what it is."""
    cache = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "sorbelitune-bench")
    os.makedirs(cache, exist_ok=True)
    clip = os.path.join(cache, f"music-{SECONDS}s-720p-fade{FADE_SECONDS}.mp4")
    if os.path.exists(clip):
        return clip
    print(f"making the {SECONDS // 60}-minute 720p clip (once, kept in {cache}) ...", flush=True)
    partial = clip + ".part.mp4"
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", f"testsrc2=size=1280x720:rate=25:duration={SECONDS}",
                    "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=48000:duration={SECONDS}",
                    "-vf", f"fade=in:st=0:d={FADE_SECONDS}", "-c:v", "libx264", "-preset", "fast",
                    "-c:a", "aac", "-ac", "2", "-b:a", "160k", "-shortest", partial], check=True)
    os.replace(partial, clip)
    return clip


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(argv, cpu=None):
    """Wall seconds of one run; its CPU seconds (the tool and its FFmpeg runs)
    are appended to cpu, which on a loaded machine says more than the wall."""
    start, start_cpu = time.perf_counter(), children_cpu()
    code = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode
    if code != 0:
        sys.exit(f"{' '.join(argv)} exited with {code}")
    if cpu is not None:
        cpu.append(children_cpu() - start_cpu)
    return time.perf_counter() - start


def has_cover(path):
    """Whether the output holds an attached picture, read back by ffprobe."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream_disposition=attached_pic",
                            "-of", "csv=p=0", path], capture_output=True, text=True, check=True)
    return "1" in probe.stdout.split()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = os.path.abspath(os.path.join(sys.argv[1], "sorbelitune"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    ffmpeg = shutil.which("ffmpeg")
    clip = cached_clip()
    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(prefix="music-bench-", dir=base) as scratch:
        out = os.path.join(scratch, "song.m4a")
        common = [tool, "-no-pause", "-y", "-ffmpeg", ffmpeg, "-o", out]
        timed(common + ["-copy", "-music", clip])  # warm the page cache
        if not has_cover(out):
            sys.exit("the -music output has no cover")
        size = os.path.getsize(clip) / 1e6
        print(f"{SECONDS // 60}-minute 720p clip ({size:.1f} MB, x264 and AAC), cover from a keyframe, "
              f"medians of {runs} alternating runs")
        plain, music, plain_cpu, music_cpu = [], [], [], []
        for _ in range(runs):
            plain.append(timed(common + [clip], plain_cpu))
            music.append(timed(common + ["-music", clip], music_cpu))
        p, m = statistics.median(plain), statistics.median(music)
        pc, mc = statistics.median(plain_cpu), statistics.median(music_cpu)
        print(f"a) encoding  without {p:7.3f} s   -music {m:7.3f} s   ratio {m / p:5.3f}   target <= 1.10")
        print(f"   CPU time  without {pc:7.3f} s   -music {mc:7.3f} s   ratio {mc / pc:5.3f}")
        album = os.path.join(scratch, "album")
        os.mkdir(album)
        linked = os.path.join(album, "song.mp4")
        os.symlink(clip, linked)
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=600x600", "-frames:v", "1", os.path.join(album, "cover.jpg")], check=True)
        plain, music, pictured = [], [], []
        plain_cpu, music_cpu, pictured_cpu = [], [], []
        for _ in range(runs):
            plain.append(timed(common + ["-copy", clip], plain_cpu))
            music.append(timed(common + ["-copy", "-music", clip], music_cpu))
            pictured.append(timed(common + ["-copy", "-music", linked], pictured_cpu))
        p, m, c = statistics.median(plain), statistics.median(music), statistics.median(pictured)
        pc, mc, cc = statistics.median(plain_cpu), statistics.median(music_cpu), statistics.median(pictured_cpu)
        print(f"b) -copy     without {p:7.3f} s   -music {m:7.3f} s   difference {m - p:+.3f} s   "
              f"target <= 0.5 s")
        print(f"   CPU time  without {pc:7.3f} s   -music {mc:7.3f} s   difference {mc - pc:+.3f} s")
        print(f"   with a cover.jpg in the folder: {c:.3f} s (difference {c - p:+.3f} s), "
              f"CPU {cc:.3f} s (difference {cc - pc:+.3f} s)")
        with open("/proc/loadavg") as load:
            print(f"load average: {' '.join(load.read().split()[:3])}")


if __name__ == "__main__":
    main()
