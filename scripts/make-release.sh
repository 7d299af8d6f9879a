#!/usr/bin/env bash
# Makes the download for users: dist/sorbelitune-<version>-win64.zip holding
# sorbelitune.exe, a Chinese read-me (README.txt) that names the download
# sources this build was configured with, and the licence (LICENSE.txt, the
# MIT licence of LICENSE); beside it the zip's SHA-256 in sha256sum's form
# (dist/sorbelitune-<version>-win64.zip.sha256).
#
# One commit gives the same bytes every time: the .exe carries no link time,
# and the zip's entries have a fixed order and the last commit's date
# (SOURCE_DATE_EPOCH when that is set). scripts/check-reproducible.sh checks it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if ! SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct 2>/dev/null)"; then
    echo "make-release.sh: no git history here; set SOURCE_DATE_EPOCH to the release's date" >&2
    exit 1
  fi
fi
export SOURCE_DATE_EPOCH
build="${SORBELITUNE_WINDOWS_BUILD:-$root/build-win}"
export SORBELITUNE_WINDOWS_BUILD="$build"
"$root/scripts/build-windows.sh" >/dev/null
exe="$build/sorbelitune.exe"
version="$(sed -n 's/^project(sorbelitune VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
sources="$(sed -n 's/^SORBELITUNE_DOWNLOAD_SOURCES:STRING=//p' "$build/CMakeCache.txt")"
name="sorbelitune-$version-win64.zip"
archive="$root/dist/$name"
mkdir -p "$root/dist"
python3 - "$root/res/README.txt.in" "$root/LICENSE" "$exe" "$archive" "$version" "$sources" "$SOURCE_DATE_EPOCH" <<'PY'
import sys, time, zipfile
template, licence, exe, archive, version, sources, epoch = sys.argv[1:]
urls = [entry.split('|')[0] for entry in sources.split(';') if entry]
listing = '\n'.join(f'    {n}) {url}' for n, url in enumerate(urls, 1)) or '    （这个版本没有设置下载地址）'
text = open(template, encoding='utf-8').read().replace('@VERSION@', version).replace('@SOURCES@', listing)
# Notepad on every Windows version reads UTF-8 with a byte-order mark and CR LF.
readme = '\ufeff' + text.replace('\n', '\r\n')
licence_text = open(licence, encoding='utf-8').read().replace('\n', '\r\n')
# ZIP dates have no time zone and start in 1980: the commit's date in UTC.
stamp = max(time.gmtime(int(epoch))[:6], (1980, 1, 1, 0, 0, 0))
with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name, data in (('sorbelitune.exe', open(exe, 'rb').read()), ('README.txt', readme.encode('utf-8')),
                       ('LICENSE.txt', licence_text.encode('utf-8'))):
        info = zipfile.ZipInfo(name, date_time=stamp)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 3
        info.external_attr = 0o644 << 16
        z.writestr(info, data)
PY
(cd "$root/dist" && sha256sum "$name" >"$name.sha256")
echo "$archive ($(stat -c %s "$archive") bytes; sorbelitune.exe $(stat -c %s "$exe") bytes)"
echo "$archive.sha256: $(cut -c1-64 "$archive.sha256")"
