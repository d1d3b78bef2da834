#!/bin/sh
# The XFERSUM benchmark. Generates transfer logs of about 10 MB, 100 MB and
# 1 GB for a board of 60 conferences (blocks in list order, with gaps) and
# one of 3639 (every block shuffled), and times on both logs of a size, in
# the same rounds, each command on every core and pinned to one
# (taskset -c 0):
#   wc -l;
#   XFERSUM untrimmed (keep_days 0);
#   XFERSUM trimmed (keep_days 7, which copies the whole seven-day log);
#   one pass of writing the log: cat >copy and an fsync of the copy.
# Before the rounds every file a run reads (the log, the conference list,
# the status file and both settings files) is dropped from the page cache
# and read back once, as a file that has been on the disk a while is read
# (a file just written reads slower here). Each round runs every command
# once, so a machine that is slower for a while slows every figure of the
# round alike. The table gives, per command, the median and the minimum
# of the wall time and of the CPU time (user + system), and the peak
# resident memory; then the goals. Then a tiny board of 3639 conferences,
# beside its six bulletins written over again alone (what the disk costs
# them), and a trimmed run on a log that holds a run of NUL bytes in its
# kept days.
#
#   sh bench/run.sh [build directory]        (default: build)
#
# BENCH_SIZES (megabytes, default "10 100 1000"; empty for none),
# BENCH_ROUNDS (default 9), BENCH_NUL_MB (default 1000; 0 leaves the NUL
# row out) and BENCH_TMP (where the boards are laid out, default /tmp)
# change the defaults. Everything the script writes is removed when it
# ends. No part of the test suite: run it by hand or with `make bench`.
set -eu
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" 2>/dev/null && pwd) || { echo "bench/run.sh: no build directory" >&2; exit 1; }
xfersum=$build/xfersum
timed=$build/bench_timed
rewrite=$build/bench_rewrite
sizes=${BENCH_SIZES-"10 100 1000"}
rounds=${BENCH_ROUNDS:-9}
tmp=${BENCH_TMP:-/tmp}
nul_mb=${BENCH_NUL_MB:-1000}

missing=""
[ -x "$xfersum" ] || missing="$missing
  $xfersum (build XFERSUM first: make build, or give the build directory)"
[ -x "$timed" ] || missing="$missing
  $timed (cmake --build $build --target bench_timed)"
[ -x "$rewrite" ] || missing="$missing
  $rewrite (cmake --build $build --target bench_rewrite)"
for tool in awk wc cat taskset truncate sync; do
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
today=$(echo $dates | awk '{ print $NF }')

# --- A board: settings, conference list, status file ----------------------
lay_out_board() {  # directory, conferences
  mkdir -p "$1"
  awk -v n="$2" 'BEGIN {
    printf "Benchmark board - conference list\r\n"
    for (i = 2; i <= 9; i++) printf "header line %d\r\n", i
    for (i = 1; i <= n; i++) printf "%04d%-8s Conference number %d\r\n", i, "AREA" i, i
  }' >"$1/confs.lst"
  printf 'BenchNet mailer status\r\nLast transfer completed  %s at 23:50 with hub 99:100/1\r\n' \
    "$today" >"$1/status.dat"
}

settings() {  # directory, keep_days, file (default xfersum.cfg)
  printf '%s\r\n' "Benchmark Transfer Statistics" "The Benchmark Board" "BenchNet" \
    status.dat confs.lst transfer.log summary.ans summary.asc lasttran.ans lasttran.asc \
    graph.ans graph.asc "$2" transfer.old N colors.dat >"$1/${3:-xfersum.cfg}"
}

# A run's settings: a link to one of the files written before the rounds,
# so that the run reads a file evicted and read back, not one just written.
use_settings() {  # directory, keep_days
  ln -f "$1/keep$2.cfg" "$1/xfersum.cfg"
}

# The files a run reads that stand on the board (the log, the conference
# list, the status file, the settings), dropped from the page cache and
# read back once, as files that have been on the disk a while are read.
evict_board() {  # directory
  dir=$1
  set --
  for file in transfer.log confs.lst status.dat xfersum.cfg keep0.cfg keep7.cfg; do
    if [ -f "$dir/$file" ]; then set -- "$@" --evict "$dir/$file"; fi
  done
  "$timed" "$@" -- true >/dev/null
}

# --- Timing ------------------------------------------------------------------
# Runs a command in a directory and appends "key wall cpu rss" to the
# figures; the command's output is left in $work/out.txt.
measure() {  # key, directory, command...
  key=$1
  dir=$2
  shift 2
  line=$(cd "$dir" && "$timed" --out "$work/out.txt" -- "$@")
  status=$(echo "$line" | awk '{ print $5 }')
  if [ "$status" != 0 ]; then
    echo "bench/run.sh: $* failed in $dir (exit status $status)" >&2
    exit 1
  fi
  echo "$line" | awk -v k="$key" '{ printf "%s %s %.6f %s\n", k, $1, $2 + $3, $4 }' >>"$work/figures.txt"
}

# The row of one command: median and minimum wall time, median and minimum
# CPU time, peak RSS, over the rounds.
summarise() {  # key, label
  awk -v k="$1" -v label="$2" '
    $1 == k {
      n++; wall[n] = $2; cpu[n] = $3; if ($4 > rss) rss = $4
      if (n == 1 || $2 < lo) lo = $2
      if (n == 1 || $3 < clo) clo = $3
    }
    function median(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    END {
      if (n == 0) exit
      m = median(wall, n); c = median(cpu, n)
      printf "| %-36s | %8.3f | %8.3f | %8.3f | %8.3f | %6.1f |\n", label, m, lo, c, clo, rss / 1024
      printf "%s %.6f %.6f %.6f %d\n", k, m, lo, c, rss >> "'"$work/summary.txt"'"
    }' "$work/figures.txt"
}

value() {  # key, field (2 median wall, 3 minimum wall, 4 median cpu, 5 rss)
  awk -v k="$1" -v f="$2" '$1 == k { print $f }' "$work/summary.txt"
}

echo "Rounds: $rounds; cores: $(nproc) (taskset -c 0 pins to one)"
echo
echo "| command                              | median s |    min s | CPU med s| CPU min s| RSS MB |"
echo "|--------------------------------------|----------|----------|----------|----------|--------|"
: >"$work/figures.txt"
: >"$work/summary.txt"

for size in $sizes; do
  # Both logs, and the copy or old log of one of them at a time.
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
    settings "$board" 0 keep0.cfg
    settings "$board" 7 keep7.cfg
    use_settings "$board" 0
  done
  sync
  # As files on the disk for a while: out of the page cache, read back.
  for conferences in 60 3639; do evict_board "$work/board$conferences"; done
  round=0
  while [ "$round" -lt "$rounds" ]; do
    for conferences in 60 3639; do
      board="$work/board$conferences"
      tag="$size/$conferences"
      measure "wc:$tag" "$board" wc -l transfer.log
      measure "wc1:$tag" "$board" taskset -c 0 wc -l transfer.log
      use_settings "$board" 0
      measure "x0:$tag" "$board" "$xfersum"
      measure "x01:$tag" "$board" taskset -c 0 "$xfersum"
      # Trimmed, from the seven-day log with no old log beside it: the
      # copy is the whole log, and the rotation leaves it as it was. The
      # trimmed run left its copy, just written, under the log's name and
      # the log as the old log: the log goes back under its name, so that
      # every run reads the log as it was evicted and read back.
      use_settings "$board" 7
      for pinned in "" 1; do
        rm -f "$board/transfer.old"
        if [ -n "$pinned" ]; then
          measure "x71:$tag" "$board" taskset -c 0 "$xfersum"
        else
          measure "x7:$tag" "$board" "$xfersum"
        fi
        if ! grep -q "Trimmed" "$work/out.txt" || ! cmp -s "$board/transfer.log" "$board/transfer.old"; then
          echo "bench/run.sh: the trimmed log is not the seven-day log it was" >&2
          exit 1
        fi
        mv -f "$board/transfer.old" "$board/transfer.log"
      done
      rm -f "$board/copy.log"
      measure "copy:$tag" "$board" sh -c 'cat transfer.log >copy.log && sync copy.log'
      rm -f "$board/copy.log"
      measure "copy1:$tag" "$board" taskset -c 0 sh -c 'cat transfer.log >copy.log && sync copy.log'
      rm -f "$board/copy.log"
    done
    round=$((round + 1))
  done
  for conferences in 60 3639; do
    board="$work/board$conferences"
    tag="$size/$conferences"
    mb=$(awk -v b="$(wc -c <"$board/transfer.log")" 'BEGIN { printf "%.0f", b / 1e6 }')
    summarise "wc:$tag" "$mb MB, $conferences conf: wc -l"
    summarise "wc1:$tag" "$mb MB, $conferences conf: wc -l, 1 core"
    summarise "x0:$tag" "$mb MB, $conferences conf: xfersum"
    summarise "x01:$tag" "$mb MB, $conferences conf: xfersum, 1 core"
    summarise "x7:$tag" "$mb MB, $conferences conf: xfersum trimmed"
    summarise "x71:$tag" "$mb MB, $conferences conf: trimmed, 1 core"
    summarise "copy:$tag" "$mb MB, $conferences conf: cat+fsync"
    summarise "copy1:$tag" "$mb MB, $conferences conf: cat+fsync, 1 core"
    rm -rf "$board"
  done
done

# --- A tiny board of 3639 conferences -----------------------------------------
board="$work/tiny"
lay_out_board "$board" 3639
# Today's exchange alone, in the window, so that every conference counts.
awk -v bytes=20000 -v n=3639 -v shuffled=1 -v dates="$today" -f "$here/make_log.awk" >"$board/transfer.log"
settings "$board" 0
# One run first, untimed, so that every timed run replaces bulletins that
# stand, as a board's do; each is written out before the next run.
(cd "$board" && "$xfersum" >/dev/null)
sync
evict_board "$board"
round=0
while [ "$round" -lt "$rounds" ]; do
  measure "tiny" "$board" "$xfersum"
  sync
  measure "tiny1" "$board" taskset -c 0 "$xfersum"
  sync
  # The disk's share: the same six bulletins written over again, the
  # writing alone timed (by the rewrite itself, once it has read them).
  # (An assignment, so that a rewrite that fails stops the benchmark.)
  line=$(cd "$board" && "$rewrite" summary.ans summary.asc lasttran.ans lasttran.asc graph.ans graph.asc)
  echo "$line" | awk '{ printf "tinydisk %s %s %s\n", $1, $2, $3 }' >>"$work/figures.txt"
  sync
  round=$((round + 1))
done
summarise "tiny" "tiny log, 3639 conf: xfersum"
summarise "tiny1" "tiny log, 3639 conf: xfersum, 1 core"
summarise "tinydisk" "its six bulletins rewritten"
rm -rf "$board"

# --- A run of NUL bytes inside the kept days ---------------------------------
# A seven-day log of about 2 MB with, halfway, a line that holds the NUL run
# between two words ("Line noise: ", the run, " end of noise", CR LF). The
# reader drops NUL bytes from the field, and the copy writes the line's
# bytes as they stand, so it has to stream the run: the whole log lies in
# the kept days, and the trimmed log must equal it, the run whole. The run
# is a hole in the file where the file system allows; the copy writes it
# out in full.
if [ "$nul_mb" -gt 0 ]; then
  need_kb=$((nul_mb * 1000 * 2 + 100000))
  free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  if [ "$free_kb" -lt "$need_kb" ]; then
    echo "bench/run.sh: skipping the NUL run: $((free_kb / 1000)) MB free in $tmp, $((need_kb / 1000)) MB needed" >&2
  else
    board="$work/boardnul"
    lay_out_board "$board" 60
    awk -v bytes=2000000 -v n=60 -v shuffled=0 -v dates="$dates" -f "$here/make_log.awk" >"$board/seven.log"
    half=$(($(wc -l <"$board/seven.log") / 2))
    { head -n "$half" "$board/seven.log"; printf 'Line noise: '; } >"$board/transfer.log"
    truncate -s "+$((nul_mb * 1000000))" "$board/transfer.log"
    { printf ' end of noise\r\n'; tail -n "+$((half + 1))" "$board/seven.log"; } >>"$board/transfer.log"
    rm -f "$board/seven.log"
    bytes=$(wc -c <"$board/transfer.log")
    settings "$board" 7
    sync
    evict_board "$board"
    measure "nul" "$board" "$xfersum"
    if ! grep -q "Trimmed" "$work/out.txt"; then
      echo "bench/run.sh: the log with the NUL run was not trimmed" >&2
      exit 1
    fi
    if [ "$(wc -c <"$board/transfer.log")" -ne "$bytes" ] || ! cmp -s "$board/transfer.log" "$board/transfer.old"; then
      echo "bench/run.sh: the copy of the log with the NUL run is not the log" >&2
      exit 1
    fi
    summarise "nul" "NUL run of $nul_mb MB, one run"
    rm -rf "$board"
  fi
fi

# --- The goals -----------------------------------------------------------------
largest=$(echo $sizes | awk '{ print $NF }')
smallest=$(echo $sizes | awk '{ print $1 }')
if [ -n "$largest" ]; then
  a="$largest/60"
  b="$largest/3639"
  ratio() { awk -v x="$1" -v y="$2" 'BEGIN { printf "%.2f", x / y }'; }
  echo
  echo "Goals on the $largest MB logs (medians; 60 conferences unless said):"
  echo "  xfersum / wc -l, every core       $(ratio "$(value "x0:$a" 2)" "$(value "wc:$a" 2)")   (at most 1)"
  echo "  xfersum / wc -l, one core         $(ratio "$(value "x01:$a" 2)" "$(value "wc1:$a" 2)")   (at most 2)"
  echo "  CPU time xfersum / wc -l          $(ratio "$(value "x0:$a" 4)" "$(value "wc:$a" 4)")   (at most 3)"
  echo "  3639 / 60 conferences             $(ratio "$(value "x0:$b" 2)" "$(value "x0:$a" 2)"); one core $(ratio "$(value "x01:$b" 2)" "$(value "x01:$a" 2)")   (at most 1.1)"
  adds() { ratio "$(awk -v t="$(value "$1" 2)" -v u="$(value "$2" 2)" 'BEGIN { print t - u }')" "$(value "$3" 2)"; }
  echo "  trimming adds / cat+fsync         $(adds "x7:$a" "x0:$a" "copy:$a"); one core $(adds "x71:$a" "x01:$a" "copy1:$a")   (at most 1)"
  awk -v a="$(value "x0:$smallest/60" 5)" -v b="$(value "x0:$a" 5)" -v p="$(awk '$1 ~ /^x/ && $5 > m { m = $5 } END { print m }' "$work/summary.txt")" \
    'BEGIN { printf "  peak RSS %.1f MB; %s MB log %.1f MB, %s MB log %.1f MB   (under 16, the same)\n", p / 1024, "'"$smallest"'", a / 1024, "'"$largest"'", b / 1024 }'
fi
echo "  tiny board of 3639 conferences    $(awk -v t="$(value tiny 2)" -v p="$(value tiny1 2)" -v d="$(value tinydisk 2)" 'BEGIN { printf "%.1f ms, one core %.1f ms (its bulletins rewritten alone: %.1f ms)", t * 1000, p * 1000, d * 1000 }')   (at most 5 ms)"
