#!/usr/bin/env bash
# Builds the Debian package and checks it as a user's machine would meet it:
# lintian finds no error; installed into a scratch root, the program runs and
# says its version, and its manual page renders (man -l) without a warning
# and names every option the program's usage text names; the package
# depends on ffmpeg and recommends nothing (the Linux build never downloads),
# its maintainer is the sorbelitune authors and its copyright file gives the
# MIT licence as Expat; packing it again gives the same bytes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
deb="$("$root/scripts/make-deb.sh")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "test-deb.sh: $*" >&2; exit 1; }

echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
lintian_status=0
lintian --fail-on error "$deb" >"$scratch/lintian" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$scratch/lintian" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports an error"

control="$(dpkg-deb -f "$deb")"
grep -Eq '^Depends: .*\bffmpeg\b' <<<"$control" || fail "no dependency on ffmpeg"
! grep -q '^Recommends:' <<<"$control" || fail "recommends what the Linux build never uses: $(grep '^Recommends:' <<<"$control")"
grep -q '^Maintainer: sorbelitune authors <' <<<"$control" || fail "the maintainer is not the sorbelitune authors"

dpkg-deb -x "$deb" "$scratch/root"
program="$scratch/root/usr/bin/sorbelitune"
page="$scratch/root/usr/share/man/man1/sorbelitune.1.gz"
for f in "$program" "$page" "$scratch/root/usr/share/doc/sorbelitune/copyright"; do
  [ -f "$f" ] || fail "missing from the package: ${f#"$scratch/root"}"
done
copyright="$scratch/root/usr/share/doc/sorbelitune/copyright"
grep -q '^License: Expat$' "$copyright" || fail "the copyright file does not give the Expat (MIT) licence"
grep -q '^Copyright: [0-9]* the sorbelitune authors$' "$copyright" || fail "the copyright file does not name the sorbelitune authors"
version="$(sed -n 's/^project(sorbelitune VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
[ "$("$program" -version)" = "sorbelitune $version" ] || fail "the installed program says: $("$program" -version)"

rendered="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$scratch/warnings")"
[ ! -s "$scratch/warnings" ] || fail "man -l warns: $(cat "$scratch/warnings")"
grep -q "sorbelitune $version" <<<"$rendered" || fail "the rendered page lacks its version"
for option in $("$program" -h | sed -n '/^选项:/,/^$/p' | grep -oE '(^|[ ,])-[a-z][a-z-]*' | tr -d ' ,'); do
  grep -qe "$option" <<<"$rendered" || fail "the rendered page does not name $option"
done

# Packed again later: the same bytes.
first="$(sha256sum <"$deb" | cut -c1-64)"
"$root/scripts/make-deb.sh" >/dev/null
[ "$(sha256sum <"$deb" | cut -c1-64)" = "$first" ] || fail "a second packing gave other bytes"
echo "package OK: installed -version, man -l, lintian without error, SHA-256 $first"
