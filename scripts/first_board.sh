#!/bin/sh
# Writes the files of the README's "Your first board" into the given
# directory, as the README tells a sysop to: each fenced block that a line
# "<!-- file: NAME -->" comes right before is the file NAME, given CR LF
# line ends.
set -eu
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: sh scripts/first_board.sh DIRECTORY" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
awk -v dir="$1" '
  /^<!-- file: .* -->$/ { name = $3; next }
  name != "" && /^```/ {
    if (inside) { close(dir "/" name); name = ""; inside = 0 } else { inside = 1; printf "" > (dir "/" name) }
    next
  }
  inside { printf "%s\r\n", $0 > (dir "/" name) }
' "$here/README.md"
for file in xfersum.cfg confs.lst status.dat transfer.log; do
  if [ ! -f "$1/$file" ]; then
    echo "first_board.sh: the README gives no $file" >&2
    exit 1
  fi
done
