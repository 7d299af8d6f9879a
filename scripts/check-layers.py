#!/usr/bin/env python3
"""Checks that src/ uses its layers downwards only, from what the compiler read.

Each layer uses only the layers USES lists for it (and its own folder):
base < system < ffmpeg < convert < batch, with supply (getting FFmpeg) and
screen (the console) beside them: neither is used by the others, so only app
shows anything on the screen. Only screen and app write to standard output
or error themselves (CONSOLE_LAYERS).

    scripts/check-layers.py BUILD [SRC]

BUILD is a Ninja build of the tree, already built, that compiles each file of
src/ on its own and each header on its own too (cmake/headers_alone.cmake: a
one-line file BUILD/headers_alone/<header>.cpp for each). Three readings:
  - the headers each object was compiled from, as the compiler wrote them
    down (ninja -t deps): whatever way a header was reached (angle brackets,
    "..", a macro, in a file or in a header), its real path names its layer;
  - the symbols each object needs (nm): one defined in the tree, weakly or
    not, must be defined in the object's own layer or one it uses, so that a
    function of a higher layer declared by hand is found too, or a template
    declared below and instantiated above; and the C library's and the
    iostreams' ways to standard output and error (CONSOLE_SYMBOLS) are for
    CONSOLE_LAYERS alone;
  - the include lines of every file, for headers that no object of their own
    layer compiles.
An object of the build that cannot be told to be one file's (a unity build
compiles several as one) fails the check, as does a header compiled on its
own by no object.
"""
import functools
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
CONSOLE_LAYERS = {"screen", "app"}
# The symbols through which an object reaches standard output or error
# (stdin comes with them on Windows, one function for the three), as nm
# names them on Linux (glibc, libstdc++) and on Windows (MinGW-w64).
CONSOLE_SYMBOLS = {
    "stdout": "stdout", "stderr": "stderr", "_IO_2_1_stdout_": "stdout", "_IO_2_1_stderr_": "stderr",
    "__acrt_iob_func": "stdout/stderr", "__iob_func": "stdout/stderr", "_iob": "stdout/stderr",
    "__imp___acrt_iob_func": "stdout/stderr", "__imp___iob_func": "stdout/stderr", "__imp__iob": "stdout/stderr",
    **{name: name for name in ("printf", "vprintf", "puts", "putchar", "putchar_unlocked", "perror", "psignal",
                               "wprintf", "vwprintf", "putwchar", "_putws", "__printf_chk", "__vprintf_chk",
                               "__mingw_printf", "__mingw_vprintf", "__ms_printf", "__ms_vprintf",
                               "error", "error_at_line", "warn", "warnx", "err", "errx", "vwarn", "vwarnx")},
    **{f"_ZSt{len(stream)}{stream}": f"std::{stream}" for stream in ("cout", "cerr", "clog", "wcout", "wcerr",
                                                                      "wclog")},
    **{f"__imp_{name}": name for name in ("WriteConsoleW", "WriteConsoleA", "GetStdHandle")},
}
# The build's folder of one-line files that each include one header.
HEADERS_ALONE = "headers_alone"
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.MULTILINE)
HEADER_SUFFIXES = (".h", ".inc")


# A file's real path: a build or a tree reached through a link is still read.
real_path = functools.lru_cache(maxsize=None)(os.path.realpath)


def may_use(user, used):
    return used == user or used in USES[user]


class Tree:
    def __init__(self, src):
        self.src = src.resolve()

    def layer_of(self, path):
        """The layer folder of a file under src/, None for a file outside it."""
        try:
            parts = pathlib.Path(real_path(path)).relative_to(self.src).parts
        except ValueError:
            return None
        return parts[0] if len(parts) > 1 and parts[0] in USES else "?"

    def name(self, path):
        return str(pathlib.Path(real_path(path)).relative_to(self.src))

    def headers(self):
        return sorted(self.name(p) for p in self.src.rglob("*.h") if p.is_file())


def ninja(build, *tool):
    return subprocess.run(["ninja", "-C", str(build), "-t", *tool], check=True, capture_output=True,
                          text=True).stdout


def compiled_objects(build):
    """Every object the build compiles from C++, built or not."""
    objects = []
    for line in ninja(build, "targets", "all").splitlines():
        output, _, rule = line.rpartition(": ")
        if rule.startswith("CXX_COMPILER") and not output.endswith((".gch", ".pch")):
            objects.append(str((build / output).resolve()))
    return objects


def ninja_deps(build):
    """{object: [source, header, ...]} with absolute paths, from Ninja's log;
    an object whose record is older than the object maps to None."""
    deps = {}
    current = None
    for line in ninja(build, "deps").splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            output, _, state = line.partition(": ")
            current = str((build / output).resolve())
            deps[current] = [] if state.rstrip().endswith("(VALID)") else None
            if deps[current] is None:
                current = None
        elif current is not None:
            deps[current].append(real_path(build / line.strip()))
    return deps


def nm_program(build):
    cache = (build / "CMakeCache.txt").read_text(encoding="utf-8", errors="replace")
    found = re.search(r"^CMAKE_NM:FILEPATH=(.+)$", cache, re.MULTILINE)
    return found.group(1) if found and found.group(1).strip() else "nm"


def symbols(nm, objects):
    """{object: (defined, needed)}; a weak definition counts as one."""
    out = subprocess.run([nm, "-A", *objects], check=True, capture_output=True, text=True).stdout
    table = {o: (set(), set()) for o in objects}
    for line in out.splitlines():
        # "object:[value] letter name"; a mangled name holds no colon
        head, _, rest = line.rpartition(":")
        fields = rest.split()
        if head not in table or len(fields) < 2:
            continue
        letter, name = (fields[0], fields[1]) if len(fields) == 2 else (fields[1], fields[2])
        defined, needed = table[head]
        if letter == "U":
            needed.add(name)
        elif (letter.isupper() and letter != "N") or letter in "uvw":
            defined.add(name)
    return table


class Units:
    """The objects of the build that are one file of src/ each: {object:
    (layer, file)}, a header compiled on its own counting as that header;
    and what makes the build unreadable."""

    def __init__(self, tree, build):
        self.units = {}
        self.found = []
        self.alone = set()  # headers compiled on their own
        self.deps = deps = ninja_deps(build)
        stubs = build.resolve() / HEADERS_ALONE
        unread = []
        for obj in compiled_objects(build):
            files = deps.get(obj)
            if not files:
                unread.append(obj)
                continue
            source = pathlib.Path(files[0])
            if source.is_relative_to(stubs):
                self.header_alone(tree, build, obj, source.relative_to(stubs), files)
            elif tree.layer_of(source) is not None:
                self.add(tree, obj, source)
            else:
                self.outside(tree, build, obj, files)
        if unread:
            self.found.append(f"{build}: no record of what {len(unread)} objects were compiled from, such as "
                              f"{os.path.relpath(unread[0], build)}; build everything first")

    def add(self, tree, obj, path):
        layer = tree.layer_of(path)
        if layer == "?":
            self.found.append(f"{tree.name(path)}: not in a layer folder ({', '.join(USES)})")
        else:
            self.units[obj] = (layer, tree.name(path))

    def header_alone(self, tree, build, obj, stub, files):
        header = tree.src / str(stub).removesuffix(".cpp")
        if str(header) not in files[1:]:
            self.found.append(f"{os.path.relpath(obj, build)}: compiled from {HEADERS_ALONE}/{stub} without "
                              f"reading {tree.name(header)}")
            return
        self.alone.add(tree.name(header))
        self.add(tree, obj, header)

    def outside(self, tree, build, obj, files):
        # Tests and tools are no layer's; one that compiles a file of src/
        # inside its own (a unity build) hides which layer each symbol is of.
        sources = [tree.name(f) for f in files[1:] if tree.layer_of(f) is not None and not f.endswith(HEADER_SUFFIXES)]
        if sources:
            what = f"{len(sources)} files of src/ ({sources[0]}...)" if len(sources) > 1 else sources[0]
            self.found.append(f"{os.path.relpath(obj, build)}: compiles {what} inside another file, which hides "
                              "their layers: a unity build (SORBELITUNE_UNITY_BUILD) cannot be checked")


def compiled_violations(tree, build):
    read = Units(tree, build)
    found = read.found
    for obj, (layer, source) in read.units.items():
        for header in read.deps[obj][1:]:
            used = tree.layer_of(header)
            if used == "?":
                found.append(f"{source}: reads {tree.name(header)}, which is in no layer")
            elif used is not None and not may_use(layer, used):
                found.append(f"{source}: {layer} may not use {used} (reads {tree.name(header)})")
    if not read.units:
        if not found:
            found.append(f"{build}: no compiled file of {tree.src} recorded; build it first")
        return found
    found += headers_not_alone(tree, build, read)
    found += symbol_violations(build, read.units)
    return found


def headers_not_alone(tree, build, read):
    windows = any(source.endswith("_windows.cpp") for _, source in read.units.values())
    other_system = "_posix.h" if windows else "_windows.h"
    missing = [h for h in tree.headers() if h not in read.alone and not h.endswith(other_system)]
    if not read.alone and missing:
        return [f"{build}: compiles no header on its own (cmake/headers_alone.cmake: configure with "
                "SORBELITUNE_HEADERS_ALONE=ON and build everything)"]
    return [f"{header}: compiled on its own by no object of {build}" for header in missing]


def symbol_violations(build, units):
    found = []
    objects = sorted(o for o in units if os.path.exists(o))
    table = symbols(nm_program(build), objects)
    defined_in = {}  # symbol: the layers whose objects define it
    for obj in objects:
        for name in table[obj][0]:
            defined_in.setdefault(name, set()).add(units[obj][0])
    reported = set()
    for obj in objects:
        layer, source = units[obj]
        for name in sorted(table[obj][1]):
            key = (source, name)
            if key in reported:
                continue
            owners = defined_in.get(name, set())
            if name in CONSOLE_SYMBOLS and layer not in CONSOLE_LAYERS:
                reported.add(key)
                found.append(f"{source}: only {' and '.join(sorted(CONSOLE_LAYERS))} may write to standard output "
                             f"or error ({layer} needs {CONSOLE_SYMBOLS[name]})")
            elif owners and not any(may_use(layer, used) for used in owners):
                reported.add(key)
                found.append(f"{source}: {layer} may not use {sorted(owners)[0]} (needs {demangle(name)})")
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
        print(f"and only {' and '.join(sorted(CONSOLE_LAYERS))} write to standard output or error.", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
