#!/bin/sh
# Remakes the pictures of the three ANSI bulletins in docs/: builds the
# program, lays the demo board out in a temporary directory and runs it
# there under faketime at a fixed date (the demo's log is dated relative to
# today, so its bulletins change from day to day), then renders each ANSI
# bulletin with ansilove. At the same date the same pictures come out, byte
# for byte.
#
# Needs the Debian packages faketime and ansilove, and what the build
# needs; it installs nothing and says what is missing.
#
# BUILD_DIR names the build directory (build/); XFERSUM names a program
# already built, which is then used as it is; PICTURES_DIR names where the
# pictures go (docs/), so a test can compare a fresh set with docs/.
set -eu

date_of_pictures=1991-07-05
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$here/build}
pictures=${PICTURES_DIR:-$here/docs}

missing=""
command -v faketime >/dev/null 2>&1 || missing="$missing faketime"
command -v ansilove >/dev/null 2>&1 || missing="$missing ansilove"
if [ -z "${XFERSUM:-}" ]; then
  command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
  command -v g++ >/dev/null 2>&1 || missing="$missing g++"
fi
if [ -n "$missing" ]; then
  echo "make_pictures.sh needs these Debian packages:$missing" >&2
  echo "Install them with:  sudo apt-get install -y$missing" >&2
  exit 1
fi

if [ -z "${XFERSUM:-}" ]; then
  cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build_dir" --target xfersum >/dev/null
  XFERSUM=$build_dir/xfersum
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/xfersum-pictures-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

at="$date_of_pictures 12:00:00"
faketime "$at" sh "$here/scripts/lay_out_demo.sh" "$work/demo"
(cd "$work/demo" && faketime "$at" "$XFERSUM" >"$work/console.txt" </dev/null)
if ! grep -q 'XFERSUM DONE' "$work/console.txt"; then
  echo "The demo run did not finish; its console output:" >&2
  cat "$work/console.txt" >&2
  exit 1
fi

mkdir -p "$pictures"
for bulletin in summary lasttran graph; do
  ansilove -q -o "$pictures/$bulletin.png" "$work/demo/$bulletin.ans"
done
echo "Made summary.png, lasttran.png and graph.png in $pictures from the demo at $date_of_pictures."
