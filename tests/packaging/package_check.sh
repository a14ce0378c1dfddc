#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it as Debian and the software
# centres would: lintian must report no error and no warning, the installed tree must pass
# AppStream's validation (metainfo and desktop entry together), and the manual pages must
# render without a complaint from man.
#   package_check.sh BUILD_DIR
set -euo pipefail
build=$1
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
