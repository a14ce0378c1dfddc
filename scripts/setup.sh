#!/usr/bin/env bash
# Installs what is missing, builds, then starts the window ("run") or runs every test ("test").
#   scripts/setup.sh run     build (Release) and start recolor
#   scripts/setup.sh test    build (Release) and run ctest
#   scripts/setup.sh build   only install and build
#   scripts/setup.sh windows the Windows programs, cross-built with mingw-w64 into
#                            build-windows/ (RECOLOR_WINDOWS_BUILD_DIR), and their tests under Wine
#   scripts/setup.sh fixtures the format tests' files made again (make_format_fixtures.sh)
#   scripts/setup.sh slurm   only install Slurm and MUNGE, for scripts/ci_slurm.sh
set -euo pipefail

mode=${1:-run}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RECOLOR_BUILD_DIR:-$root/build}
windows_build=${RECOLOR_WINDOWS_BUILD_DIR:-$root/build-windows}

# The Windows build needs none of the Linux libraries: the cross compiler, googletest's sources
# to build for it, Wine to run the tests (Xvfb for the window's), the Japanese font the Wine
# prefix draws captions with, NSIS for the installer, and what its test uses: xdotool to see
# the installed window, unzip, and the locale sources to install in English and Japanese.
windows_packages=(
    cmake ninja-build
    g++-mingw-w64-x86-64-posix googletest
    wine wine64 xvfb xauth fonts-noto-cjk
    nsis xdotool unzip locales file
)

# The tools the fixture scripts make and decode the format tests' files with; Pillow for
# Debian's own python3.
fixture_packages=(
    imagemagick libavif-bin libheif-examples libtiff-tools libimage-exiftool-perl
    python3 python3-pil
)

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-qpa-plugins qt6-translations-l10n libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libpng-dev libjpeg62-turbo-dev libwebp-dev libtiff-dev libavif-dev libheif-dev liblcms2-dev
    fonts-noto-cjk fonts-dejavu-core
    xvfb xauth xdotool x11-utils desktop-file-utils
    clang libclang-rt-14-dev clang-format clang-tidy
    scdoc dpkg-dev lintian appstream man-db bash-completion
    libimage-exiftool-perl python3-yaml faketime
)

# A one-node cluster for the Slurm recipe's test; the programs come from a build before.
slurm_packages=(slurm-wlm munge)

if [[ $mode == windows ]]; then
    packages=("${windows_packages[@]}")
elif [[ $mode == fixtures ]]; then
    packages=("${fixture_packages[@]}")
elif [[ $mode == slurm ]]; then
    packages=("${slurm_packages[@]}")
fi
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

if [[ $mode == slurm ]]; then
    exit 0
fi

if [[ $mode == windows ]]; then
    # The benchmarks' plain timing program comes along, for bench/pass_timing.sh.
    # With a Linux recolor-cli built (setup.sh test comes first in CI), the Windows one is
    # compared with it over the BMP Suite, byte for byte.
    linux_cli=()
    [[ ! -x $build/cli/recolor-cli ]] || linux_cli=(-DRECOLOR_LINUX_CLI="$build/cli/recolor-cli")
    cmake -S "$root" -B "$windows_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          --toolchain "$root/cmake/mingw-w64-x86_64.cmake" -DRECOLOR_BUILD_BENCH=ON \
          "${linux_cli[@]}" >/dev/null
    cmake --build "$windows_build" --parallel "$(nproc)"
    # The installer and the portable zip, where the build has the Windows packaging.
    echo "The Windows programs are in $windows_build: cli/recolor-cli.exe, win/recolor.exe"
    if grep -q NSIS "$windows_build/CPackConfig.cmake" 2>/dev/null; then
        (cd "$windows_build" && cpack >/dev/null)
        for package in "$windows_build"/recolor-*-win64.exe "$windows_build"/recolor-*-win64.zip; do
            if [[ -f $package ]]; then echo "Windows package: $package"; fi
        done
    fi
    cd "$windows_build" && exec ctest --output-on-failure --parallel "$(nproc)"
fi

if [[ $mode == fixtures ]]; then
    PATH=/usr/bin:$PATH exec bash "$root/scripts/make_format_fixtures.sh"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$(nproc)"

case $mode in
    run) exec "$build/app/recolor" ;;
    test) cd "$build" && exec ctest --output-on-failure --parallel "$(nproc)" ;;
    build) ;;
    *) echo "usage: $0 run|test|build|windows|fixtures|slurm" >&2; exit 2 ;;
esac
