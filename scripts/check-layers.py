#!/usr/bin/env python3
"""Checks that src/ uses its layers downwards only, from what the compiler read.

Each layer uses only the layers USES lists for it (and its own folder):
base < system < ffmpeg < convert < batch, with supply (getting FFmpeg) and
screen (the console) beside them: neither is used by the others, so only app
shows anything on the screen.

    scripts/check-layers.py BUILD [SRC]

BUILD is a Ninja build of the tree, already built. Three readings:
  - the headers each object was compiled from, as the compiler wrote them
    down (ninja -t deps): whatever way a header was reached (angle brackets,
    "..", a macro), its real path names its layer;
  - the symbols each object needs (nm): one defined in the tree must be
    defined in the object's own layer or a lower one, so that a function of
    a higher layer declared by hand is found too;
  - the include lines of every file, for headers that no object of their own
    layer compiles.
"""
import os
import pathlib
import re
import subprocess
import sys

USES = {
    "base": set(),
    "system": {"base"},
    "screen": {"base", "system"},
    "supply": {"base", "system"},
    "ffmpeg": {"base", "system"},
    "convert": {"base", "system", "ffmpeg"},
    "batch": {"base", "system", "ffmpeg", "convert"},
    "app": {"base", "system", "screen", "supply", "ffmpeg", "convert", "batch"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.MULTILINE)
# nm's letters for a definition that is the object's own, not a weak copy of
# inline or template code that every user of a header carries.
STRONG = set("TDBRGS")


def may_use(user, used):
    return used == user or used in USES[user]


class Tree:
    def __init__(self, src):
        self.src = src.resolve()

    def layer_of(self, path):
        """The layer folder of a file under src/, None for a file outside it."""
        try:
            parts = pathlib.Path(os.path.realpath(path)).relative_to(self.src).parts
        except ValueError:
            return None
        return parts[0] if len(parts) > 1 and parts[0] in USES else "?"

    def name(self, path):
        return str(pathlib.Path(os.path.realpath(path)).relative_to(self.src))


def ninja_deps(build):
    """{object: [source, header, ...]} with absolute paths, from Ninja's log."""
    out = subprocess.run(["ninja", "-C", str(build), "-t", "deps"], check=True, capture_output=True,
                         text=True).stdout
    deps = {}
    current = None
    for line in out.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            current = str((build / line.split(":", 1)[0]).resolve())
            deps[current] = []
        elif current is not None:
            deps[current].append(os.path.normpath(build / line.strip()))
    return deps


def nm_program(build):
    cache = (build / "CMakeCache.txt").read_text(encoding="utf-8", errors="replace")
    found = re.search(r"^CMAKE_NM:FILEPATH=(.+)$", cache, re.MULTILINE)
    return found.group(1) if found and found.group(1).strip() else "nm"


def symbols(nm, objects):
    """{object: (defined strongly, defined at all, needed)}"""
    out = subprocess.run([nm, "-A", *objects], check=True, capture_output=True, text=True).stdout
    table = {o: (set(), set(), set()) for o in objects}
    for line in out.splitlines():
        # "object:[value] letter name"; a mangled name holds no colon
        head, _, rest = line.rpartition(":")
        fields = rest.split()
        if head not in table or len(fields) < 2:
            continue
        letter, name = (fields[0], fields[1]) if len(fields) == 2 else (fields[1], fields[2])
        strong, defined, needed = table[head]
        if letter == "U":
            needed.add(name)
        elif letter.isupper() or letter in "uvw":
            defined.add(name)
            if letter in STRONG:
                strong.add(name)
    return table


def compiled_violations(tree, build):
    found = []
    deps = ninja_deps(build)
    units = {}  # object: (layer, source name)
    for obj, files in deps.items():
        if not files:
            continue
        layer = tree.layer_of(files[0])
        if layer is None:
            continue  # tests, generated files: not part of the layers
        if layer == "?":
            found.append(f"{tree.name(files[0])}: not in a layer folder ({', '.join(USES)})")
            continue
        units[obj] = (layer, tree.name(files[0]))
        for header in files[1:]:
            used = tree.layer_of(header)
            if used == "?":
                found.append(f"{tree.name(files[0])}: reads {tree.name(header)}, which is in no layer")
            elif used is not None and not may_use(layer, used):
                found.append(f"{tree.name(files[0])}: {layer} may not use {used} (reads {tree.name(header)})")
    if not units:
        found.append(f"{build}: no compiled file of {tree.src} recorded; build it first")
        return found

    objects = sorted(o for o in units if os.path.exists(o))
    table = symbols(nm_program(build), objects)
    strong_in = {}  # symbol: layers defining it as their own
    defined_in = {}
    for obj in objects:
        layer = units[obj][0]
        strong, defined, _ = table[obj]
        for name in strong:
            strong_in.setdefault(name, set()).add(layer)
        for name in defined:
            defined_in.setdefault(name, set()).add(layer)
    reported = set()
    for obj in objects:
        layer, source = units[obj]
        for name in sorted(table[obj][2]):
            owners = strong_in.get(name)
            if not owners or any(may_use(layer, used) for used in defined_in.get(name, ())):
                continue
            key = (source, name)
            if key in reported:
                continue
            reported.add(key)
            used = sorted(owners)[0]
            found.append(f"{source}: {layer} may not use {used} (needs {demangle(name)})")
    return found


def demangle(name):
    try:
        return subprocess.run(["c++filt", name], check=True, capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return name


def written_violations(tree):
    """Include lines of every file, headers and tables included: what the
    compiled units do not cover (a header only a higher layer includes)."""
    found = []
    for path in sorted(tree.src.rglob("*")):
        if path.suffix not in (".cpp", ".h", ".inc") or not path.is_file():
            continue
        layer = tree.layer_of(path)
        if layer == "?":
            found.append(f"{tree.name(path)}: not in a layer folder ({', '.join(USES)})")
            continue
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            for base in (path.parent, tree.src):
                candidate = base / target
                if candidate.is_file():
                    break
            else:
                continue  # a system header
            used = tree.layer_of(candidate)
            if used == "?":
                found.append(f"{tree.name(path)}: include \"{target}\" from outside the layers")
            elif not may_use(layer, used):
                found.append(f"{tree.name(path)}: {layer} may not use {used} (\"{target}\")")
            elif "/" not in target and used != layer:
                found.append(f"{tree.name(path)}: include \"{target}\" without its folder")
    return found


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = pathlib.Path(sys.argv[1]).resolve()
    src = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else pathlib.Path(__file__).resolve().parent.parent / "src"
    tree = Tree(src)
    found = list(dict.fromkeys(compiled_violations(tree, build) + written_violations(tree)))
    for line in found:
        print(line, file=sys.stderr)
    if found:
        print("Each layer uses only the layers below it:", file=sys.stderr)
        for layer, uses in USES.items():
            print(f"  {layer}: {', '.join(sorted(uses)) or 'nothing'}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
