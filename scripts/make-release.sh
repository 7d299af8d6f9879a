#!/usr/bin/env bash
# Makes the download for users: dist/sorbelitune-<version>-win64.zip holding
# sorbelitune.exe and a Chinese read-me (README.txt) that names the download
# sources this build was configured with.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build-windows.sh" >/dev/null
exe="$root/build-win/sorbelitune.exe"
version="$(sed -n 's/^project(sorbelitune VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
sources="$(sed -n 's/^SORBELITUNE_DOWNLOAD_SOURCES:STRING=//p' "$root/build-win/CMakeCache.txt")"
archive="$root/dist/sorbelitune-$version-win64.zip"
mkdir -p "$root/dist"
python3 - "$root/res/README.txt.in" "$exe" "$archive" "$version" "$sources" <<'PY'
import sys, zipfile
template, exe, archive, version, sources = sys.argv[1:]
urls = [entry.split('|')[0] for entry in sources.split(';') if entry]
listing = '\n'.join(f'    {n}) {url}' for n, url in enumerate(urls, 1)) or '    （这个版本没有设置下载地址）'
text = open(template, encoding='utf-8').read().replace('@VERSION@', version).replace('@SOURCES@', listing)
# Notepad on every Windows version reads UTF-8 with a byte-order mark and CR LF.
readme = '\ufeff' + text.replace('\n', '\r\n')
stamp = (2024, 1, 1, 0, 0, 0)  # the same bytes on every build
with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name, data in (('sorbelitune.exe', open(exe, 'rb').read()), ('README.txt', readme.encode('utf-8'))):
        info = zipfile.ZipInfo(name, date_time=stamp)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        z.writestr(info, data)
PY
echo "$archive ($(stat -c %s "$archive") bytes; sorbelitune.exe $(stat -c %s "$exe") bytes)"
