#!/usr/bin/env bash
# Runs the bash completion of recolor-cli on command lines as a user would type them and
# compares what it offers.
#   completion_test.sh COMPLETION_FILE
set -uo pipefail
completion=$1
source /usr/share/bash-completion/bash_completion
source "$completion"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir pictures out
touch photo.bmp pictures/a.png -- -dash.bmp

failures=0
# expect "LINE" "OFFERED": completes at the end of LINE, OFFERED sorted and space-separated.
expect() {
    local line=$1 want=$2
    COMP_LINE=$line
    COMP_POINT=${#line}
    # bash splits "=" into a word of its own; so does this.
    read -r -a COMP_WORDS <<<"${line//=/ = }"
    [[ $line == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _recolor_cli recolor-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
    if [[ $got != "$want" ]]; then
        echo "FAIL: '$line' offers '$got', expected '$want'" >&2
        failures=$((failures + 1))
    fi
}

expect 'recolor-cli --' '-- --files-from --format --help --in-place --jobs --lossless --max-pixels --multiply --null --output-dir --overlay --quality --quiet --report --shard --skip-existing --steps --transparency --version'
expect 'recolor-cli --q' '--quality --quiet'
expect 'recolor-cli --format ' 'avif bmp jpeg png tiff webp'
expect 'recolor-cli --format=t' 'tiff'
expect 'recolor-cli --format=w' 'webp'
expect 'recolor-cli --steps 1' '1 12'
expect 'recolor-cli --output-dir ' 'out pictures'
expect 'recolor-cli --transparency ' ''
expect 'recolor-cli --max-pixels ' ''
expect 'recolor-cli --max-pixels 1000 ' '-dash.bmp out photo.bmp pictures'
expect 'recolor-cli --files-from ' '-dash.bmp out photo.bmp pictures'
expect 'recolor-cli --files-from list --o' '--output-dir --overlay'
expect 'recolor-cli --shard ' 'env: k8s slurm'
expect 'recolor-cli --shard=s' 'slurm'
expect 'recolor-cli --shard 1' ''
expect 'recolor-cli --report ' '-dash.bmp out photo.bmp pictures'
expect 'recolor-cli --shard 0/2 --s' '--shard --skip-existing --steps'
expect 'recolor-cli --steps 12 ' '-dash.bmp out photo.bmp pictures'
expect 'recolor-cli --steps=12 --q' '--quality --quiet'
expect 'recolor-cli pictures/' 'pictures/a.png'
# After "--" a dash begins a file name.
expect 'recolor-cli -- -' '-dash.bmp'
expect 'recolor-cli -- --' ''

((failures == 0)) && echo "completion offers what each place takes"
exit $((failures > 0))
