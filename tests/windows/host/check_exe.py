#!/usr/bin/env python3
"""Checks the built sorbelitune.exe by reading its PE headers directly.

  check_exe.py SORBELITUNE_EXE VERSION

- It imports only KERNEL32.dll and msvcrt.dll (both KnownDLLs, which Windows
  never looks for in the program's folder), and none of the console and
  dialog functions that it looks up by name at run time.
- It carries no link time (COFF header and resource directory stamps are 0).
- Its resources: the manifest; an icon group, the first one, with 16, 24,
  32, 48, 64 and 256 pixel images, each image as large as the group says;
  the version information with every version from VERSION and the texts
  Explorer shows.
Prints what is wrong and exits 1, or exits 0.
"""
import re
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ALLOWED_DLLS = {'kernel32.dll', 'msvcrt.dll'}
LOOKED_UP = ['GetStdHandle', 'GetConsoleMode', 'WriteConsoleW', 'SetConsoleTextAttribute', 'SetConsoleTitleW',
             'GetConsoleProcessList', 'GetConsoleWindow', 'GetOpenFileNameW', 'CommDlgExtendedError',
             'CoInitializeEx', 'SetDefaultDllDirectories']
ICON_SIZES = [16, 24, 32, 48, 64, 256]


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from('<I', data, 0x3C)[0]
        if data[pe:pe + 4] != b'PE\0\0':
            raise ValueError('not a PE file')
        _, sections, self.timestamp, _, _, optional_size, _ = struct.unpack_from('<HHIIIHH', data, pe + 4)
        optional = pe + 24
        if struct.unpack_from('<H', data, optional)[0] != 0x20B:
            raise ValueError('not a 64-bit PE file')
        self.directories = [struct.unpack_from('<II', data, optional + 112 + 8 * i) for i in range(16)]
        table = optional + optional_size
        self.sections = [struct.unpack_from('<IIII', data, table + 40 * i + 8) for i in range(sections)]

    def offset(self, rva):
        for virtual_size, address, raw_size, raw_pointer in self.sections:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw_pointer + rva - address
        raise ValueError(f'RVA {rva:#x} is in no section')

    def c_string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b'\0', start)].decode('ascii')

    def imports(self):
        """{dll name: [function names]}"""
        rva, _ = self.directories[1]
        result = {}
        position = self.offset(rva)
        while True:
            lookup, _, _, name, thunks = struct.unpack_from('<IIIII', self.data, position)
            if name == 0:
                return result
            functions = []
            entry = self.offset(lookup or thunks)
            while (value := struct.unpack_from('<Q', self.data, entry)[0]) != 0:
                if not value >> 63:
                    functions.append(self.c_string(value + 2))
                entry += 8
            result[self.c_string(name)] = functions
            position += 20

    def resources(self):
        """{(type, name): bytes} for resources named by number, and the stamps of the directories."""
        rva, _ = self.directories[2]
        found, stamps = {}, []
        if rva == 0:
            return found, stamps
        base = self.offset(rva)

        def walk(directory, path):
            _, stamp, _, _, named, numbered = struct.unpack_from('<IIHHHH', self.data, base + directory)
            stamps.append(stamp)
            for i in range(named + numbered):
                ident, target = struct.unpack_from('<II', self.data, base + directory + 16 + 8 * i)
                key = path + [None if ident >> 31 else ident]
                if target >> 31:
                    walk(target & 0x7FFFFFFF, key)
                else:
                    data_rva, size, _, _ = struct.unpack_from('<IIII', self.data, base + target)
                    start = self.offset(data_rva)
                    found.setdefault((key[0], key[1]), self.data[start:start + size])

        walk(0, [])
        return found, stamps


def version_blocks(data):
    """The VS_VERSIONINFO tree: (key, value, children) with text values decoded."""
    def block(position):
        length, value_length, kind = struct.unpack_from('<HHH', data, position)
        end = position + length
        key_start = position + 6
        key_end = key_start
        while data[key_end:key_end + 2] != b'\0\0':
            key_end += 2
        key = data[key_start:key_end].decode('utf-16-le')
        value_start = (key_end + 2 + 3) & ~3
        if kind == 1:
            raw = data[value_start:value_start + 2 * value_length]
            value = raw.decode('utf-16-le').rstrip('\0')
            value_end = value_start + 2 * value_length
        else:
            value = data[value_start:value_start + value_length]
            value_end = value_start + value_length
        children, child = [], (value_end + 3) & ~3
        while child < end:
            node, child_end = block(child)
            children.append(node)
            child = (child_end + 3) & ~3
        return (key, value, children), end

    return block(0)[0]


def check(exe, version):
    problems = []
    image = Image(open(exe, 'rb').read())

    imports = image.imports()
    for dll, functions in imports.items():
        if dll.lower() not in ALLOWED_DLLS:
            problems.append(f'imports {dll} ({", ".join(functions)}): only KERNEL32 and msvcrt may be imported')
        for function in functions:
            if function in LOOKED_UP:
                problems.append(f'imports {function}, which must be looked up at its first call')
    if {dll.lower() for dll in imports} != ALLOWED_DLLS:
        problems.append(f'the imports are {sorted(imports)}, not KERNEL32 and msvcrt')

    if image.timestamp != 0:
        problems.append(f'the COFF header carries a link time ({image.timestamp})')
    resources, stamps = image.resources()
    if any(stamps):
        problems.append('the resource directory carries a time')

    manifest = resources.get((RT_MANIFEST, 1), b'').decode('utf-8', 'replace')
    for expected in ('activeCodePage', 'longPathAware', 'asInvoker', f'version="{version}.0"'):
        if expected not in manifest:
            problems.append(f'the manifest lacks {expected}')

    groups = sorted(name for kind, name in resources if kind == RT_GROUP_ICON)
    if not groups:
        problems.append('no icon')
    else:
        group = resources[(RT_GROUP_ICON, groups[0])]
        _, kind, count = struct.unpack_from('<HHH', group, 0)
        sizes = []
        for i in range(count):
            width, height, _, _, _, bits, size, ident = struct.unpack_from('<BBBBHHIH', group, 6 + 14 * i)
            pixels = width or 256
            sizes.append(pixels)
            image_data = resources.get((RT_ICON, ident))
            if image_data is None or len(image_data) != size:
                problems.append(f'the {pixels} px icon image {ident} is missing or not {size} bytes')
            elif image_data.startswith(b'\x89PNG\r\n\x1a\n'):
                if struct.unpack_from('>II', image_data, 16) != (pixels, pixels):
                    problems.append(f'the {pixels} px PNG image has another size')
            elif struct.unpack_from('<Iii', image_data, 0) != (40, pixels, 2 * pixels) or bits != 32:
                problems.append(f'the {pixels} px bitmap image has another size or depth')
        if kind != 1 or sorted(sizes) != ICON_SIZES:
            problems.append(f'the icon has the sizes {sorted(sizes)}, not {ICON_SIZES}')

    if (RT_VERSION, 1) not in resources:
        problems.append('no version information')
    else:
        key, fixed, children = version_blocks(resources[(RT_VERSION, 1)])
        major, minor, patch = (int(n) for n in version.split('.'))
        numbers = ((major << 16) | minor, patch << 16)
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from('<IIIIII', fixed, 0)
        if key != 'VS_VERSION_INFO' or signature != 0xFEEF04BD:
            problems.append('the version information is malformed')
        if (file_ms, file_ls) != numbers or (product_ms, product_ls) != numbers:
            problems.append(f'the fixed file and product versions are not {version}.0')
        texts = {}
        for name, _, tables in children:
            if name == 'StringFileInfo':
                for _, _, strings in tables:
                    texts.update({string: value for string, value, _ in strings})
        expected = {
            'FileVersion': version,
            'ProductVersion': version,
            'ProductName': 'sorbelitune',
            'OriginalFilename': 'sorbelitune.exe',
            'FileDescription': 'sorbelitune - 视频转 M4A',
        }
        for name, value in expected.items():
            if texts.get(name) != value:
                problems.append(f'{name} is {texts.get(name)!r}, not {value!r}')
        if not re.fullmatch(r'版权所有 © \d{4} sorbelitune 的作者们', texts.get('LegalCopyright', '')):
            problems.append(f'LegalCopyright is {texts.get("LegalCopyright")!r}')
    return problems


def main():
    exe, version = sys.argv[1:]
    problems = check(exe, version)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f'imports, resources and stamps of {exe} are as they should be')
    return 0


if __name__ == '__main__':
    sys.exit(main())
