#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/<target>/: real FFmpeg standard
error from real runs, real ZIP archives from Python's zipfile, checksum files
in both forms, dialog buffers, argument vectors and texts. Run it again after
changing it; the fuzzers add what they find to a working copy, never here."""

import hashlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def command_line():
    # A control byte (bit 0: from the file dialog), then NUL-separated arguments.
    cases = {
        "one_input": (0, ["a.mov"]),
        "bitrate_two_inputs": (0, ["-b", "192K", "a.mov", "b.mp4"]),
        "two_argument_form": (0, ["a.mov", "out.m4a"]),
        "two_argument_from_dialog": (1, ["a.mov", "c.m4a"]),
        "fixed_output": (0, ["-o", "x.m4a", "-d", "out", "a.mov"]),
        "fixed_output_many": (0, ["-output=x.m4a", "a.mov", "b.mp4"]),
        "outdir_same_names": (0, ["-d", "d", "a.m4a", "c.m4a", "C.M4A", "d/y.m4a"]),
        "bad_boolean": (0, ["-v=yes", "a.mov"]),
        "booleans": (0, ["--verbose", "-no-pause=false", "-v=T", "a.mov"]),
        "double_dash": (0, ["--", "-x", "a.mov"]),
        "version_bad_bitrate": (0, ["-version", "-b", "xyz"]),
        "bad_syntax": (0, ["---x"]),
        "undefined": (0, ["-x", "a.mov"]),
        "needs_argument": (0, ["a.mov", "-o"]),
        "help": (0, ["-help"]),
        "cleaned_entries": (0, [' "a.mov" ', '""', "\u3000", "folder.mov", "missing.mov", "link.mov",
                                "dangling.mov", "pipe.mov", "中文.mov", "sp ace.mov"]),
        "dot_names": (0, [".mp4", "clip", "./a.mov", "d/../a.mov", "a_converted.m4a", "a.m4a"]),
        # Found by the fuzzer: a device prefix takes the next element into its volume.
        "device_prefix": (0, ["/??/"]),
    }
    for name, (control, args) in cases.items():
        write("command_line", name, bytes([control]) + b"\0".join(a.encode() for a in args))


def capture_ffmpeg(scratch):
    """Standard error of the tool's own FFmpeg command on clips made with lavfi."""
    ffmpeg = shutil.which("ffmpeg")
    if not ffmpeg:
        sys.exit("ffmpeg is needed for the standard-error seeds")

    def make_clip(path, seconds, audio):
        args = [ffmpeg, "-hide_banner", "-nostdin", "-y", "-f", "lavfi", "-i",
                f"testsrc=duration={seconds}:size=160x120:rate=25"]
        if audio:
            args += ["-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}"]
        args += ["-c:v", "mpeg4", "-shortest"]
        if audio:
            args += ["-c:a", "aac"]
        subprocess.run(args + [path], check=True, capture_output=True)

    def convert(source, output, realtime=False):
        # Reading at the clip's own pace gives progress updates between CRs.
        pace = ["-re"] if realtime else []
        args = [ffmpeg, "-hide_banner", "-nostdin", "-y", *pace, "-i", source, "-vn", "-c:a", "aac",
                "-b:a", "128k", "-f", "mp4", output]
        return subprocess.run(args, capture_output=True).stderr

    with_audio = os.path.join(scratch, "clip.mp4")
    long_clip = os.path.join(scratch, "long.mkv")
    silent = os.path.join(scratch, "silent.mp4")
    make_clip(with_audio, 3, True)
    make_clip(long_clip, 20, True)
    make_clip(silent, 2, False)
    out = os.path.join(scratch, "out.m4a")
    # The control byte: reads of 4096 bytes (6), and variants of it.
    write("ffmpeg_stderr", "success", bytes([6]) + convert(with_audio, out))
    write("ffmpeg_stderr", "success_long_verbose", bytes([6 | 8 | 0xC0]) + convert(long_clip, out))
    write("ffmpeg_stderr", "progress_updates", bytes([6]) + convert(with_audio, out, realtime=True))
    write("ffmpeg_stderr", "no_audio_track", bytes([2 | 0x40]) + convert(silent, out))
    write("ffmpeg_stderr", "missing_input", bytes([0 | 16]) + convert(os.path.join(scratch, "none.mov"), out))
    write("ffmpeg_stderr", "bad_output_folder",
          bytes([3 | 32]) + convert(with_audio, os.path.join(scratch, "no", "out.m4a")))
    write("ffmpeg_stderr", "negative_time",
          bytes([5]) + b"  Duration: 00:00:10.00, start: 0.000000\r\n"
          b"size=       0kB time=-00:00:00.04 bitrate=N/A speed=N/A    \r"
          b"size=     256kB time=00:00:05.00 bitrate= 419.4kbits/s speed=10.1x    \r"
          b"size=     512kB time=00:00:10.00 bitrate= 419.4kbits/s speed=10.0x    \n")


def audio_streams(scratch):
    """What FFmpeg lists for an input alone (the look), after a -track value and a NUL."""
    ffmpeg = shutil.which("ffmpeg")
    if not ffmpeg:
        sys.exit("ffmpeg is needed for the stream-listing seeds")
    picture = ["-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1"]

    def tone(hertz):
        return ["-f", "lavfi", "-i", f"sine=f={hertz}:d=1"]

    clips = {
        "mp4_aac": picture + tone(440) + ["-c:v", "mpeg4", "-c:a", "aac"],
        "mkv_languages": picture + tone(440) + tone(880) + [
            "-map", "0", "-map", "1", "-map", "2", "-c:v", "mpeg4", "-c:a", "aac",
            "-metadata:s:a:0", "language=chi", "-metadata:s:a:1", "language=jpn",
            "-disposition:a:0", "0", "-disposition:a:1", "default"],
        "ts_aac": picture + tone(440) + ["-c:v", "mpeg2video", "-c:a", "aac"],
        "avi_mp3": picture + tone(440) + ["-c:v", "mpeg4", "-c:a", "libmp3lame"],
        "webm_opus": picture + tone(440) + ["-c:v", "libvpx", "-c:a", "libopus"],
        "mkv_surround": tone(440) + ["-af", "aformat=channel_layouts=5.1(side)", "-c:a", "ac3",
                                     "-metadata:s:a:0", "language=eng"],
        "no_sound": picture + ["-c:v", "mpeg4"],
    }
    values = {"mp4_aac": b"1", "mkv_languages": b"jpn,chi", "ts_aac": b"en,zh", "avi_mp3": b"",
              "webm_opus": b"2", "mkv_surround": b"ENG", "no_sound": b"1"}
    extensions = {"mp4": "mp4", "mkv": "mkv", "ts": "ts", "avi": "avi", "webm": "webm", "no": "mp4"}
    for name, args in clips.items():
        path = os.path.join(scratch, name + "." + extensions[name.split("_")[0]])
        subprocess.run([ffmpeg, "-hide_banner", "-nostdin", "-y", *args, path], check=True, capture_output=True)
        listing = subprocess.run([ffmpeg, "-hide_banner", "-nostdin", "-i", path], capture_output=True).stderr
        value = values[name]
        write("audio_streams", name, (value + b"\0" if value else b"") + listing)
    write("audio_streams", "damaged", b"jpn\0[matroska,webm @ 0x55d0] EBML header parsing failed\n"
          b"bad.mkv: Invalid data found when processing input\n")


def zips():
    exe = b"MZ" + bytes(range(256)) * 4 + b"ffmpeg payload\n" * 20

    def archive(name, build, **kwargs):
        data = io.BytesIO()
        with zipfile.ZipFile(data, "w", **kwargs) as z:
            build(z)
        write("zip", name, data.getvalue())

    archive("stored", lambda z: z.writestr("ffmpeg.exe", exe), compression=zipfile.ZIP_STORED)

    def release(z):
        z.writestr(zipfile.ZipInfo("ffmpeg-6.0-essentials/"), b"")
        z.writestr("ffmpeg-6.0-essentials/README.txt", b"read me\n" * 8)
        z.writestr("ffmpeg-6.0-essentials/bin/ffmpeg.exe", exe)
        z.writestr("ffmpeg-6.0-essentials/bin/ffprobe.exe", exe[::-1])
    archive("deflated_release", release, compression=zipfile.ZIP_DEFLATED)

    def zip64(z):
        with z.open("bin/ffmpeg.exe", "w", force_zip64=True) as f:
            f.write(exe)
    archive("zip64", zip64, compression=zipfile.ZIP_DEFLATED)

    def backslash(z):
        z.writestr("x\\bin\\FFMPEG.EXE", exe)
        z.writestr("ffmpeg.exe/", b"")
    archive("backslash_names", backslash, compression=zipfile.ZIP_DEFLATED)

    def chinese(z):
        z.writestr("视频/ffmpeg.exe", b"tiny")
        z.writestr("空.txt", b"")
    archive("utf8_names", chinese, compression=zipfile.ZIP_DEFLATED)

    def commented(z):
        z.comment = b"built for the seeds"
        z.writestr("ffmpeg.exe", b"short")
    archive("comment", commented, compression=zipfile.ZIP_STORED)

    archive("empty", lambda z: None)

    # Written to a stream that cannot seek: local headers without sizes, a
    # data descriptor after each entry.
    class unseekable(io.RawIOBase):
        def __init__(self):
            self.buffer = bytearray()

        def writable(self):
            return True

        def write(self, b):
            self.buffer += b
            return len(b)

    stream = unseekable()
    with zipfile.ZipFile(stream, "w", compression=zipfile.ZIP_DEFLATED) as z:
        with z.open("ffmpeg.exe", "w") as f:
            f.write(exe)
    write("zip", "data_descriptor", bytes(stream.buffer))


def checksums():
    digest = hashlib.sha256(b"archive").hexdigest()
    other = hashlib.sha256(b"other").hexdigest()
    name = b"ffmpeg-release-essentials.zip"
    write("checksum", "text_mode", f"{digest}  ffmpeg-release-essentials.zip\n".encode())
    write("checksum", "binary_mode_crlf", name + b"\0" + f"{digest} *ffmpeg-release-essentials.zip\r\n".encode())
    write("checksum", "bare_digest", f"{digest.upper()}\n".encode())
    write("checksum", "several_files", b"ffmpeg-master-latest-win64-gpl.zip\0" +
          f"{other}  checksums.sha256\n{digest}  ffmpeg-master-latest-win64-gpl.zip\n"
          f"{other} ffmpeg-master-latest-linux64-gpl.tar.xz\n".encode())
    write("checksum", "conflicting", f"{digest}  ffmpeg-release-essentials.zip\n"
          f"{other}  ffmpeg-release-essentials.zip\n".encode())
    write("checksum", "url", b"https://example.invalid/ffmpeg/builds/ffmpeg-release-essentials.zip.sha256?x=1#y")


def dialog_buffers():
    def units(*texts, closed=True):
        data = "".join(t + "\0" for t in texts) + ("\0" if closed else "")
        return data.encode("utf-16-le")

    write("file_dialog", "single", units("C:\\v\\a.mov"))
    write("file_dialog", "folder_and_names", units("C:\\v", "a.mov", "b.mp4"))
    write("file_dialog", "drive_root", units("C:\\", "a.mov", "b.mov"))
    write("file_dialog", "empty", units())
    write("file_dialog", "wide_names", units("D:\\视频 合集", "𝄞 曲.mkv", "..\\上一级.ts"))
    write("file_dialog", "unc_unterminated", units("\\\\server\\share\\v", "a.mov", closed=False) + "rest".encode("utf-16-le"))
    # Found by the fuzzer: folders that Windows path rules read as volumes.
    write("file_dialog", "slash_colon_folder", units("/", ":"))
    write("file_dialog", "device_prefix_folder", units("/??", "b"))
    write("file_dialog", "lone_surrogate", "C:\\v\0".encode("utf-16-le") + b"\x00\xd8a\x00\x00\x00\x00\x00")


def texts():
    samples = {
        "progress_line": "      已转换 00:05  1.5x",
        "white_space": " \t\u3000abc\u00a0\u2028\u0085",
        "full_width": "ＡＢＣ ｱｲｳ ｶﾀｶﾅ 한국어 ひらがな",
        "case_folding": "İstanbul ǅ ß ẞ Σσς ΐ Ǆ ﬀ",
        "emoji_supplementary": "𝄞 😀 𠀀 \U0010FFFF",
        "quote_escapes": "\"quoted\\\"\n\t\a\x7f\u200b\u00ad",
    }
    for name, text in samples.items():
        write("text", name, text.encode())
    write("text", "invalid_bytes", b"\xff\xc0\x80\xed\xa0\x80\xf4\x90\x80\x80a\x00b\xe4\xb8")


def main():
    # Named corpora only (make_seeds.py audio_streams), or all of them afresh.
    only = sys.argv[1:]
    if only:
        for target in only:
            shutil.rmtree(os.path.join(CORPUS, target), ignore_errors=True)
            if target == "audio_streams":
                with tempfile.TemporaryDirectory() as scratch:
                    audio_streams(scratch)
            else:
                globals()[target]()
        return
    shutil.rmtree(CORPUS, ignore_errors=True)
    command_line()
    with tempfile.TemporaryDirectory() as scratch:
        capture_ffmpeg(scratch)
        audio_streams(scratch)
    zips()
    checksums()
    dialog_buffers()
    texts()


if __name__ == "__main__":
    main()
