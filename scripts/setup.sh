#!/usr/bin/env bash
# Installs what is missing, builds, then starts the window ("run") or runs every test ("test").
#   scripts/setup.sh run     build (Release) and start recolor
#   scripts/setup.sh test    build (Release) and run ctest
#   scripts/setup.sh build   only install and build
set -euo pipefail

mode=${1:-run}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RECOLOR_BUILD_DIR:-$root/build}

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-qpa-plugins qt6-translations-l10n libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libpng-dev libjpeg62-turbo-dev libwebp-dev libtiff-dev libavif-dev libheif-dev liblcms2-dev
    fonts-noto-cjk fonts-dejavu-core
    xvfb xauth xdotool x11-utils desktop-file-utils
    clang libclang-rt-14-dev clang-format clang-tidy
    scdoc dpkg-dev lintian appstream man-db bash-completion
    libimage-exiftool-perl
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=()
    ((EUID == 0)) || sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$(nproc)"

case $mode in
    run) exec "$build/app/recolor" ;;
    test) cd "$build" && exec ctest --output-on-failure --parallel "$(nproc)" ;;
    build) ;;
    *) echo "usage: $0 run|test|build" >&2; exit 2 ;;
esac
