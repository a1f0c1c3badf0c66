#!/bin/sh
# Removes what `make install` put under PREFIX (and DESTDIR): the list comes from the build's
# own install rules, staged into a scratch directory, so exactly those files go and nothing
# the user added beside them. Of the directories only the program's own (share/veldrake,
# share/doc/veldrake) are removed, and only when that leaves them empty.
# usage: uninstall.sh BUILD_DIR PREFIX
set -e
build=$1
prefix=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
root="${DESTDIR}${prefix}"
(cd "$stage$prefix" && find . ! -type d) | while IFS= read -r file; do
  target="$root/${file#./}"
  if [ -e "$target" ] || [ -L "$target" ]; then
    rm -f "$target"
    echo "-- Removed: $target"
  fi
done
(cd "$stage$prefix" && find . -mindepth 1 -type d -name veldrake) | while IFS= read -r dir; do
  rmdir "$root/${dir#./}" 2>/dev/null || true
done
