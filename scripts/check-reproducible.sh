#!/usr/bin/env bash
# Builds the release of the last commit twice, each time in a fresh clone
# with a build folder of its own (so neither a path nor a leftover can hide
# a difference), and compares the SHA-256 of the two .exe files, of the two
# zips and of the two Debian packages. Exit 0 when every pair is identical.
#   scripts/check-reproducible.sh        (about 2 x 5 minutes on 2 cores)
# Uncommitted changes are not part of it: commit first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
commit="$(git -C "$root" rev-parse HEAD)"
echo "commit $commit"

for copy in first second; do
  git clone -q --no-hardlinks "$root" "$work/$copy"
  git -C "$work/$copy" checkout -q "$commit"
  # Only SOURCE_DATE_EPOCH from the clone's history, never the caller's.
  (unset SOURCE_DATE_EPOCH SORBELITUNE_WINDOWS_BUILD; "$work/$copy/scripts/make-release.sh" >/dev/null)
  (unset SOURCE_DATE_EPOCH SORBELITUNE_DEB_BUILD; "$work/$copy/scripts/make-deb.sh" >/dev/null)
done

deb_first="$(sha256sum <"$(ls "$work"/first/dist/*.deb)" | cut -c1-64)"
deb_second="$(sha256sum <"$(ls "$work"/second/dist/*.deb)" | cut -c1-64)"
echo "Debian package: $deb_first / $deb_second"

status=0
for copy in first second; do
  exe="$work/$copy/build-win/sorbelitune.exe"
  zip="$(ls "$work/$copy"/dist/*.zip)"
  sums[0]="$(sha256sum <"$exe" | cut -c1-64)"
  sums[1]="$(sha256sum <"$zip" | cut -c1-64)"
  echo "$copy build: sorbelitune.exe ${sums[0]}  $(basename "$zip") ${sums[1]}"
  if [ "$(cut -c1-64 "$zip.sha256")" != "${sums[1]}" ]; then
    echo "  the .sha256 file beside the zip does not match it"
    status=1
  fi
  declare "exe_$copy=${sums[0]}" "zip_$copy=${sums[1]}"
done
if [ "$exe_first" = "$exe_second" ] && [ "$zip_first" = "$zip_second" ] && [ "$deb_first" = "$deb_second" ]; then
  echo "reproducible: both builds gave the same sorbelitune.exe, the same zip and the same .deb"
else
  echo "NOT reproducible: the two builds differ"
  cmp -l "$work/first/build-win/sorbelitune.exe" "$work/second/build-win/sorbelitune.exe" | head -n 20 || true
  status=1
fi
exit "$status"
