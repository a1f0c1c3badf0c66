#!/bin/sh
# Assembles the program directory of `make run` from the build: the programs, the help and the
# documentation are replaced when they change; the sample definitions are written only where
# they are missing, so that the user's definitions there are never touched.
# usage: assemble-run-dir.sh BUILD_DIR RUN_DIR
set -e
build=$1
run=$2
mkdir -p "$run"
for name in veldrake verstamp VELDRAKE.HLP VELDRAKE.DOC; do
  from="$build/bin/$name"
  [ -f "$from" ] || continue
  if ! cmp -s "$from" "$run/$name"; then
    # A new file renamed over the old one: a program that is running keeps its old image.
    cp -p "$from" "$run/.$name.new"
    mv -f "$run/.$name.new" "$run/$name"
  fi
done
"$build/tools/make_samples" "$(cd "$run" && pwd)"
