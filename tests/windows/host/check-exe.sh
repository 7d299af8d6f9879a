#!/usr/bin/env bash
# Checks the built sorbelitune.exe: it imports only DLLs that every Windows
# has, none of the console and dialog functions that it looks up by name at
# run time, and it carries its manifest and version information.
set -euo pipefail
exe="$1"
failed=0

imports="$(x86_64-w64-mingw32-objdump -p "$exe")"
system_dlls='^(kernel32|msvcrt|advapi32|user32|gdi32|shell32|ole32|oleaut32|comdlg32|winhttp|bcrypt|crypt32|ws2_32|ntdll|secur32|shlwapi|version)\.dll$'
while read -r dll; do
  if ! [[ "${dll,,}" =~ $system_dlls ]]; then
    echo "imports a DLL that is not the system's: $dll"
    failed=1
  fi
done < <(sed -n 's/^\s*DLL Name: //p' <<<"$imports")

for function in GetStdHandle GetConsoleMode WriteConsoleW SetConsoleTextAttribute SetConsoleTitleW \
                GetConsoleProcessList GetConsoleWindow GetOpenFileNameW CommDlgExtendedError CoInitializeEx; do
  if grep -Eq "^\s+[0-9a-f]+\s+[0-9]+\s+$function\$" <<<"$imports"; then
    echo "imports $function, which must be looked up at its first call"
    failed=1
  fi
done

resources="$(x86_64-w64-mingw32-windres -i "$exe" -O rc 2>&1 || true)"
for expected in 'activeCodePage' 'longPathAware' 'asInvoker' 'ProductName' 'ProductVersion' '1.0.0' \
                'FILEVERSION 1, 0, 0, 0'; do
  if ! grep -q "$expected" <<<"$resources"; then
    echo "the resources lack: $expected"
    failed=1
  fi
done

[ "$failed" -eq 0 ] && echo "imports and resources of $exe are as they should be"
exit "$failed"
