#!/usr/bin/env python3
"""Checks that every include in src/ goes down the layers, never up or sideways.

base < system < screen < supply, batch < app; supply (getting FFmpeg) and
batch (converting files) are siblings and must not use each other. A file may
include anything in its own folder.
"""
import pathlib
import re
import sys

RANK = {"base": 0, "system": 1, "screen": 2, "supply": 3, "batch": 3, "app": 4}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def violations(src):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h", ".inc") or not path.is_file():
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in RANK:
            found.append(f"{path}: not in a layer folder ({', '.join(RANK)})")
            continue
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            folder = target.split("/")[0] if "/" in target else None
            if folder is None:
                if not (path.parent / target).exists() and target.endswith(".h"):
                    found.append(f"{path}: include \"{target}\" without its folder")
                continue
            if folder not in RANK:
                found.append(f"{path}: include \"{target}\" from outside the layers")
            elif folder != layer and RANK[folder] >= RANK[layer]:
                found.append(f"{path}: {layer} may not use {folder} (\"{target}\")")
    return found


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    found = violations(src)
    for line in found:
        print(line, file=sys.stderr)
    if found:
        print("Includes must go down the layers: base < system < screen < supply, batch < app", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
