#!/usr/bin/env python3
"""Download and unpack of a ~100 MB FFmpeg-like archive from a loopback server:
the tool (its test build whose download sources are given at run time)
against `curl -o` followed by `unzip -p` of the same entry, in alternating
runs. Prints the medians, their ratio and the tool's peak resident memory.

Usage: bench/download_bench.py [--build BUILD_DIR] [--runs N] [--size-mb MB]
Needs curl and unzip on PATH.
"""

import argparse
import hashlib
import os
import pty
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

from bench_support import peak_rss

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SERVER = os.path.join(ROOT, "tests", "servers", "http_server.py")
ENTRY = "ffmpeg-7.1-essentials_build/bin/ffmpeg"
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def library_bytes(limit):
    """Machine code and data from the system's libraries: compresses about
    as well as a real FFmpeg build does."""
    chunks, total = [], 0
    for folder in ("/usr/lib/x86_64-linux-gnu", "/usr/lib", "/usr/bin"):
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if not os.path.isfile(path) or os.path.islink(path):
                continue
            with open(path, "rb") as f:
                data = f.read(limit - total)
            chunks.append(data)
            total += len(data)
            if total >= limit:
                return b"".join(chunks)
    return b"".join(chunks)


def write_archive(path, sample, raw_each):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as zf:
        zf.writestr("ffmpeg-7.1-essentials_build/", b"")
        for i, name in enumerate(("ffmpeg", "ffplay", "ffprobe")):
            start = (i * len(sample) // 3) % max(1, len(sample) - raw_each)
            zf.writestr(f"ffmpeg-7.1-essentials_build/bin/{name}", sample[start:start + raw_each])
        zf.writestr("ffmpeg-7.1-essentials_build/README.txt", b"FFmpeg build\n" * 100)


def make_archive(path, size_mb):
    """Three big entries (ffmpeg first, as in the real archives) and a small
    one, about size_mb MiB in all once deflated."""
    sample = library_bytes(400 << 20)
    target = size_mb * (1 << 20)
    ratio = len(zlib.compress(sample[:16 << 20], 6)) / (16 << 20)
    raw_each = int(target / ratio / 3)
    for _ in range(3):  # the sample's ratio is only a first guess
        if raw_each > len(sample):
            sys.exit("not enough library bytes for an archive of that size")
        write_archive(path, sample, raw_each)
        actual = os.path.getsize(path)
        if abs(actual - target) < target * 0.03:
            break
        raw_each = int(raw_each * target / actual)
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while piece := f.read(1 << 20):
            digest.update(piece)
    with open(path + ".sha256", "w") as s:
        s.write(digest.hexdigest() + "  " + os.path.basename(path) + "\n")


def start_server(root, log):
    server = subprocess.Popen([sys.executable, SERVER, "--root", root, "--log", log, "--stdin-watch",
                               "--lifetime", "3600"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    port = int(server.stdout.readline())
    return server, port


def run_tool(tool, env, app, scratch):
    """One run on a pseudo-terminal, answering the download question with
    Enter. Gives (seconds, peak RSS in KiB, transcript).

    The peak comes from GNU time, which forks a process of its own size
    before the exec (a forked Python's size would count otherwise: the peak
    survives exec); without it, from sampling VmHWM, which may miss the end."""
    for name in ("ffmpeg", "ffmpeg.part"):
        if os.path.exists(os.path.join(app, name)):
            os.remove(os.path.join(app, name))
    peak_file = os.path.join(scratch, "peak")
    argv = [tool, "-no-pause", "/nonexistent/clip.mp4"]
    if GNU_TIME:
        argv = [GNU_TIME, "-f", "%M", "-o", peak_file] + argv
    start = time.perf_counter()
    pid, master = pty.fork()
    if pid == 0:
        os.execve(argv[0], argv, env)
    transcript, answered, sampled = b"", False, 0
    while True:
        ready, _, _ = select.select([master], [], [], 0.01)
        if not GNU_TIME:
            sampled = max(sampled, peak_rss(pid))
        if not ready:
            continue
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        transcript += data
        if not answered and "[Y/n] ".encode() in transcript:
            os.write(master, b"\n")
            answered = True
    os.waitpid(pid, 0)
    seconds = time.perf_counter() - start
    os.close(master)
    text = transcript.decode("utf-8", "replace")
    if "ffmpeg 已就绪" not in text:
        sys.exit("the tool did not fetch FFmpeg:\n" + text)
    peak = int(open(peak_file).read().split()[-1]) if GNU_TIME else sampled
    return seconds, peak, text


def run_curl_unzip(url, work, with_sha256):
    archive = os.path.join(work, "a.zip")
    out = os.path.join(work, "ffmpeg")
    start = time.perf_counter()
    subprocess.run(["curl", "-sS", "-o", archive, url], check=True)
    if with_sha256:
        subprocess.run(["sha256sum", archive], check=True, stdout=subprocess.DEVNULL)
    with open(out, "wb") as f:
        subprocess.run(["unzip", "-p", archive, ENTRY], check=True, stdout=f)
    seconds = time.perf_counter() - start
    os.remove(archive)
    os.remove(out)
    return seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="the CMake build folder")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--size-mb", type=float, default=100)
    options = parser.parse_args()
    for program in ("curl", "unzip", "sha256sum"):
        if not shutil.which(program):
            sys.exit(f"{program} is needed")
    built = os.path.join(options.build, "tests", "sorbelitune_loopback")
    if not os.path.exists(built):
        sys.exit(f"no {built}: build the target sorbelitune_loopback first")

    with tempfile.TemporaryDirectory(prefix="download-bench-") as scratch:
        www, app, tmp, work = (os.path.join(scratch, d) for d in ("www", "app", "tmp", "work"))
        for d in (www, app, tmp, work):
            os.makedirs(d)
        archive = os.path.join(www, "ffmpeg-release-essentials.zip")
        make_archive(archive, options.size_mb)
        with zipfile.ZipFile(archive) as zf:
            entry = zf.getinfo(ENTRY)
        tool = os.path.join(app, "sorbelitune")
        shutil.copy(built, tool)

        server, port = start_server(www, os.path.join(scratch, "server.log"))
        try:
            base = f"http://127.0.0.1:{port}/files/ffmpeg-release-essentials.zip"
            env = {"PATH": os.path.join(scratch, "bin"), "HOME": scratch, "TMPDIR": tmp, "LC_ALL": "C.UTF-8",
                   "SORBELITUNE_TEST_SOURCES": f"{base}|{base}.sha256"}
            tool_times, curl_times, curl_sum_times, peaks = [], [], [], []
            run_tool(tool, env, app, scratch)  # warm-up: page cache, server
            run_curl_unzip(base, work, False)
            for i in range(options.runs):
                order = [0, 1, 2] if i % 2 == 0 else [2, 1, 0]
                for which in order:
                    if which == 0:
                        seconds, peak, _ = run_tool(tool, env, app, scratch)
                        tool_times.append(seconds)
                        peaks.append(peak)
                    elif which == 1:
                        curl_times.append(run_curl_unzip(base, work, False))
                    else:
                        curl_sum_times.append(run_curl_unzip(base, work, True))
        finally:
            server.stdin.close()
            server.wait(timeout=10)

        tool_median = statistics.median(tool_times)
        curl_median = statistics.median(curl_times)
        curl_sum_median = statistics.median(curl_sum_times)
        print(f"archive: {os.path.getsize(archive) / (1 << 20):.1f} MiB, entry {ENTRY}: "
              f"{entry.file_size / (1 << 20):.1f} MiB unpacked ({entry.compress_size / (1 << 20):.1f} MiB deflated)")
        print(f"runs: {options.runs} each, alternating")
        print(f"tool (download, SHA-256 check, unpack): median {tool_median * 1000:.0f} ms "
              f"(min {min(tool_times) * 1000:.0f}, max {max(tool_times) * 1000:.0f})")
        print(f"curl -o + unzip -p:                     median {curl_median * 1000:.0f} ms "
              f"(min {min(curl_times) * 1000:.0f}, max {max(curl_times) * 1000:.0f})")
        print(f"curl -o + sha256sum + unzip -p:         median {curl_sum_median * 1000:.0f} ms")
        print(f"ratio tool / (curl + unzip):            {tool_median / curl_median:.3f}  (target <= 1.1)")
        print(f"ratio tool / (curl + sha256sum + unzip): {tool_median / curl_sum_median:.3f}")
        how = "GNU time" if GNU_TIME else "sampled VmHWM"
        print(f"tool peak RSS ({how}): {max(peaks) / 1024:.1f} MiB "
              f"(median {statistics.median(peaks) / 1024:.1f})  (target < 16 MiB)")


if __name__ == "__main__":
    main()
