#!/bin/sh
# Times the window's start, exec to its first frame painted, beside a minimal Qt program that
# shows one picture, both on an X server (a private Xvfb unless DISPLAY is set), side by side
# with hyperfine; then prints the median of each stage of the window's start.
#
#   bench/start_up.sh BUILD_DIR [RUNS]
#
# BUILD_DIR is a build with -DRECOLOR_BUILD_BENCH=ON.
set -eu

bench=$(cd "$1" && pwd)/bench/start_up_bench
runs=${2:-30}
export QT_QPA_PLATFORM=xcb

if [ -z "${DISPLAY:-}" ]; then
    display=:$(( $$ % 400 + 100 ))
    Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
    server=$!
    trap 'kill "$server"' EXIT INT TERM
    export DISPLAY="$display"
    sleep 1
fi

hyperfine -N --warmup 3 --runs "$runs" \
    -n "minimal Qt program, one picture" "$bench --minimal" \
    -n "minimal Qt program, one picture and one line of Japanese" "$bench --minimal-text" \
    -n "recolor window" "$bench"

echo
echo "Stages of the window's start, median of $runs runs:"
i=0
while [ "$i" -lt "$runs" ]; do
    "$bench" --breakdown 2>/dev/null
    i=$((i + 1))
done | awk -F'  +' '
    { sub(/ ms$/, "", $2); name[$1] = 1; values[$1] = values[$1] " " $2; order[++n] = $1 }
    END {
        for (i = 1; i <= n; i++) {
            stage = order[i]
            if (done[stage]++) continue
            count = split(substr(values[stage], 2), v, " ")
            # insertion sort: a handful of values
            for (a = 2; a <= count; a++) {
                x = v[a]; b = a - 1
                while (b > 0 && v[b] + 0 > x + 0) { v[b + 1] = v[b]; b-- }
                v[b + 1] = x
            }
            printf "  %-28s %7.2f ms\n", stage, v[int((count + 1) / 2)]
        }
    }'
