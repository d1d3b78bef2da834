#!/bin/sh
# Lays the demo board out afresh in the given directory (the run trims the
# log, so it never runs in the source tree).
set -eu
dest=$1
here=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$dest"
mkdir -p "$dest"
cp -R "$here/examples/demo/." "$dest/"
if [ -x "$dest/make_log.sh" ]; then
  (cd "$dest" && ./make_log.sh)
fi
