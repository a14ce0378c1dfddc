#!/usr/bin/env bash
# shellcheck disable=SC2317 # conditions are functions that wait_until calls
# Makes the Windows packages from a finished Windows build and tries them as a user would, under
# Wine in a prefix of its own: the zip holds the programs and the texts and nothing that needs a
# DLL beside it; the installer is 64-bit, installs silently without administrator rights into
# the user's programs folder with a Start-menu entry and an uninstall entry in HKCU; the
# installed window opens and closes; the uninstaller leaves nothing behind. Run twice, in English
# and in Japanese, since the entry's name follows the user's language.
#   windows_installer_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Polls a condition, once a tenth of a second, for at most the given seconds.
wait_until() {
    local seconds=$1 tries
    shift
    for ((tries = seconds * 10; tries > 0; tries--)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# On a display of its own (xvfb-run): starts the installed window, waits for it to show, and
# closes it as its close box would.
open_and_close_window() {
    local program=$1 started
    wine "$program" &
    started=$!
    # The window's caption begins with its Japanese title.
    shown() { xdotool search --onlyvisible --name "^乗算＆加算色変換ソフト" >/dev/null 2>&1; }
    if ! wait_until 30 shown; then
        kill "$started" 2>/dev/null
        fail "the window did not appear within 30 seconds"
    fi
    echo "the window \"$(xdotool search --onlyvisible --name "^乗算＆加算色変換ソフト" getwindowname | head -1)\" appeared"
    # Without /f, taskkill asks the window to close.
    wine taskkill /im recolor.exe >/dev/null 2>&1
    closed() { ! kill -0 "$started" 2>/dev/null; }
    if wait_until 10 closed; then
        wait "$started" || fail "recolor.exe exited with status $?"
    else
        kill "$started" 2>/dev/null
        fail "the window did not close within 10 seconds"
    fi
    echo "and closed"
    # Before the display goes, the processes that keep it open must.
    wineserver -w
}
if [[ ${1-} == --window ]]; then
    open_and_close_window "$2"
    exit
fi

build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d "$build/windows-package-test.XXXXXX")
export WINEPREFIX=$scratch/wine-prefix
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
finish() {
    WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap finish EXIT

echo "== cpack"
cpack --config "$build/CPackConfig.cmake" -B "$scratch/packages" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack"; }
zip=$(ls "$scratch"/packages/recolor-*-win64.zip)
installer=$(ls "$scratch"/packages/recolor-*-win64.exe)
version=$(basename "$zip" -win64.zip)
version=${version#recolor-}
echo "$(basename "$zip"), $(basename "$installer")"

echo "== the zip"
unzip -Z1 "$zip" | sort >"$scratch/zip-list"
folder=recolor-$version-win64
expected=("$folder/LICENSE.txt" "$folder/README.txt" "$folder/recolor-cli.exe")
if grep -qx "$folder/recolor.exe" "$scratch/zip-list"; then
    with_window=1
    expected+=("$folder/recolor.exe" "$folder/sample-photograph-ATTRIBUTION.txt")
else
    with_window=0
    echo "(a build without the window program: recolor-cli.exe alone)"
fi
printf '%s\n' "${expected[@]}" | sort >"$scratch/zip-expected"
# Directory entries aside, the zip holds exactly these.
grep -v '/$' "$scratch/zip-list" | diff -u "$scratch/zip-expected" - ||
    fail "the zip holds other files than expected"
unzip -q "$zip" -d "$scratch/unpacked"
unpacked=$scratch/unpacked/$folder
# Windows itself provides these; anything else would have to travel with the programs.
readonly system_dlls='^(KERNEL32|USER32|GDI32|COMDLG32|COMCTL32|SHELL32|ole32|OLEAUT32|ADVAPI32|UxTheme|SHLWAPI|msvcrt|api-ms-win-crt-[a-z0-9-]+|ucrtbase|WS2_32|bcrypt|CRYPT32|dwmapi)\.dll$'
for program in "$unpacked"/*.exe; do
    file -b "$program" | grep -q '^PE32+ executable' || fail "$(basename "$program") is not 64-bit"
    x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p' >"$scratch/dlls"
    if grep -viE "$system_dlls" "$scratch/dlls"; then
        fail "$(basename "$program") needs the DLLs above, which Windows does not provide"
    fi
    echo "$(basename "$program"): PE32+, imports only $(sort -u "$scratch/dlls" | tr '\n' ' ')"
done
for text in "$unpacked"/*.txt; do
    iconv -f UTF-8 -t UTF-8 "$text" >/dev/null || fail "$(basename "$text") is not UTF-8"
    grep -q $'[^\r]$' "$text" && fail "$(basename "$text") has a line without a Windows line end"
done
grep -q 'BMP' "$unpacked/README.txt" || fail "README.txt does not say that the build is BMP only"
grep -q 'Permission is hereby granted' "$unpacked/LICENSE.txt" || fail "LICENSE.txt lacks the terms"
# The prefix the Windows tests use, with its Japanese font substitutes, but fresh.
bash "$source_dir/scripts/wine_prefix.sh" "$WINEPREFIX"
wine "$unpacked/recolor-cli.exe" --version >"$scratch/version" 2>"$scratch/errors" ||
    { cat "$scratch/errors" >&2; fail "the unpacked recolor-cli.exe --version"; }
echo "the unpacked recolor-cli.exe runs: $(tr -d '\r' <"$scratch/version" | head -1)"

echo "== the installer"
file -b "$installer" | grep -q '^PE32+ executable' || fail "the installer is not 64-bit: $(file -b "$installer")"
# The folders of this prefix's user, as Windows names them and as Unix reaches them.
windows_folder() { wine cmd /c echo "%$1%" | tr -d '\r'; }
install_dir_windows=$(windows_folder LOCALAPPDATA)\\Programs\\recolor
local_app_data=$(winepath -u "$(windows_folder LOCALAPPDATA)")
start_menu=$(winepath -u "$(windows_folder APPDATA)")/Microsoft/Windows/Start\ Menu/Programs
install_dir=$local_app_data/Programs/recolor
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\recolor'
[[ -d $local_app_data ]] || fail "no LOCALAPPDATA folder in the prefix: $local_app_data"

# The whole user part of the prefix before the install, to compare with after the uninstall;
# but for the user's programs folder, which Windows keeps for every per-user program, and which
# the install makes in a fresh prefix and the uninstall leaves.
snapshot() {
    (cd "$WINEPREFIX/drive_c/users" && find . -path "./*/Temp" -prune -o -print | sort) |
        grep -vx "./[^/]*/AppData/Local/Programs"
}
snapshot >"$scratch/before"

check_installed() {
    local entry_name=$1
    for name in "${expected[@]}"; do
        cmp -s "$unpacked/${name#"$folder"/}" "$install_dir/${name#"$folder"/}" ||
            fail "the installed ${name#"$folder"/} differs from the zip's"
    done
    [[ -f $install_dir/uninstall.exe ]] || fail "no uninstall.exe"
    file -b "$install_dir/uninstall.exe" | grep -q '^PE32+ executable' ||
        fail "the uninstaller is not 64-bit"
    if ((with_window)); then
        [[ -s $start_menu/$entry_name.lnk ]] || fail "no Start-menu entry \"$entry_name\": $(ls "$start_menu")"
    fi
    # Exported rather than queried: the export is UTF-16, whatever the console's code page.
    rm -f "$scratch/key.reg"
    wine reg export "$uninstall_key" "$(winepath -w "$scratch/key.reg")" >/dev/null 2>&1 ||
        fail "no uninstall entry $uninstall_key"
    iconv -f UTF-16 -t UTF-8 "$scratch/key.reg" | tr -d '\r' >"$scratch/key"
    local field value icon=uninstall.exe
    ((with_window)) && icon=recolor.exe
    for field in "DisplayName=$entry_name" "DisplayVersion=$version" "Publisher=recolor developers" \
        "UninstallString=\"$install_dir_windows\\uninstall.exe\"" \
        "DisplayIcon=$install_dir_windows\\$icon,0"; do
        # A string value is "NAME"="TEXT", with backslashes and quotes escaped by a backslash.
        value=$(sed -n "s/^\"${field%%=*}\"=\"\(.*\)\"\$/\1/p" "$scratch/key" | sed -e 's/\\\(.\)/\1/g')
        [[ $value == "${field#*=}" ]] || fail "uninstall entry: ${field%%=*} is $value, not ${field#*=}"
    done
    echo "installed: files, the Start-menu entry if any, the uninstall entry in HKCU"
}

check_window() {
    # A Wine server started without a display would keep the window off this one.
    wineserver -w
    xvfb-run -a -s '-screen 0 1280x1024x24' bash "$0" --window "$install_dir/recolor.exe"
}

uninstall() {
    # The uninstaller copies itself to a temporary folder and returns at once.
    wine "$install_dir/uninstall.exe" /S
    gone() { [[ ! -e $install_dir ]] && ! wine reg query "$uninstall_key" >/dev/null 2>&1; }
    wait_until 30 gone || fail "the uninstaller left $(find "$install_dir" 2>/dev/null | tr '\n' ' ') or the registry key"
    wineserver -w
    snapshot | diff -u "$scratch/before" - || fail "the uninstall left the files above behind"
    echo "uninstalled: nothing is left"
}

# Wine takes the user's language from the Unix locale, and needs a UTF-8 one for Japanese file
# names: the locales are made here, into the test's own folder, as they may not be installed.
export LOCPATH=$scratch/locales
mkdir -p "$LOCPATH"
rounds=()
for round in en_US:Recolor ja_JP:乗算＆加算色変換ソフト; do
    if localedef -i "${round%%:*}" -f UTF-8 "$LOCPATH/${round%%:*}.UTF-8" >/dev/null 2>&1 ||
        [[ -f $LOCPATH/${round%%:*}.UTF-8/LC_CTYPE ]]; then
        rounds+=("${round%%:*}.UTF-8:${round#*:}")
    else
        echo "(no ${round%%:*} locale can be made here: no install in that language)"
    fi
done
((${#rounds[@]})) || rounds=(C.UTF-8:Recolor)

for round in "${rounds[@]}"; do
    echo "== installing in ${round%%:*}"
    LANG=${round%%:*} LC_ALL=${round%%:*} wine "$installer" /S ||
        fail "the silent install exited with status $?"
    wineserver -w
    LANG=${round%%:*} LC_ALL=${round%%:*} check_installed "${round#*:}"
    ((with_window)) && check_window
    uninstall
done
