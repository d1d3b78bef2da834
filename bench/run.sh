#!/bin/sh
# The XFERSUM benchmark: generates transfer logs of about 10 MB, 100 MB and
# 1 GB for a board of 60 conferences (blocks in list order, with gaps) and
# one of 3639 (every block shuffled), and times on each log, side by side:
# `wc -l`, `cat >/dev/null`, the awk count of bench/count.awk, XFERSUM with
# trimming off (keep_days 0) and on (keep_days 7, which copies the whole
# seven-day log), and one pass of writing the log (`cat >copy` and `sync`).
# Prints wall time, MB/s and peak resident memory as a table, then the
# goals. No part of the test suite; run it by hand or with `make bench`.
#
#   sh bench/run.sh [build directory]        (default: build)
#
# Then one more row: a trimmed run on a seven-day log that holds a run of
# BENCH_NUL_MB megabytes of NUL bytes (default 1000) inside its kept days,
# whose peak RSS must stay under 16 MB while the copy takes the whole run.
#
# BENCH_SIZES (megabytes, default "10 100 1000"; empty for none), BENCH_REPEAT (rounds of
# runs, each figure once a round, the fastest counts; default 3),
# BENCH_NUL_MB (0 leaves the NUL row out) and BENCH_TMP (where the boards
# are laid out, default /tmp) change the defaults. Everything the script
# writes is removed when it ends.
set -eu
# Figures are written and read with a point for decimals.
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
xfersum=$(cd "$build" 2>/dev/null && pwd)/xfersum
sizes=${BENCH_SIZES-"10 100 1000"}
repeat=${BENCH_REPEAT:-3}
nul_mb=${BENCH_NUL_MB:-1000}
tmp=${BENCH_TMP:-/tmp}

# --- What the script needs -------------------------------------------------
missing=""
[ -x "$xfersum" ] || missing="$missing
  $xfersum (build XFERSUM first: make build, or give the build directory)"
[ -x /usr/bin/time ] || missing="$missing
  /usr/bin/time, for the peak resident memory (Debian package: time)"
for tool in awk wc cat cmp df sync head tail truncate; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing
  $tool"
done
date -d "today 12:00 1 day ago" +%m-%d-%y >/dev/null 2>&1 || missing="$missing
  a date that understands -d (GNU coreutils)"
if [ -n "$missing" ]; then
  echo "bench/run.sh: missing:$missing" >&2
  exit 1
fi

work=$(mktemp -d "$tmp/xfersum-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# The seven days up to today, oldest first; the window is the last four.
dates=""
for n in 6 5 4 3 2 1 0; do
  dates="$dates $(date -d "today 12:00 $n days ago" +%m-%d-%y)"
done
window=$(echo $dates | cut -d' ' -f4-7)

# --- A board: settings, conference list, status file ----------------------
lay_out_board() {  # directory, conferences
  mkdir -p "$1"
  awk -v n="$2" 'BEGIN {
    printf "Benchmark board - conference list\r\n"
    for (i = 2; i <= 9; i++) printf "header line %d\r\n", i
    for (i = 1; i <= n; i++) printf "%04d%-8s Conference number %d\r\n", i, "AREA" i, i
  }' >"$1/confs.lst"
  printf 'BenchNet mailer status\r\nLast transfer completed  %s at 23:50 with hub 99:100/1\r\n' \
    "$(echo $dates | cut -d' ' -f7)" >"$1/status.dat"
}

settings() {  # directory, keep_days
  printf '%s\r\n' "Benchmark Transfer Statistics" "The Benchmark Board" "BenchNet" \
    status.dat confs.lst transfer.log summary.ans summary.asc lasttran.ans lasttran.asc \
    graph.ans graph.asc "$2" transfer.old N colors.dat >"$1/xfersum.cfg"
}

# --- Timing -----------------------------------------------------------------
now() { date +%s%N; }

# Runs a command once in a directory; sets `t` (seconds) and `peak`
# (kilobytes). The command's output is left in $work/out.txt.
run_once() {  # directory, command...
  dir=$1
  shift
  start=$(now)
  (cd "$dir" && /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt") || {
    echo "bench/run.sh: failed in $dir: $*" >&2
    cat "$work/err.txt" >&2
    exit 1
  }
  end=$(now)
  t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
  peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
}

# Keeps the fastest time and the largest peak of figure $1 (a short key)
# in wall_$1 and rss_$1.
keep() {  # key
  eval "old=\${wall_$1:-}"
  if [ -z "$old" ] || awk -v a="$t" -v b="$old" 'BEGIN { exit !(a + 0 < b + 0) }'; then
    eval "wall_$1=$t"
  fi
  eval "old=\${rss_$1:-0}"
  [ "$peak" -gt "$old" ] && eval "rss_$1=$peak"
  return 0
}

table="$work/table.txt"
: >"$table"
row() {  # size, board, what, megabytes[, table-only: no figure for the goals]
  line=$(awk -v mb="$4" -v t="$wall" -v kb="$rss" -v base="${wc_wall:-$wall}" \
    -v size="$1" -v board="$2" -v what="$3" 'BEGIN {
      printf "| %6s MB | %4s | %-24s | %8.3f | %7.0f | %6.1f | %6.2f |\n",
        size, board, what, t, mb / t, kb / 1024, t / base }')
  echo "$line" >>"$table"
  echo "$line"
  # For the goals: size board what wall rss
  [ "${5:-}" = table-only ] || echo "$1 $2 $3 $wall $rss" >>"$work/figures.txt"
}

totals_of() {  # the "Messages Out: N  Messages In: M" figures of a console
  tr -d '\r' <"$1" | awk '/Messages Out:/ { gsub(/[^0-9 -]/, " "); print $1, $2 }'
}

header="|    log    | conf | command                  |  wall s |    MB/s | RSS MB | x wc -l |
|-----------|------|--------------------------|---------|---------|--------|---------|"
echo "$header"

for size in $sizes; do
  need_kb=$((size * 1000 * 4 + 100000))
  free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  if [ "$free_kb" -lt "$need_kb" ]; then
    echo "bench/run.sh: skipping $size MB: $((free_kb / 1000)) MB free in $tmp, $((need_kb / 1000)) MB needed" >&2
    continue
  fi
  for conferences in 60 3639; do
    board="$work/board$conferences"
    lay_out_board "$board" "$conferences"
    shuffled=0
    [ "$conferences" -gt 60 ] && shuffled=1
    awk -v bytes="$((size * 1000000))" -v n="$conferences" -v shuffled="$shuffled" \
      -v dates="$dates" -f "$here/make_log.awk" >"$board/transfer.log"
    bytes=$(wc -c <"$board/transfer.log")
    mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }')
    cat "$board/transfer.log" >/dev/null  # into the page cache

    # The figures are taken in rounds, each command once a round, so that
    # a machine or disk that is slower for a while slows every figure of
    # the round alike; the fastest of the rounds counts.
    for key in wc cat awk x0 x7 copy; do eval "wall_$key=''; rss_$key=0"; done
    round=0
    while [ "$round" -lt "$repeat" ]; do
      run_once "$board" wc -l transfer.log
      keep wc
      run_once "$board" sh -c 'cat transfer.log >/dev/null'
      keep cat
      run_once "$board" awk -v window="$window" -f "$here/count.awk" confs.lst transfer.log
      keep awk
      awk_totals=$(awk '/Messages Out:/ { print $3, $6 }' "$work/out.txt")

      settings "$board" 0
      run_once "$board" "$xfersum"
      keep x0
      xfersum_totals=$(totals_of "$work/out.txt")
      if [ "$xfersum_totals" != "$awk_totals" ]; then
        echo "bench/run.sh: totals differ: xfersum $xfersum_totals, awk $awk_totals" >&2
        exit 1
      fi

      # Each trimmed run starts from the seven-day log with no old log
      # beside it: the figure is the scan, the copy and the renames, not
      # the deletion of the old log that the run before left.
      settings "$board" 7
      rm -f "$board/transfer.old"
      run_once "$board" "$xfersum"
      keep x7
      if ! grep -q "Trimmed" "$work/out.txt" || ! cmp -s "$board/transfer.log" "$board/transfer.old"; then
        echo "bench/run.sh: the trimmed log is not the seven-day log it was" >&2
        exit 1
      fi
      rm -f "$board/transfer.old"

      rm -f "$board/copy.log"
      run_once "$board" sh -c 'cat transfer.log >copy.log && sync copy.log'
      keep copy
      rm -f "$board/copy.log"
      round=$((round + 1))
    done

    wc_wall=$wall_wc
    for key in wc cat awk x0 x7 copy; do
      eval "wall=\$wall_$key; rss=\$rss_$key"
      case $key in
        wc) what="wc -l" ;;
        cat) what="cat >/dev/null" ;;
        awk) what="awk count" ;;
        x0) what="xfersum, keep_days 0" ;;
        x7) what="xfersum, keep_days 7" ;;
        copy) what="cat >copy, sync" ;;
      esac
      row "$size" "$conferences" "$what" "$mb"
    done
    rm -rf "$board"
  done
done

# --- A run of NUL bytes inside the kept days ---------------------------------
# A seven-day log of about 2 MB with, halfway, a line that holds the NUL run
# between two words ("Line noise: ", the run, " end of noise", CR LF). The
# reader drops NUL bytes from the field, and the copy writes the line's
# bytes as they stand, so it has to stream the run: the whole log lies in
# the kept days, and the trimmed log must equal it, the run whole. The run
# is a hole in the file where the file system allows (nothing to read from
# the disk); the copy writes it out in full.
nul_ok=""
if [ "$nul_mb" -gt 0 ]; then
  need_kb=$((nul_mb * 1000 * 2 + 100000))
  free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  if [ "$free_kb" -lt "$need_kb" ]; then
    echo "bench/run.sh: skipping the NUL run: $((free_kb / 1000)) MB free in $tmp, $((need_kb / 1000)) MB needed" >&2
  else
    board="$work/boardnul"
    lay_out_board "$board" 60
    awk -v bytes=2000000 -v n=60 -v shuffled=0 -v dates="$dates" -f "$here/make_log.awk" \
      >"$board/seven.log"
    half=$(($(wc -l <"$board/seven.log") / 2))
    { head -n "$half" "$board/seven.log"; printf 'Line noise: '; } >"$board/transfer.log"
    truncate -s "+$((nul_mb * 1000000))" "$board/transfer.log"
    { printf ' end of noise\r\n'; tail -n "+$((half + 1))" "$board/seven.log"; } >>"$board/transfer.log"
    rm -f "$board/seven.log"
    bytes=$(wc -c <"$board/transfer.log")
    mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }')
    run_once "$board" wc -l transfer.log
    wc_wall=$t
    settings "$board" 7
    run_once "$board" "$xfersum"
    wall=$t
    rss=$peak
    if ! grep -q "Trimmed" "$work/out.txt"; then
      echo "bench/run.sh: the log with the NUL run was not trimmed:" >&2
      tr -d '\r' <"$work/out.txt" >&2
      exit 1
    fi
    copied=$(wc -c <"$board/transfer.log")
    if [ "$copied" -ne "$bytes" ] || ! cmp -s "$board/transfer.log" "$board/transfer.old"; then
      echo "bench/run.sh: the copy of the log with the NUL run has $copied bytes, not the log's $bytes" >&2
      exit 1
    fi
    nul_ok=$copied
    row "$nul_mb" 60 "xfersum, NUL run, keep 7" "$mb" table-only
    rm -rf "$board"
  fi
fi

# --- The goals, on the largest log -------------------------------------------
[ -n "$sizes" ] && awk -v largest="$(echo $sizes | awk '{ print $NF }')" \
    -v smallest="$(echo $sizes | awk '{ print $1 }')" '
  { key = $1 " " $2; what = $3; for (i = 4; i < NF - 1; i++) what = what " " $i
    wall[key, what] = $(NF - 1); rss[key, what] = $NF }
  END {
    x0 = "xfersum, keep_days 0"; x7 = "xfersum, keep_days 7"
    a = largest " 60"; b = largest " 3639"
    if (!((a, x0) in wall) || !((b, x0) in wall)) { print "\nno figures for " largest " MB"; exit }
    printf "\nGoals on the %s MB logs (60 / 3639 conferences):\n", largest
    printf "  xfersum / wc -l            %5.2f / %5.2f   (at most 3)\n",
      wall[a, x0] / wall[a, "wc -l"], wall[b, x0] / wall[b, "wc -l"]
    printf "  awk count / xfersum        %5.1f / %5.1f   (at least 10)\n",
      wall[a, "awk count"] / wall[a, x0], wall[b, "awk count"] / wall[b, x0]
    printf "  3639 / 60 conferences      %5.2f           (at most 1.2)\n", wall[b, x0] / wall[a, x0]
    for (k = 0; k < 2; k++) {
      key = k ? b : a
      extra = wall[key, x7] - wall[key, x0]
      pass = wall[key, "cat >copy, sync"] - wall[key, "cat >/dev/null"]
      printf "  trimming adds %.3f s, one pass of writing %.3f s (%s conferences)\n", extra, pass, k ? 3639 : 60
    }
    peak = 0
    for (kw in rss) { split(kw, p, SUBSEP); if (p[2] ~ /^xfersum/ && rss[kw] > peak) peak = rss[kw] }
    printf "  peak RSS of xfersum        %5.1f MB        (under 16)\n", peak / 1024
    for (k = 0; k < 2; k++) {
      n = k ? 3639 : 60
      if ((smallest " " n, x0) in rss)
        printf "  RSS %s MB / %s MB log     %5.1f / %5.1f MB (%d conferences)\n", smallest, largest,
          rss[smallest " " n, x0] / 1024, rss[largest " " n, x0] / 1024, n
    }
  }' "$work/figures.txt"

if [ -n "$nul_ok" ]; then
  awk -v kb="$rss" -v mb="$nul_mb" -v bytes="$nul_ok" 'BEGIN {
    printf "\nThe log with a run of %s MB of NUL bytes in its kept days, trimmed:\n", mb
    printf "  peak RSS of xfersum        %5.1f MB        (under 16)\n", kb / 1024
    printf "  the copy holds the run     %d bytes, as the log\n", bytes
  }'
fi
