#!/usr/bin/env bash
# The real window under a virtual X server: load a BMP through the real open dialog, convert it
# with "乗算色変換 (1)", save it through the real save dialog, close. The saved bytes must equal
# what recolor-cli writes for the same input and the same (default) settings.
#   window_round_trip.sh RECOLOR RECOLOR_CLI INPUT_BMP
set -euo pipefail
recolor=$1 cli=$2 input=$3

work=$(mktemp -d)
xvfb_pid='' app_pid=''
cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Polls a command for up to thirty seconds (a loaded machine starts Qt's dialogs slowly).
poll() {
    local tries=$1
    shift
    for _ in $(seq "$tries"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
wait_for() { poll 300 "$@" || fail "timed out waiting for: $*"; }

Xvfb -displayfd 3 -screen 0 1600x1100x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
wait_for test -s "$work/display"
export DISPLAY=:$(head -n1 "$work/display")
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

cp "$input" "$work/in.bmp"
"$recolor" 2>"$work/app.log" &
app_pid=$!

main_window() { xdotool search --pid "$app_pid" --name "BMP画像用|in\.bmp|out\.bmp" | head -n1; }
wait_for main_window
window=$(main_window)
dialog_count() { xdotool search --onlyvisible --pid "$app_pid" --name '.' | wc -l; }
base_count=$(dialog_count)
dialog_open() { (($(dialog_count) > base_count)); }
dialog_closed() { (($(dialog_count) == base_count)); }

# Clicks the button whose client-area rectangle starts at (left, top) with the given size.
click_button() { xdotool mousemove --window "$window" $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1; }
# Waits for the file dialog, types the path into its focused name field and confirms. Keys
# typed before the dialog takes the focus are lost, so a dialog still open a few seconds later
# gets the whole path again over what its field holds.
answer_dialog() {
    wait_for dialog_open
    for pause in 0.3 1 3; do
        sleep "$pause"
        xdotool key ctrl+a
        xdotool type --delay 5 "$1"
        xdotool key Return
        poll 50 dialog_closed && return 0
    done
    fail "the file dialog did not take the path $1"
}

click_button 16 488 157 33          # 画像ファイルの読み込み
answer_dialog "$work/in.bmp"
wait_for xdotool search --pid "$app_pid" --name 'in\.bmp'
click_button 16 552 157 33          # 乗算色変換 (1)
click_button 8 831 178 34           # 変換後の画像を名前を付けて保存
answer_dialog "$work/out.bmp"
wait_for test -s "$work/out.bmp"

"$cli" --steps 1 "$work/in.bmp" "$work/expected.bmp"
cmp "$work/out.bmp" "$work/expected.bmp" || fail "the window saved other bytes than recolor-cli writes"

click_button 16 893 157 33          # close
status=0
wait "$app_pid" || status=$?
app_pid=''
[[ $status -eq 0 ]] || fail "the window ended with status $status"
echo "window round trip: load, multiply, save and close behave"
