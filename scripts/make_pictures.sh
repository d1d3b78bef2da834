#!/bin/sh
# Remakes the pictures of the three ANSI bulletins in docs/: builds the
# program, lays the demo board out in a temporary directory and runs it
# there under faketime at a fixed date (the demo's log is dated relative to
# today, so its bulletins change from day to day), then renders each ANSI
# bulletin with ansilove; the same for the README's first board
# (scripts/first_board.sh), whose log is dated for that day, into
# first-summary.png, first-lasttran.png and first-graph.png. At the same date and with the same version of
# ansilove the same pictures come out, byte for byte; another version of
# the renderer may draw them with other bytes.
#
# Needs the Debian packages faketime and ansilove, and what the build
# needs; it installs nothing and says what is missing. The program is
# built without the test suite, so GoogleTest is not needed here.
#
# BUILD_DIR names the build directory (build-pictures/, kept apart from the
# build/ of make, whose settings it would otherwise change); XFERSUM names a
# program already built, which is then used as it is; PICTURES_DIR names
# where the pictures go (docs/), so a test can compare a fresh set with
# docs/.
#
# "sh scripts/make_pictures.sh --same-ansilove" makes nothing: it exits 0
# when the installed ansilove is the version that made docs/, 1 otherwise.
set -eu

date_of_pictures=1991-07-05
# The version of ansilove that made the pictures in docs/.
ansilove_version=4.1.6
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$here/build-pictures}
pictures=${PICTURES_DIR:-$here/docs}

# "AnsiLove/C 4.1.6 - ANSI / ASCII art to PNG converter" gives 4.1.6.
installed_ansilove_version() {
  ansilove -v 2>&1 | sed -n '1s|^AnsiLove/C \([0-9][0-9.]*\).*|\1|p'
}

if [ "${1:-}" = --same-ansilove ]; then
  command -v ansilove >/dev/null 2>&1 && [ "$(installed_ansilove_version)" = "$ansilove_version" ]
  exit
fi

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
  cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXFERSUM_TESTS=OFF >/dev/null
  cmake --build "$build_dir" --target xfersum >/dev/null
  XFERSUM=$build_dir/xfersum
fi

installed=$(installed_ansilove_version)
if [ "$installed" != "$ansilove_version" ]; then
  echo "Note: ansilove ${installed:-of an unknown version} is installed; the pictures in docs/" >&2
  echo "were made with ansilove $ansilove_version, and another version may render other bytes." >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/xfersum-pictures-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

at="$date_of_pictures 12:00:00"
faketime "$at" sh "$here/scripts/lay_out_demo.sh" "$work/demo"
sh "$here/scripts/first_board.sh" "$work/first"
for board in demo first; do
  (cd "$work/$board" && faketime "$at" "$XFERSUM" >"$work/console.txt" </dev/null)
  if ! grep -q 'XFERSUM DONE' "$work/console.txt"; then
    echo "The run of the $board board did not finish; its console output:" >&2
    cat "$work/console.txt" >&2
    exit 1
  fi
done

mkdir -p "$pictures"
for bulletin in summary lasttran graph; do
  ansilove -q -o "$pictures/$bulletin.png" "$work/demo/$bulletin.ans"
  ansilove -q -o "$pictures/first-$bulletin.png" "$work/first/$bulletin.ans"
done
echo "Made summary.png, lasttran.png and graph.png in $pictures from the demo, and the same"
echo "with first- before them from the README's first board, at $date_of_pictures."
