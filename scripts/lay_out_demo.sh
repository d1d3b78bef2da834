#!/bin/sh
# Lays the demo board out afresh in the given directory: the data files of
# examples/demo/, then ten days of transfer log ending today, written there
# by make_log.sh. The run trims the log, so the board is never laid out in
# the source tree: a directory that holds the repository, or one inside its
# sources, is refused.
set -eu
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: sh scripts/lay_out_demo.sh DIRECTORY" >&2
  exit 2
fi
dest=$1
here=$(cd "$(dirname "$0")/.." && pwd -P)
demo=$here/examples/demo

# The directory as an absolute path, found before anything is removed or
# made: its nearest existing ancestor, resolved, and the parts below it.
existing=$dest
below=""
while [ ! -d "$existing" ]; do
  below=/$(basename "$existing")$below
  existing=$(dirname "$existing")
done
dest_abs=$(cd "$existing" && pwd -P)$below
case "$here/" in
  "$dest_abs"/*) refused=yes ;;
  *) refused=no ;;
esac
for part in .git bench docs examples fuzz man scripts src tests; do
  case "$dest_abs/" in
    "$here/$part"/*) refused=yes ;;
  esac
done
if [ "$refused" = yes ]; then
  echo "lay_out_demo.sh: $dest is in the source tree or holds it; give a directory such as build/demo" >&2
  exit 2
fi

rm -rf "$dest_abs"
mkdir -p "$dest_abs"
for file in xfersum.cfg confs.lst colors.dat status.dat; do
  cp "$demo/$file" "$dest_abs/$file"
done
# Through sh, so that a copy without execute bits (from a zip) works too.
(cd "$dest_abs" && sh "$demo/make_log.sh")
