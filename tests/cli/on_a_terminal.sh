#!/usr/bin/env bash
# Runs COMMAND on a pseudo-terminal of script(1)'s, or skips (77) where none can be made, as in
# a chroot without /dev/pts.
#   on_a_terminal.sh COMMAND
set -u
if ! script -qec true /dev/null >/dev/null 2>&1; then
    echo "no pseudo-terminal here: skipped"
    exit 77
fi
exec script -qec "$1" /dev/null
