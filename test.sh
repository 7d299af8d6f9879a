#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs every test: the layers
# of src/, the layout of the C++ files, the Linux suite, the Debian package
# (built, checked by lintian, installed into a scratch root, its manual page
# rendered), the same suite under AddressSanitizer/UBSan/LeakSanitizer, a
# short run of every fuzzer, and the Windows program under Wine. A file laid out wrongly fails the run at the end, after the tests.
#   ./test.sh          everything (what CI runs)
#   ./test.sh quick    the layers, the layout and the Linux suite: a developer's loop
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mode="${1:-full}"
"$here/scripts/install-deps.sh"

echo "== Layers of src/"
python3 "$here/scripts/check-layers.py"

echo "== Layout of the C++ files"
layout=0
"$here/scripts/check-format.sh" || layout=1

echo "== Linux suite"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORBELITUNE_STRICT=ON >/dev/null
cmake --build "$here/build"
(cd "$here/build" && ctest --output-on-failure -j2 --timeout 300)
[ "$mode" = quick ] && exit "$layout"

echo "== Debian package"
"$here/scripts/test-deb.sh"

echo "== Sanitizers"
"$here/scripts/test-sanitizers.sh"

echo "== Fuzzers (short runs)"
"$here/fuzz/run.sh" "${FUZZ_SECONDS:-30}"

echo "== Windows program under Wine"
"$here/scripts/test-windows.sh"
exit "$layout"
