#!/bin/sh
# Builds the Debian packages from debian/ with dpkg-buildpackage, in a copy
# of the source tree (what git tracks, plus new files it does not ignore), so
# that the working tree stays clean and the results land in OUT: the .deb
# files, their -dbgsym companions, the .buildinfo and the .changes.
# Usage: packaging/build-debian.sh OUT [WORK]   (WORK: the copy's parent,
#        OUT/source by default; JOBS: parallel jobs)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
work=${2:-$out/source}

name=$(dpkg-parsechangelog -l "$root/debian/changelog" -SSource)
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -SVersion)
tree=$work/$name-$version

rm -rf "$work" "$out"/*.deb "$out"/*.buildinfo "$out"/*.changes
mkdir -p "$tree" "$out"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar --null -T - -cf -) | tar -xf - -C "$tree"

(cd "$tree" && DEB_BUILD_OPTIONS="parallel=${JOBS:-$(nproc)} ${DEB_BUILD_OPTIONS:-}" \
    dpkg-buildpackage -us -uc -b)
mv "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$out"/
rm -rf "$work"
echo "built in $out:"
ls "$out"
