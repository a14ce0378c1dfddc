#!/usr/bin/env bash
# The window reads no command line: an option that Qt itself would act on must not reach it.
# With "-platform" honoured the program could not start at all; ignored, it runs until stopped.
#   ignores_arguments.sh RECOLOR
set -uo pipefail
export QT_QPA_PLATFORM=offscreen
timeout 5 "$1" -platform no-such-platform -reverse
status=$?
if [[ $status -ne 124 ]]; then
    echo "FAIL: the window ended with status $status instead of running on" >&2
    exit 1
fi
echo "the window ignores its command line"
