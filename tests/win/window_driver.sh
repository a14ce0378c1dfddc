#!/usr/bin/env bash
# Runs window_driver.exe against recolor.exe under Wine on a virtual X server, after the Linux
# recolor-cli has written what each of the driver's saves must hold.
#   window_driver.sh DRIVER_EXE RECOLOR_EXE LINUX_CLI INPUT_BMP WINE_PREFIX DPI [SCREENSHOT_BMP]
# DPI is the system's in the prefix (96, 144…); the window lays itself out for it.
# Exits 77 (skipped) when the Linux recolor-cli has not been built.
set -euo pipefail
driver=$1 recolor=$2 cli=$3 input=$4 prefix=$5 dpi=$6 screenshot=${7:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)

if [[ ! -x $cli ]]; then
    echo "SKIP: no Linux recolor-cli at $cli (build it in build/, or set RECOLOR_LINUX_CLI)"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$input" "$work/in.bmp"
settings=(--multiply 200,64,16 --overlay 7,128,99 --transparency 30)
for steps in 12 21 1; do
    "$cli" --quiet "${settings[@]}" --steps "$steps" "$work/in.bmp" "$work/expected-$steps.bmp"
done

# Wine sees the Unix root as drive Z:.
windows_path() { local path=$1; printf 'Z:%s' "${path//\//\\}"; }

# The prefix is this test's alone; a Wine server left from a run on another X display would
# put the window there.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[[ -f $prefix/.recolor-prefix-ready ]] && wineserver -k 2>/dev/null || true
[[ $dpi =~ ^[0-9]+$ ]] || { echo "window_driver.sh: DPI $dpi is no number" >&2; exit 2; }
"$root/scripts/wine_run.sh" "$prefix" reg add 'HKCU\Control Panel\Desktop' /v LogPixels \
    /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wineserver -w
arguments=("$(windows_path "$recolor")" "$(windows_path "$work")")
[[ -n $screenshot ]] && arguments+=("$(windows_path "$screenshot")")
status=0
xvfb-run -a -s "-screen 0 2400x1700x24 -nolisten tcp" \
    "$root/scripts/wine_run.sh" "$prefix" "$driver" "${arguments[@]}" || status=$?
wineserver -k 2>/dev/null || true
exit "$status"
