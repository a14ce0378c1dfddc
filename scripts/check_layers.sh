#!/usr/bin/env bash
# Fails when a folder of the program includes a header it may not use, printing where and the
# arrow that goes the wrong way, or when a file not named for a system includes that system's
# headers. Each CMake library links only the layers below it, so a call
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

# The system's own headers, which only the files named for that system include: a file
# NAME_posix.cpp (or .h) beside the neutral header it implements, NAME_win.cpp likewise, and
# the Win32 front end's folder win/, which is Windows code throughout.
readonly posix_headers='^(unistd|fcntl|signal|sched|termios|dirent|poll|pwd|grp|spawn|langinfo|dlfcn|sys/.*)\.h$'
readonly windows_headers='^(windows|winbase|winuser|windef|winnt|winerror|commdlg|commctrl|shellapi|shlobj|shlwapi|io|direct|conio|process|fileapi|handleapi|processthreadsapi|synchapi|wincon)\.h$'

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

# The system whose header TARGET is, or nothing for a header of no one system.
system_of() {
    local target=${1,,}
    if [[ $target =~ $posix_headers ]]; then
        echo posix
    elif [[ $target =~ $windows_headers ]]; then
        echo win
    fi
}

# Whether the file at PATH (from the root) may include a header of SYSTEM. Windows' C runtime
# has some of the POSIX headers too (<fcntl.h>, <sys/stat.h>), so Windows files may use them.
may_call() {
    local path=$1 system=$2 name=${1##*/}
    local named_for='' kind
    for kind in posix win; do
        [[ $name == *_"$kind".cpp || $name == *_"$kind".h || ($kind == win && $path == win/*) ]] &&
            named_for=$kind
    done
    [[ $named_for == "$system" || ($system == posix && $named_for == win) ]]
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
            system=$(system_of "$target")
            if [[ -n $system ]]; then
                may_call "$relative" "$system" && continue
                echo "$relative:$line: $from -> the system (<$target> only in *_$system files)"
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
    echo "check_layers: $findings of $includes_read includes in $files_read files go up, go sideways" \
         "or reach the system outside its files (the map is at the top of scripts/check_layers.sh)" >&2
    exit 1
fi
echo "check_layers: $includes_read includes in $files_read files, all downward and the system reached only from its files"
