#!/usr/bin/python3
# What a terminal of the given width shows after the bytes on standard input:
# one screen row per output line, trailing blanks removed, trailing empty rows
# dropped. Uses pyte (Debian's python3-pyte), seen by the system's python.
import sys

import pyte

columns = int(sys.argv[1])
screen = pyte.Screen(columns, 2000)
# The test's terminal passes "\n" on as it is; a user's turns it into CR LF.
screen.set_mode(pyte.modes.LNM)
stream = pyte.Stream(screen)
stream.feed(sys.stdin.buffer.read().decode("utf-8", errors="replace"))
rows = [line.rstrip() for line in screen.display]
while rows and not rows[-1]:
    rows.pop()
sys.stdout.write("".join(row + "\n" for row in rows))
