#!/usr/bin/env python3
"""FFmpeg starts per file and the tool's own processor time per job (prints
them; passes or fails nothing).

a) Starts: the tool is given a logging wrapper as -ffmpeg, a shell script that
   appends its argument vector to a log and execs Debian's FFmpeg with it.
   Each case converts one file of 3 s in a folder of its own on a memory file
   system (so a picture beside it or a cover.jpg is that case's alone) and
   counts the starts it logged. The cases: every cell of the README's table
   of starts for -music, and plain, -copy, -track, -split and a few the
   README words around that table (a source with a title of its own, a
   picture FFmpeg cannot use, a video dark throughout, a damaged file). Each
   start is shown in short form: without the flags every start shares,
   paths relative to the case's folder, temporary names with their number
   replaced by N, long arguments cut.
b) The tool's own processor time per job: 8 clips of 3 s with chapters in
   one batch, for plain, -copy, -music, -copy -music, -split and -copy
   -split, the real FFmpeg, medians of alternating runs; the total divided by
   the 8 jobs.

   How the tool's own time is taken: the bench waits for the tool with
   waitid(WNOWAIT), which leaves it a zombie that still holds its accounting,
   and reads its process CPU-time clock (what glibc's clock_getcpuclockid
   gives for a pid: the sum of the exact run times of all its threads, in
   nanoseconds, none of its children), then reaps it with wait4. That clock
   counts the batch workers and the keyframe thread too, which the main
   thread's schedstat (bench_support.run_measured) misses; FFmpeg's time
   goes to the tool's children's account instead and is shown apart: wait4's
   rusage (the tool and every child it waited for) less the tool's own.

--save FILE keeps every case's starts and the CPU figures as JSON;
--compare FILE prints them beside this run's, marking the cases whose count
or arguments changed, so a rewrite can be held against the tree before it.

Usage: bench/ffmpeg_starts.py BUILD_DIR [RUNS] [--save FILE] [--compare FILE]
                              [--full] [--label TEXT] [--starts-only | --cpu-only]
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SECONDS = 3
BATCH = 8
FFMPEG = "/usr/bin/ffmpeg"
SEPARATOR = "\037"
COMMON_FLAGS = {"-hide_banner", "-nostdin", "-y"}
SHORT_LINE = 160

PICTURE = ["-f", "lavfi", "-i", f"testsrc=size=320x240:rate=25:duration={SECONDS}"]
TONE = ["-f", "lavfi", "-i", f"sine=frequency=440:duration={SECONDS}"]
OTHER_TONE = ["-f", "lavfi", "-i", f"sine=frequency=880:duration={SECONDS}"]
AV = ["-c:v", "mpeg4", "-c:a", "aac", "-shortest"]


def make(path, args):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"] + args + [path], check=True)


def chapter_file(folder, count):
    path = os.path.join(folder, "chapters.txt")
    step = SECONDS * 1000 // count
    with open(path, "w") as out:
        out.write(";FFMETADATA1\n")
        for k in range(count):
            out.write(f"[CHAPTER]\nTIMEBASE=1/1000\nSTART={k * step}\nEND={(k + 1) * step}\ntitle=Part {k + 1}\n")
    return path


def two_tracks(first, second):
    """Picture and two AAC tracks in Matroska, the second flagged default
    when first is None; else tagged with the two languages, the first default."""
    maps = PICTURE + TONE + OTHER_TONE + ["-map", "0", "-map", "1", "-map", "2", "-c:v", "mpeg4", "-c:a", "aac",
                                          "-shortest"]
    if first is None:
        return maps + ["-disposition:a:0", "0", "-disposition:a:1", "default"]
    return maps + ["-metadata:s:a:0", f"language={first}", "-metadata:s:a:1", f"language={second}",
                   "-disposition:a:0", "default", "-disposition:a:1", "0"]


def make_sources(folder):
    """The files the cases start from, by name."""
    jpeg = os.path.join(folder, "picture.jpg")
    make(jpeg, ["-f", "lavfi", "-i", "testsrc2=size=600x600", "-frames:v", "1"])
    meta = chapter_file(folder, 3)
    video = os.path.join(folder, "video.mp4")
    make(video, PICTURE + TONE + AV)
    recipes = {
        "opus.webm": PICTURE + TONE + ["-c:v", "libvpx", "-c:a", "libopus", "-shortest"],
        "two-aac.mkv": two_tracks(None, None),
        "chi-jpn.mkv": two_tracks("chi", "jpn"),
        "jpn-chi.mkv": two_tracks("jpn", "chi"),
        "own-cover.mp4": ["-i", video, "-i", jpeg, "-map", "0", "-map", "1", "-c:v:0", "copy", "-c:a", "copy",
                          "-c:v:1", "mjpeg", "-disposition:v:1", "attached_pic"],
        "audio.mp4": TONE + ["-c:a", "aac"],
        "chapters.mkv": PICTURE + TONE + ["-i", meta, "-map", "0", "-map", "1", "-map_chapters", "2"] + AV,
        "titled.mp4": ["-i", video, "-c", "copy", "-metadata", "title=A title of its own"],
        "dark.mp4": ["-f", "lavfi", "-i", f"color=black:size=320x240:rate=25:duration={SECONDS}"] + TONE + AV,
    }
    made = {"video.mp4": video, "picture.jpg": jpeg}
    for name, args in recipes.items():
        made[name] = os.path.join(folder, name)
        make(made[name], args)
    made["damaged.mkv"] = os.path.join(folder, "damaged.mkv")
    with open(made["chi-jpn.mkv"], "rb") as source, open(made["damaged.mkv"], "wb") as out:
        out.write(b"\0" * 4096 + source.read()[4096:])
    made["broken.jpg"] = os.path.join(folder, "broken.jpg")
    with open(made["broken.jpg"], "wb") as out:
        out.write(b"\xff\xd8\xff\xe0 not a picture after all" * 8)
    return made


# (where the cover comes from, source, {name beside it: source}, the docs' starts with -copy, encoding)
MUSIC_COVERS = (
    ("a picture beside", "video.mp4", {"clip.jpg": "picture.jpg"}, "1", "2"),
    ("the folder's cover.jpg", "video.mp4", {"cover.jpg": "picture.jpg"}, "1", "2"),
    ("the input's own picture", "own-cover.mp4", {}, "2", "3"),
    ("a frame", "video.mp4", {}, "2", "3"),
    ("no video (audio only)", "audio.mp4", {}, "2", "3"),
)


def cases():
    """(label, source, {name beside it: source}, options, the starts the docs give today)"""
    rows = [
        ("plain encoding", "video.mp4", {}, [], "1"),
        ("-copy, AAC (MP4)", "video.mp4", {}, ["-copy"], "1"),
        ("-copy, Opus (WebM)", "opus.webm", {}, ["-copy"], "2"),
        ("-copy, MKV 2 AAC, 2nd default", "two-aac.mkv", {}, ["-copy"], "<=2"),
        ("-track 2 (chi, jpn)", "chi-jpn.mkv", {}, ["-track", "2"], "1"),
        ("-track jpn,chi, right (jpn, chi)", "jpn-chi.mkv", {}, ["-track", "jpn,chi"], "1"),
        ("-track jpn,chi, wrong (chi, jpn)", "chi-jpn.mkv", {}, ["-track", "jpn,chi"], "2"),
    ]
    for copy in (False, True):
        for label, source, beside, copied, encoded in MUSIC_COVERS:
            options = ["-copy", "-music"] if copy else ["-music"]
            rows.append((f"{' '.join(options)}, {label}", source, beside, options, copied if copy else encoded))
    for music in (False, True):
        for copy in (False, True):
            for source, what in (("chapters.mkv", "3 chapters"), ("video.mp4", "no chapters")):
                options = ["-split"] + (["-copy"] if copy else []) + (["-music"] if music else [])
                rows.append((f"{' '.join(options)}, {what}", source, {}, options, ""))
    rows += [
        ("-copy -music, beside, own title", "titled.mp4", {"clip.jpg": "picture.jpg"}, ["-copy", "-music"], "2"),
        ("-music, unusable picture beside", "video.mp4", {"clip.jpg": "broken.jpg"}, ["-music"], "3"),
        ("-copy -music, unusable picture", "video.mp4", {"clip.jpg": "broken.jpg"}, ["-copy", "-music"], "2"),
        ("-music, a video dark throughout", "dark.mp4", {}, ["-music"], "4"),
        ("-copy, a damaged file", "damaged.mkv", {}, ["-copy"], "1"),
    ]
    return rows


def logging_wrapper(folder):
    """A stand-in for FFmpeg that logs its arguments (one line a start, one
    write, so runs side by side do not mix) and becomes Debian's FFmpeg."""
    log = os.path.join(folder, "starts.log")
    wrapper = os.path.join(folder, "logging-ffmpeg")
    with open(wrapper, "w") as script:
        script.write(f"#!/bin/sh\nline=$(printf '%s\\037' \"$@\")\n"
                     f"printf '%s\\n' \"$line\" >> '{log}'\nexec '{FFMPEG}' \"$@\"\n")
    os.chmod(wrapper, 0o755)
    return wrapper, log


def short_form(argv, place, cut):
    """What tells one start from another."""
    shown = []
    for arg in argv:
        if arg in COMMON_FLAGS:
            continue
        arg = arg.replace(place + os.sep, "")
        arg = re.sub(r"sorbelitune-\d+", "sorbelitune-N", arg)
        arg = re.sub(r"^/tmp/", "TMP/", arg)
        if cut and len(arg) > 28:
            arg = arg[:24] + "…"
        shown.append(arg)
    line = " ".join(shown)
    return line[:SHORT_LINE - 1] + "…" if cut and len(line) > SHORT_LINE else line


def count_case(tool, wrapper, log, folder, sources, case):
    label, source, beside, options, _ = case
    place = os.path.join(folder, re.sub(r"[^a-z0-9]+", "-", label.lower()).strip("-"))
    os.makedirs(place)
    name = "clip" + os.path.splitext(source)[1]
    shutil.copyfile(sources[source], os.path.join(place, name))
    for extra, what in beside.items():
        shutil.copyfile(sources[what], os.path.join(place, extra))
    if os.path.exists(log):
        os.remove(log)
    code = subprocess.run([tool, "-no-pause", "-y", "-ffmpeg", wrapper, "-d", "out"] + options + [name],
                          cwd=place, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode
    starts = []
    if os.path.exists(log):
        with open(log) as lines:
            starts = [line.rstrip("\n").rstrip(SEPARATOR).split(SEPARATOR) for line in lines]
    return {"starts": [short_form(argv, place, cut=False) for argv in starts],
            "short": [short_form(argv, place, cut=True) for argv in starts],
            "result": "ok" if code == 0 else f"exit {code}"}


def count_starts(tool, folder, full):
    wrapper, log = logging_wrapper(folder)
    os.mkdir(os.path.join(folder, "sources"))
    sources = make_sources(os.path.join(folder, "sources"))
    print(f"a) FFmpeg starts per file (one file of {SECONDS} s per case; 'docs' = what the README or "
          f"docs/performance.md say today):")
    print(f"   {'case':42} {'starts':>6} {'docs':>4}  result")
    counted = {}
    for case in cases():
        found = count_case(tool, wrapper, log, folder, sources, case)
        counted[case[0]] = found
        print(f"   {case[0]:42} {len(found['starts']):>6} {case[4]:>4}  {found['result']}")
        for line in found["starts" if full else "short"]:
            print(f"{'':10}{line}")
    return counted


def process_cpu_clock(pid):
    """The clock id glibc's clock_getcpuclockid gives for a process."""
    return ((~pid) << 3) | 2


def own_cpu_run(argv, cwd):
    """(wall, the tool's own CPU, its children's CPU) of one run, in seconds."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOWAIT)
    wall = time.perf_counter() - start
    own = time.clock_gettime(process_cpu_clock(proc.pid))
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{' '.join(argv)} exited with {proc.returncode}")
    return wall, own, usage.ru_utime + usage.ru_stime - own


VARIANTS = (("plain", []), ("-copy", ["-copy"]), ("-music", ["-music"]), ("-copy -music", ["-copy", "-music"]),
            ("-split", ["-split"]), ("-copy -split", ["-copy", "-split"]))


def load_average():
    with open("/proc/loadavg") as load:
        return " ".join(load.read().split()[:3])


def measure_cpu(tool, folder, runs):
    batch = os.path.join(folder, "batch")
    os.makedirs(batch)
    meta = chapter_file(folder, 3)
    first = os.path.join(batch, "clip1.mkv")
    make(first, PICTURE + TONE + ["-i", meta, "-map", "0", "-map", "1", "-map_chapters", "2"] + AV)
    clips = ["clip1.mkv"]
    for k in range(2, BATCH + 1):  # copies, not links: a link is the same input and one job
        shutil.copyfile(first, os.path.join(batch, f"clip{k}.mkv"))
        clips.append(f"clip{k}.mkv")
    out = os.path.join(batch, "out")
    figures = {label: ([], [], []) for label, _ in VARIANTS}

    def one(options):
        shutil.rmtree(out, ignore_errors=True)
        return own_cpu_run([tool, "-no-pause", "-y", "-ffmpeg", FFMPEG, "-d", "out"] + options + clips, batch)

    for _, options in VARIANTS:
        one(options)  # warm up
    load_before = load_average()
    for _ in range(runs):
        for label, options in VARIANTS:
            for kept, value in zip(figures[label], one(options)):
                kept.append(value)
    print(f"b) the tool's own CPU time per job: {BATCH} clips of {SECONDS} s with 3 chapters in one batch "
          f"(default -j), medians of {runs} alternating runs; load average {load_before} before, "
          f"{load_average()} after")
    print(f"   {'':14}{'own CPU/job':>12}{'range/job':>17}{'FFmpeg CPU/job':>16}{'wall/batch':>12}")
    result = {}
    for label, (walls, owns, children) in figures.items():
        own = statistics.median(owns) / BATCH * 1000
        low, high = min(owns) / BATCH * 1000, max(owns) / BATCH * 1000
        child = statistics.median(children) / BATCH
        wall = statistics.median(walls)
        result[label] = {"own_ms": own, "ffmpeg_s": child, "wall_s": wall}
        print(f"   {label:14}{own:9.2f} ms{low:8.2f}-{high:5.2f} ms{child:13.3f} s{wall:10.2f} s")
    return result


def compare(saved, counted, cpu):
    print(f"c) against {saved['tree']} (load average then {saved.get('load', '?')}):")
    for label, now in counted.items():
        then = saved["starts"].get(label)
        if then is None:
            print(f"   {label:42} new case: {len(now['starts'])}")
            continue
        # Runs side by side log in either order.
        same = sorted(then["starts"]) == sorted(now["starts"])
        print(f"   {label:42} {len(then['starts']):>2} -> {len(now['starts']):<2}{'' if same else '  arguments differ'}")
        if not same:
            for before in then["starts"]:
                print(f"{'':10}- {before}")
            for after in now["starts"]:
                print(f"{'':10}+ {after}")
    for label, now in cpu.items():
        then = saved.get("cpu", {}).get(label)
        if then:
            print(f"   own CPU/job {label:14} {then['own_ms']:6.2f} ms -> {now['own_ms']:6.2f} ms")


def tree_name(build):
    """The source tree the build was configured from, and its commit when it is a work tree."""
    source = build
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                source = line.split("=", 1)[1].strip()
    done = subprocess.run(["git", "-C", source, "describe", "--always", "--dirty"], capture_output=True, text=True)
    return f"{source} {done.stdout.strip()}".strip()


def main():
    parser = argparse.ArgumentParser(usage=__doc__.rsplit("Usage: ", 1)[1])
    parser.add_argument("build")
    parser.add_argument("runs", nargs="?", type=int, default=7)
    parser.add_argument("--save")
    parser.add_argument("--compare")
    parser.add_argument("--full", action="store_true")
    parser.add_argument("--label", help="what the figures are of (default: the build's source tree)")
    only = parser.add_mutually_exclusive_group()
    only.add_argument("--starts-only", action="store_true")
    only.add_argument("--cpu-only", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    tool = os.path.join(build, "sorbelitune")
    tree = args.label or tree_name(build)
    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    counted, cpu = {}, {}
    with tempfile.TemporaryDirectory(prefix="starts-bench-", dir=base) as scratch:
        print(f"{tree}, Debian's FFmpeg, load average {load_average()}")
        if not args.cpu_only:
            counted = count_starts(tool, scratch, args.full)
        if not args.starts_only:
            cpu = measure_cpu(tool, scratch, args.runs)
    if args.compare:
        with open(args.compare) as saved:
            compare(json.load(saved), counted, cpu)
    if args.save:
        with open(args.save, "w") as out:
            json.dump({"tree": tree, "load": load_average(), "starts": counted, "cpu": cpu}, out,
                      ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
