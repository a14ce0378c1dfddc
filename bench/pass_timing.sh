#!/usr/bin/env bash
# Times a click (tables and pass) in the Linux build and in the Windows build under Wine, one
# after the other on the same machine, and prints each case with the Windows/Linux ratio.
#   bench/pass_timing.sh [LINUX_BUILD [WINDOWS_BUILD [SECONDS_PER_CASE]]]
# The builds default to build/ and build-windows/, both configured with -DRECOLOR_BUILD_BENCH=ON.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux_build=${1:-$root/build}
windows_build=${2:-$root/build-windows}
seconds=${3:-0.3}
for program in "$linux_build/bench/pass_timing" "$windows_build/bench/pass_timing.exe"; do
    if [[ ! -x $program && ! -f $program ]]; then
        echo "$0: $program is missing (configure with -DRECOLOR_BUILD_BENCH=ON and build)" >&2
        exit 2
    fi
done

linux=$("$linux_build/bench/pass_timing" "$seconds")
windows=$("$root/scripts/wine_run.sh" "$windows_build/wine-prefix" \
          "$windows_build/bench/pass_timing.exe" "$seconds" | tr -d '\r')
printf '%-16s %-10s %12s %12s %8s\n' rule size "linux us" "wine us" ratio
join -j1 <(awk 'NR > 1 {print $1 "/" $2, $3}' <<<"$linux" | sort) \
         <(awk 'NR > 1 {print $1 "/" $2, $3}' <<<"$windows" | sort) |
    awk '{split($1, k, "/"); printf "%-16s %-10s %12.3f %12.3f %8.2f\n", k[1], k[2], $2, $3, $3 / $2}'
