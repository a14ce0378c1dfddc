#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it as Debian and the software
# centres would: lintian must report no error and no warning, the installed tree must pass
# AppStream's validation (metainfo and desktop entry together), and the manual pages must
# render without a complaint from man; the copyright file carries the licence text of LICENSE.
#   package_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" ||
    { cat "$scratch/cpack.log" >&2; exit 1; }
package=$(ls "$scratch"/*.deb)
echo "== lintian $(basename "$package")"
# Informational tags are listed for the reader; errors and warnings fail.
lintian --display-info --fail-on error,warning --tag-display-limit 0 "$package"

echo "== appstreamcli validate-tree"
dpkg-deb -x "$package" "$scratch/root"
appstreamcli validate-tree --no-net --pedantic "$scratch/root"

echo "== man pages"
for page in "$scratch"/root/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [[ -n $warnings ]]; then
        echo "FAIL: $(basename "$page"): $warnings" >&2
        exit 1
    fi
    echo "$(basename "$page") renders cleanly"
done

echo "== copyright against LICENSE"
if [[ -f $source_dir/LICENSE ]]; then
    # Word for word, ignoring line breaks and the copyright format's " ." for blank lines.
    words() { sed -e 's/^ \.$//' "$1" | tr -s '[:space:]' ' '; }
    licence=$(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE" > "$scratch/terms" &&
        words "$scratch/terms")
    if [[ -z $licence || $(words "$scratch/root/usr/share/doc/recolor/copyright") != *"$licence"* ]]; then
        echo "FAIL: the copyright file's Expat text differs from LICENSE" >&2
        exit 1
    fi
    holder=$(grep -m1 '^Copyright' "$source_dir/LICENSE" | sed -E 's/^Copyright *(\([cC]\)|©)? *//')
    if ! grep -qxF "Copyright: $holder" "$scratch/root/usr/share/doc/recolor/copyright"; then
        echo "FAIL: the copyright file does not name LICENSE's holder: $holder" >&2
        exit 1
    fi
    echo "the copyright file carries LICENSE's holder and terms"
else
    echo "FAIL: no LICENSE in the source tree" >&2
    exit 1
fi
