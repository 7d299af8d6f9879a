"""What the benchmarks share: clips made with FFmpeg, the command the tool
runs for a job, and running a program while its peak memory and CPU time are
taken."""
import os
import pty
import select
import subprocess
import sys
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def make_clip(path, seconds):
    """A test picture with a sine tone, `seconds` long."""
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", f"testsrc=size=320x240:rate=25:duration={seconds}",
                    "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}",
                    "-c:v", "mpeg4", "-c:a", "aac", "-shortest", path], check=True)


def tool_command(ffmpeg, clip, out, bitrate="128k"):
    """FFmpeg with the arguments the tool gives it for one job."""
    return [ffmpeg, "-hide_banner", "-nostdin", "-y", "-i", clip, "-vn", "-c:a", "aac",
            "-b:a", bitrate, "-f", "mp4", out]


def read_pending(master, timeout):
    """Reads what a pseudo-terminal has within timeout seconds; False once it
    is closed."""
    if select.select([master], [], [], timeout)[0]:
        try:
            os.read(master, 1 << 16)
        except OSError:
            return False
    return True


def peak_rss(pid):
    """The process's peak resident memory so far in KiB, 0 once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run_measured(argv, env=None, on_pty=False):
    """Runs argv; gives (wall seconds, own cpu seconds, children cpu, peak rss KiB)."""
    master = None
    if on_pty:
        master, slave = pty.openpty()
        stdio = dict(stdin=slave, stdout=slave, stderr=slave)
    else:
        stdio = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    start = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, **stdio)
    if on_pty:
        os.close(slave)
    peak = 0
    while True:
        if master is not None:
            read_pending(master, 0.005)
        else:
            time.sleep(0.005)
        peak = max(peak, peak_rss(proc.pid))
        # Wait without reaping, so that the process's own CPU times can still be read.
        info = os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
        if info is not None:
            break
    wall = time.perf_counter() - start
    with open(f"/proc/{proc.pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # schedstat counts the (single-threaded) tool's own CPU time in nanoseconds.
    with open(f"/proc/{proc.pid}/schedstat") as schedstat:
        own = int(schedstat.read().split()[0]) / 1e9
    children = (int(fields[13]) + int(fields[14])) / CLOCK_TICKS
    proc.wait()
    if master is not None:
        os.close(master)
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} exited with {proc.returncode}")
    return wall, own, children, peak
