#!/usr/bin/env bash
# Fails when a folder of the program includes a header it may not use, printing where and the
# arrow that goes the wrong way. Each CMake library links only the layers below it, so a call
# upward already fails to link; a header with no code of its own gets through the link, and
# this check reads the includes themselves. tests/, bench/ and fuzz/ are not checked: they use
# whatever they test or measure.
#   scripts/check_layers.sh [ROOT]    the tree to check; the repository by default
set -euo pipefail

# The layers, each with every folder its files may include besides its own: the layers below
# it, all the way down. Keep it in step with the target_link_libraries lines.
#
#   folder    may include
readonly layer_map='
    text
    picture   text
    convert   picture text
    files     picture text
    formats   files picture text
    window    formats convert files picture text
    app       window formats convert files picture text
    win       window formats convert files picture text
    cli       formats convert files picture text
'
# A codec folder formats/NAME/ is part of formats: it may include the top-level headers of
# formats/, its own folder and what formats may, but never another codec's folder. The top
# level of formats/ (the format table, the one load and save of any format) uses every codec.
# Above formats, a codec's header counts as one of formats.

# Folders that are not layers and that no layer may include.
readonly outside_folders=(tests bench fuzz)

root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
if [[ ! -d $root ]]; then
    echo "usage: $0 [ROOT]: $root is not a folder" >&2
    exit 2
fi
root=$(cd "$root" && pwd)

declare -A may_include=()
layers=()
while read -r folder allowed; do
    [[ -n $folder ]] || continue
    layers+=("$folder")
    may_include[$folder]=" $allowed "
done <<<"$layer_map"

is_checked_target() {
    local top=$1 name
    for name in "${layers[@]}" "${outside_folders[@]}"; do
        [[ $top == "$name" ]] && return 0
    done
    return 1
}

# The folder a file of the tree belongs to: its top folder, or formats/NAME for a codec.
folder_of() {
    local path=$1
    if [[ $path =~ ^formats/([^/]+)/ ]]; then
        echo "formats/${BASH_REMATCH[1]}"
    else
        echo "${path%%/*}"
    fi
}

# Whether a file of FROM may include a header of folder TO (both as folder_of gives them).
allowed() {
    local from=$1 to=$2
    [[ $to == "$from" ]] && return 0
    local from_layer=${from%%/*} to_layer=${to%%/*}
    if [[ $from_layer == formats && $to_layer == formats ]]; then
        # The top level uses every codec; a codec uses the top level and itself only.
        [[ $from == formats || $to == formats ]]
        return
    fi
    [[ $to_layer == "$from_layer" || ${may_include[$from_layer]} == *" $to_layer "* ]]
}

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">]'
files_read=0
includes_read=0
findings=0
for layer in "${layers[@]}"; do
    [[ -d $root/$layer ]] || continue
    while IFS= read -r -d '' file; do
        relative=${file#"$root"/}
        from=$(folder_of "$relative")
        files_read=$((files_read + 1))
        while IFS= read -r hit; do
            line=${hit%%:*}
            text=${hit#*:}
            [[ $text =~ $include_pattern ]] || continue
            target=${BASH_REMATCH[1]}
            includes_read=$((includes_read + 1))
            if [[ /$target/ == */../* ]]; then
                # A relative path could reach any folder; headers are named from the top.
                echo "$relative:$line: $from -> ? (\"$target\" climbs out with ..)"
                findings=$((findings + 1))
                continue
            fi
            [[ $target == */* ]] || continue
            is_checked_target "${target%%/*}" || continue
            to=$(folder_of "$target")
            allowed "$from" "$to" && continue
            echo "$relative:$line: $from -> $to (\"$target\")"
            findings=$((findings + 1))
        done < <(grep -n -E "$include_pattern" "$file" || true)
    done < <(find "$root/$layer" -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' \
                  -o -name '*.hpp' -o -name '*.inl' \) -print0 | sort -z)
done

if ((findings)); then
    echo "check_layers: $findings of $includes_read includes in $files_read files go up or" \
         "sideways (the map is at the top of scripts/check_layers.sh)" >&2
    exit 1
fi
echo "check_layers: $includes_read includes in $files_read files, all downward"
