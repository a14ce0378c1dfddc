#!/usr/bin/env bash
# Runs two builds of recolor-cli over every picture in tests/data, with several step lists,
# to every output format, and reports any difference in exit status, messages or bytes: the
# check that a change to the code behind recolor-cli changed nothing a user sees.
#
#   scripts/compare_cli_builds.sh [--bmp-only] [--new-through RUNNER] OLD_RECOLOR_CLI NEW_RECOLOR_CLI [WORK_DIR]
#
# --bmp-only compares over the BMP Suite, written as BMP: what a build with the BMP codec alone
# (the Windows one) must write exactly as the full build does. --new-through starts the new
# build through RUNNER, such as scripts/wine_run.sh PREFIX (split on spaces).
set -euo pipefail

pictures=tests/data
formats=(keep bmp png jpeg webp tiff avif)
new_runner=()
while (($# > 0)); do
    case $1 in
        --bmp-only) pictures=tests/data/bmpsuite formats=(keep bmp); shift ;;
        # shellcheck disable=SC2206
        --new-through) new_runner=($2); shift 2 ;;
        *) break ;;
    esac
done
old=$1
new=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if (($# > 2)); then
    work=$3
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/old" "$work/new" "$work/run"

step_lists=("" "--steps 1" "--steps 2" "--steps 12" "--steps 21 --multiply 200,\$80,0x7F --overlay 10,20,30 --transparency 130")

cases=0
differences=0
while IFS= read -r -d '' input; do
    for s in "${!step_lists[@]}"; do
        for format in "${formats[@]}"; do
            name=$(printf '%s' "${input#"$root/"}" | tr '/' '_')
            out="$s.$format.$name"
            format_option=()
            [[ $format == keep ]] || format_option=(--format "$format")
            # Both write to the same name, as messages may quote it.
            for side in old new; do
                cli=("${!side}")
                [[ $side == old ]] || cli=("${new_runner[@]}" "${cli[@]}")
                set +e
                # shellcheck disable=SC2086
                "${cli[@]}" --quiet ${step_lists[$s]} "${format_option[@]}" "$input" \
                    "$work/run/$out" 2>"$work/$side/$out.stderr"
                echo $? >"$work/$side/$out.status"
                set -e
                [[ ! -e $work/run/$out ]] || mv "$work/run/$out" "$work/$side/$out"
            done
            cases=$((cases + 1))
            for suffix in "" .stderr .status; do
                a="$work/old/$out$suffix"
                b="$work/new/$out$suffix"
                if [[ -e $a || -e $b ]] && ! cmp -s "$a" "$b"; then
                    echo "differs: ${step_lists[$s]:-(no steps)} to $format: ${input#"$root/"} ($suffix)"
                    differences=$((differences + 1))
                fi
            done
        done
    done
done < <(find "$root/$pictures" -type f ! -name '*.md' ! -name '*.rgba' ! -name '*.xmp' -print0 | sort -z)

echo "$cases runs, $differences differences"
((differences == 0))
