#!/usr/bin/env python3
"""Time from a stop signal to the tool's end (prints figures; passes or fails nothing).

The tool runs on a pseudo-terminal as a session leader. Once its FFmpeg has
written part of the output, a signal goes out; the time is taken until the
tool has been reaped. Medians over RUNS runs each:
  a) SIGINT to the process group (Ctrl+C) with the real FFmpeg on a long clip;
  b) SIGTERM to the tool alone, real FFmpeg;
  c) SIGTERM to the tool alone, a stand-in FFmpeg that ignores SIGTERM (the
     tool kills it after its grace period).

Usage: bench/stop_bench.py BUILD_DIR [RUNS]
"""
import os
import pty
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from bench_support import read_pending


def one_stop(argv, part, sig, group, env=None):
    pid, master = pty.fork()
    if pid == 0:
        os.execve(argv[0], argv, env or os.environ)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if os.path.exists(part) and os.path.getsize(part) > 0:
            break
        if not read_pending(master, 0.01):
            break
    start = time.monotonic()
    os.kill(-pid if group else pid, sig)
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        read_pending(master, 0.005)
    elapsed = time.monotonic() - start
    os.close(master)
    assert os.WIFSIGNALED(status) and os.WTERMSIG(status) == sig, status
    return elapsed


def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    tool = os.path.join(build, "sorbelitune")
    fake = os.path.join(build, "tests", "fake_ffmpeg")
    with tempfile.TemporaryDirectory() as work:
        clip = os.path.join(work, "long.wav")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1200",
                        clip], check=True)
        cases = [
            ("SIGINT to the group, real FFmpeg", [tool, "-ffmpeg", "/usr/bin/ffmpeg", clip],
             os.path.join(work, "long.m4a.part"), signal.SIGINT, True, None),
            ("SIGTERM to the tool, real FFmpeg", [tool, "-ffmpeg", "/usr/bin/ffmpeg", clip],
             os.path.join(work, "long.m4a.part"), signal.SIGTERM, False, None),
        ]
        stuck = os.path.join(work, "stuck.mov")
        open(stuck, "w").write("video")
        open(stuck + ".fake", "w").write("SLEEP_MS=60000\nIGNORE_STOP=1\n")
        cases.append(("SIGTERM to the tool, FFmpeg ignoring it", [tool, "-ffmpeg", fake, stuck],
                      os.path.join(work, "stuck.m4a.part"), signal.SIGTERM, False, None))
        for name, argv, part, sig, group, env in cases:
            times = [one_stop(argv, part, sig, group, env) for _ in range(runs)]
            print(f"{name}: median {statistics.median(times) * 1000:.0f} ms "
                  f"(min {min(times) * 1000:.0f}, max {max(times) * 1000:.0f}, {runs} runs)")


if __name__ == "__main__":
    main()
