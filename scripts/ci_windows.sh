#!/usr/bin/env bash
# The Windows stage of .ci/run: the Windows programs cross-built with mingw-w64 and their tests
# run under Wine (scripts/setup.sh windows), then every program checked to need no DLL beyond
# those Windows itself has, so that the programs run wherever they are copied.
#   scripts/ci_windows.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RECOLOR_WINDOWS_BUILD_DIR:-$root/build-windows}
cd "$root"

bash scripts/setup.sh windows

# The system's own DLLs, and the C runtime every Windows has; anything else (libstdc++-6.dll,
# libwinpthread-1.dll, libssp-0.dll) would have to ship beside the program.
system_dlls='^(kernel32|user32|gdi32|comdlg32|comctl32|shell32|shlwapi|ole32|oleaut32|advapi32|uxtheme|dwmapi|msvcrt|ucrtbase|ws2_32|bcrypt|version|api-ms-win-.*)\.dll$'
# The build's own programs: not googletest's, not CPack's copies, not those of a Wine prefix.
mapfile -t programs < <(find "$build" \( -name drive_c -o -name googletest -o -name CMakeFiles \
                             -o -name _CPack_Packages \) -prune -o -name '*.exe' -print | sort)
failures=0
for program in "${programs[@]}"; do
    while read -r dll; do
        if ! grep -qiE "$system_dlls" <<<"$dll"; then
            echo "${program#"$root"/} needs $dll" >&2
            failures=$((failures + 1))
        fi
    done < <(x86_64-w64-mingw32-objdump -p "$program" | awk '/DLL Name:/ {print $3}')
done
if ((failures)); then
    echo "ci_windows: $failures DLLs beyond Windows' own" >&2
    exit 1
fi
echo "ci_windows: ${#programs[@]} programs, none needs a DLL beyond Windows' own"
