#!/usr/bin/env bash
# Makes the Debian package of the Linux build:
# dist/sorbelitune_<version>_<arch>.deb with /usr/bin/sorbelitune, its manual
# page (res/sorbelitune.1.in) and the copyright and changelog under
# /usr/share/doc/sorbelitune (the MIT licence, as Debian's Expat). It depends
# on ffmpeg and on the libraries the program is linked with (dpkg-shlibdeps),
# and recommends nothing: the Linux build never downloads FFmpeg, so the
# libraries a download would load are never used.
# The maintainer is "sorbelitune authors" at the last commit's address.
#
# One commit gives the same bytes every time: the build keeps no path of this
# tree, every date is the last commit's (SOURCE_DATE_EPOCH when that is set),
# and dpkg-deb stores the files in a fixed order with root as their owner.
#   scripts/make-deb.sh            prints the package's path
# SORBELITUNE_DEB_BUILD names the build folder (default build-deb).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if ! SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct 2>/dev/null)"; then
    echo "make-deb.sh: no git history here; set SOURCE_DATE_EPOCH to the release's date" >&2
    exit 1
  fi
fi
export SOURCE_DATE_EPOCH
maintainer="${SORBELITUNE_MAINTAINER:-sorbelitune authors <$(git -C "$root" log -1 --format='%ae' 2>/dev/null || echo 'sorbelitune@localhost')>}"
version="$(sed -n 's/^project(sorbelitune VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
arch="$(dpkg --print-architecture)"
build="${SORBELITUNE_DEB_BUILD:-$root/build-deb}"

# Release build of the program alone, with Debian's hardening flags
# (dpkg-buildflags) and no path of this tree in the binary. A unity build
# (the files compiled sixteen at a time) takes half the time.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags="$(cd "$root" && dpkg-buildflags --get CPPFLAGS) $(cd "$root" && dpkg-buildflags --get CXXFLAGS)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORBELITUNE_TESTS=OFF "${launcher[@]}" \
      -DSORBELITUNE_UNITY_BUILD=ON \
      -DCMAKE_CXX_FLAGS="$flags -ffile-prefix-map=$root=. -ffile-prefix-map=$build=." \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" --target sorbelitune -j2 >/dev/null

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
pkg="$stage/sorbelitune"
umask 022
install -d "$pkg/DEBIAN" "$pkg/usr/bin" "$pkg/usr/share/man/man1" "$pkg/usr/share/doc/sorbelitune"
install -m 0755 "$build/sorbelitune" "$pkg/usr/bin/sorbelitune"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$pkg/usr/bin/sorbelitune"

date_of() { LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" "$@"; }
year="$(date_of +%Y)"
sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$(date_of +%Y-%m-%d)/g" "$root/res/sorbelitune.1.in" |
  gzip -9n >"$pkg/usr/share/man/man1/sorbelitune.1.gz"
sed -e "s/@YEAR@/$year/g" "$root/res/copyright.in" >"$pkg/usr/share/doc/sorbelitune/copyright"
printf 'sorbelitune (%s) unstable; urgency=medium\n\n  * 版本 %s。\n\n -- %s  %s\n' \
  "$version" "$version" "$maintainer" "$(date_of -R)" | gzip -9n >"$pkg/usr/share/doc/sorbelitune/changelog.gz"

# The libraries the program is linked with, as dpkg-shlibdeps names them; it
# reads the package's name from a control file of its own.
mkdir -p "$stage/debian"
printf 'Source: sorbelitune\n\nPackage: sorbelitune\nArchitecture: any\n' >"$stage/debian/control"
shlibs="$(cd "$stage" && dpkg-shlibdeps -O -e sorbelitune/usr/bin/sorbelitune 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"

cat >"$pkg/DEBIAN/control" <<CONTROL
Package: sorbelitune
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$pkg" | cut -f1)
Depends: ${shlibs:+$shlibs, }ffmpeg
Section: sound
Priority: optional
Description: turns the sound track of videos into .m4a files (AAC)
 sorbelitune runs FFmpeg once per video to turn its sound track into a
 file ending in .m4a (AAC audio in MP4), beside the video or in a chosen
 folder. It shows a live progress line, converts several files at once,
 takes whole folders, never writes over a file the user has, and explains
 failures in plain Chinese. Its messages and manual page are in Chinese.
CONTROL
(cd "$pkg" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"
find "$pkg" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +

mkdir -p "$root/dist"
deb="$root/dist/sorbelitune_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" >/dev/null
echo "$deb"
