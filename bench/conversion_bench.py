#!/usr/bin/env python3
"""Figures for the conversion path (prints them; passes or fails nothing).

a) wall time of the tool against FFmpeg run directly with the arguments the
   tool gives it, on one 60-second clip, medians over alternating runs;
b) the tool's own CPU time (its process alone, not FFmpeg's) per job;
c) stderr parsing throughput: a stand-in FFmpeg writes 1,000,000 progress
   lines as fast as it can while the tool draws its progress line on a
   pseudo-terminal; lines per second and the tool's peak resident memory.

Usage: bench/conversion_bench.py BUILD_DIR [RUNS]
"""
import os
import statistics
import sys
import tempfile

from bench_support import make_clip, run_measured, tool_command

def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    tool = os.path.join(build, "sorbelitune")
    fake = os.path.join(build, "tests", "fake_ffmpeg")
    ffmpeg = "/usr/bin/ffmpeg"
    with tempfile.TemporaryDirectory() as scratch:
        clip = os.path.join(scratch, "clip.mov")
        make_clip(clip, 60)
        out = os.path.join(scratch, "clip.m4a")
        direct = tool_command(ffmpeg, clip, out)
        through_tool = [tool, "-no-pause", "-ffmpeg", ffmpeg, clip]
        direct_walls, tool_walls, tool_cpu, ffmpeg_cpu = [], [], [], []
        run_measured(direct)  # warm the page cache
        for _ in range(runs):
            direct_walls.append(run_measured(direct)[0])
            wall, own, children, _ = run_measured(through_tool)
            tool_walls.append(wall)
            tool_cpu.append(own)
            ffmpeg_cpu.append(children)
        ratio = statistics.median(tool_walls) / statistics.median(direct_walls)
        print(f"a) 60 s clip, {runs} alternating runs: ffmpeg alone median "
              f"{statistics.median(direct_walls):.3f} s, through the tool "
              f"{statistics.median(tool_walls):.3f} s, ratio {ratio:.4f} (target <= 1.01)")
        share = statistics.median(tool_cpu) / statistics.median(ffmpeg_cpu) * 100
        print(f"b) tool's own CPU per job: median {statistics.median(tool_cpu) * 1000:.1f} ms "
              f"against ffmpeg's "
              f"{statistics.median(ffmpeg_cpu):.2f} s = {share:.2f}% (target < 0.5%)")

        lines = 1_000_000
        env = dict(os.environ, FAKE_FFMPEG_PROGRESS_LINES=str(lines))
        video = os.path.join(scratch, "many.mov")
        open(video, "w").write("x")
        best = None
        for _ in range(3):
            wall, own, _, peak = run_measured([tool, "-no-pause", "-ffmpeg", fake, video], env, on_pty=True)
            if best is None or wall < best[0]:
                best = (wall, own, peak)
        wall, own, peak = best
        print(f"c) {lines} progress lines on a pseudo-terminal: best of 3 {wall:.3f} s = "
              f"{lines / wall:,.0f} lines/s (target >= 1,000,000), tool CPU {own:.2f} s, "
              f"peak RSS {peak / 1024:.1f} MiB (target < 8 MiB)")


if __name__ == "__main__":
    main()
