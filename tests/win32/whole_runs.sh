#!/bin/sh
# Whole runs of xfersum.exe under Wine, beside the Linux build on copies of
# the same board:
#   sh whole_runs.sh GROUP SOURCE_DIR LINUX_XFERSUM XFERSUM_EXE HELPERS_DIR
# GROUP is one of
#   boards    the demo board, and a board whose log is NET\TRANSFER.LOG:
#             every file the two builds leave, and the console redirected to
#             a file and to a pipe, byte for byte the same;
#   comspec   COMSPEC naming another program gets "/C" and each command, as
#             on Linux; COMSPEC naming the system's cmd.exe in other letters
#             leaves the rotation to the built-in steps;
#   console   xfersum.exe in a console, in a terminal (tmux): the screen
#             cleared, code page 437 shown as its characters, every file as
#             the Linux build's; after an error stop the key prompt waits
#             for a key, which is not echoed;
#   failures  the host failures of the Windows error table, each with its
#             run-time error and the log untouched (trimmed, where the file
#             is a bulletin, written after the rotation); a mailer holding
#             the log without sharing deletion leaves it untrimmed;
#   two-runs  two runs at once on one board while another holds the run
#             lock: each waits, saying so once, and then they run one after
#             the other: the board as after two runs of the Linux build.
# Wine's clock cannot be faked, so the boards are dated relative to today;
# a group whose runs straddle midnight is run again.
set -eu
group=$1
source_dir=$2
linux_xfersum=$3
xfersum_exe=$4
helpers=$5

work=$(mktemp -d /tmp/xfersum-windows-XXXXXX)
cleanup() {
  chattr -R -i "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# A path as Windows programs under Wine see it: drive Z: is the root.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

lay_out() { sh "$source_dir/scripts/lay_out_demo.sh" "$1" >/dev/null; }

# Line 6 of the settings is the log's name, line 5 the conference list's.
set_setting() {
  sed "$2s/.*/$(printf '%s' "$3" | sed 's/\\/\\\\/g')\r/" "$1/xfersum.cfg" >"$1/xfersum.cfg.new"
  mv "$1/xfersum.cfg.new" "$1/xfersum.cfg"
}

# Runs the build in the board's directory, standard input empty and the
# console to a file; COMSPEC unset for Linux, Wine's own for Windows.
run_linux() { (cd "$1" && env -u COMSPEC "$linux_xfersum" </dev/null >"$2" 2>&1) || true; }
run_windows() { (cd "$1" && timeout 120 wine "$xfersum_exe" </dev/null >"$2" 2>&1) || true; }

# Every file under the two directories, names and bytes, the same.
same_tree() {
  names_a=$(cd "$1" && find . -type f | sort)
  names_b=$(cd "$2" && find . -type f | sort)
  if [ "$names_a" != "$names_b" ]; then
    fail "$3: the files differ: $(echo $names_a) against $(echo $names_b)"
    return
  fi
  for name in $names_a; do
    cmp -s "$1/$name" "$2/$name" || fail "$3: $name differs"
  done
}

contains_line() { tr -d '\r' <"$1" | grep -qxF -- "$2"; }

boards() {
  lay_out "$work/demo"
  lay_out "$work/net"
  mkdir "$work/net/NET"
  mv "$work/net/transfer.log" "$work/net/NET/TRANSFER.LOG"
  set_setting "$work/net" 6 'NET\TRANSFER.LOG'
  for board in demo net; do
    cp -R "$work/$board" "$work/$board-linux"
    cp -R "$work/$board" "$work/$board-windows"
  done
  run_linux "$work/demo-linux" "$work/demo-linux.console"
  run_windows "$work/demo-windows" "$work/demo-windows.console"
  # The second board is named with -C, its console goes through a pipe.
  (cd "$work" && env -u COMSPEC "$linux_xfersum" -C net-linux </dev/null 2>&1 | cat >"$work/net-linux.console")
  (cd "$work" && timeout 120 wine "$xfersum_exe" -C net-windows </dev/null 2>&1 | cat >"$work/net-windows.console")
  contains_line "$work/demo-linux.console" "Trimmed TRANSFER.LOG to  7  days in length" ||
    fail "demo: the Linux build did not trim"
  contains_line "$work/net-linux.console" 'Trimmed NET\TRANSFER.LOG to  7  days in length' ||
    fail "net: the Linux build did not trim"
  [ -f "$work/net-windows/NET/transfer.old" ] || fail "net: no old log beside the log"
  for board in demo net; do
    same_tree "$work/$board-linux" "$work/$board-windows" "$board"
    cmp -s "$work/$board-linux.console" "$work/$board-windows.console" || fail "$board: the consoles differ"
  done

  # A directory that cannot be entered is a usage error, with the system's
  # reason, and runs nothing.
  status=0
  (cd "$work" && timeout 120 wine "$xfersum_exe" -C NOWHERE </dev/null >"$work/nowhere.out" 2>"$work/nowhere.err") ||
    status=$?
  [ "$status" = 2 ] || fail "-C NOWHERE: exit status $status"
  head -n 1 "$work/nowhere.err" | grep -q '^xfersum: -C NOWHERE: [A-Z]' ||
    fail "-C NOWHERE: $(head -n 1 "$work/nowhere.err")"
  [ ! -s "$work/nowhere.out" ] || fail "-C NOWHERE: the run wrote to the console"
}

comspec() {
  lay_out "$work/board"
  cp -R "$work/board" "$work/linux"
  cp -R "$work/board" "$work/windows"
  cp -R "$work/board" "$work/cmd"
  cp -R "$work/board" "$work/cmd-linux"
  printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done >>comspec.args\n' >"$work/record_args.sh"
  chmod +x "$work/record_args.sh"
  (cd "$work/linux" && COMSPEC="$work/record_args.sh" "$linux_xfersum" </dev/null >"$work/linux.console" 2>&1) || true
  (cd "$work/windows" && timeout 120 wine "$helpers/test_helper.exe" run COMSPEC \
    "$(windows_path "$helpers/record_args.exe")" "$(windows_path "$xfersum_exe")" </dev/null \
    >"$work/windows.console" 2>&1) || true
  # The three commands of the rotation, each after "/C": the interpreter
  # did nothing, so the log is not trimmed.
  printf '%s\n' /C 'IF EXIST transfer.old  DEL transfer.old>NUL' /C 'REN transfer.log transfer.old>NUL' \
    /C 'REN SCRATCH.LOG transfer.log>NUL' >"$work/expected.args"
  cmp -s "$work/expected.args" "$work/windows/comspec.args" ||
    fail "comspec: the interpreter was given $(cat "$work/windows/comspec.args" 2>/dev/null)"
  same_tree "$work/linux" "$work/windows" "comspec"
  cmp -s "$work/linux.console" "$work/windows.console" || fail "comspec: the consoles differ"
  contains_line "$work/windows.console" "Log not trimmed: TRANSFER.LOG -- the commands did not rotate the log" ||
    fail "comspec: no line about the untrimmed log"

  # The system's own cmd.exe, named in other letters: the built-in steps.
  (cd "$work/cmd" && timeout 120 wine "$helpers/test_helper.exe" run COMSPEC 'c:\WINDOWS\System32\CMD.EXE' \
    "$(windows_path "$xfersum_exe")" </dev/null >"$work/cmd.console" 2>&1) || true
  run_linux "$work/cmd-linux" "$work/cmd-linux.console"
  same_tree "$work/cmd-linux" "$work/cmd" "cmd.exe"
  cmp -s "$work/cmd-linux.console" "$work/cmd.console" || fail "cmd.exe: the consoles differ"
}

# Starts a command in a terminal of 100 by 40 of its own, which shows
# EXITED when it is done, and waits (a minute at most) until the screen
# shows the text.
terminal() {
  tmux -u new-session -d -s "$1" -x 100 -y 40 -c "$2" "$3; echo EXITED; sleep 600"
}
screen() { tmux capture-pane -p -t "$1"; }
await_screen() {
  waited=0
  until screen "$1" | grep -qF -- "$2"; do
    waited=$((waited + 1))
    [ "$waited" -lt 600 ] || return 1
    sleep 0.1
  done
}

console() {
  command -v tmux >/dev/null || { fail "tmux is not installed"; return; }
  lay_out "$work/board"
  # The board's name ends in four bytes of code page 437: light, medium
  # and dark shade and C cedilla.
  awk 'NR == 2 { sub(/\r$/, ""); printf "%s \260\261\262\200\r\n", $0; next } { print }' \
    "$work/board/xfersum.cfg" >"$work/cfg" && mv "$work/cfg" "$work/board/xfersum.cfg"
  cp -R "$work/board" "$work/linux"
  cp -R "$work/board" "$work/windows"
  cp -R "$work/board" "$work/stop"
  rm "$work/stop/confs.lst"
  run_linux "$work/linux" "$work/linux.console"
  session=xfersum-$$
  wine_command="echo JUNK; env LANG=C.UTF-8 WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all wine '$xfersum_exe'"
  terminal "$session" "$work/windows" "$wine_command"
  if await_screen "$session" EXITED; then
    screen "$session" >"$work/screen"
    [ "$(sed -n 1p "$work/screen")" = "XFERSUM.EXE v1.32 by the XFERSUM authors" ] ||
      fail "console: the screen does not begin with the banner"
    ! grep -q JUNK "$work/screen" || fail "console: the screen was not cleared"
    grep -qxF "Running on The Demo Board $(printf '\342\226\221\342\226\222\342\226\223\303\207') for DemoNet Network" \
      "$work/screen" || fail "console: code page 437 not shown as its characters"
    grep -qxF "  *** XFERSUM DONE! ***" "$work/screen" || fail "console: the run did not end"
  else
    fail "console: the run did not end in a minute"
  fi
  tmux kill-session -t "$session"
  same_tree "$work/linux" "$work/windows" "console"

  terminal "$session" "$work/stop" "$wine_command"
  if await_screen "$session" "Hit any key to return to system"; then
    ! screen "$session" | grep -q EXITED || fail "stop: no wait for a key"
    # Wine's console turns the terminal's echo off while a program reads
    # console input: the key is sent once the program reads, after its
    # half-second pause (a key typed before that is echoed by the terminal
    # itself, and Wine does not discard it).
    pane_tty=$(tmux display -p -t "$session" '#{pane_tty}')
    waited=0
    until stty -F "$pane_tty" -a | grep -q -- ' -echo '; do
      waited=$((waited + 1))
      [ "$waited" -lt 600 ] || { fail "stop: the key is never read"; break; }
      sleep 0.1
    done
    tmux send-keys -t "$session" q
    await_screen "$session" EXITED || fail "stop: the key did not end the wait"
    ! screen "$session" | grep -q q || fail "stop: the key was echoed"
  else
    fail "stop: no key prompt"
  fi
  tmux kill-session -t "$session"
}

# Holds FILE from another Windows process with the sharing given, or the
# run lock of DIRECTORY, until release is called.
hold() { start_holder "$1" hold "$(windows_path "$1")" "$2"; }
hold_run_lock() { start_holder "$1" lock "$(windows_path "$1")"; }
start_holder() {
  holding_what=$1
  shift
  rm -f "$work/held" "$work/release"
  wine "$helpers/test_helper.exe" "$@" "$(windows_path "$work/held")" "$(windows_path "$work/release")" &
  holder=$!
  waited=0
  while [ ! -e "$work/held" ]; do
    kill -0 "$holder" 2>/dev/null || { fail "the helper could not hold $holding_what"; return 1; }
    waited=$((waited + 1))
    [ "$waited" -lt 1200 ] || { fail "the helper did not hold $holding_what in time"; return 1; }
    sleep 0.05
  done
}
release() {
  touch "$work/release"
  wait "$holder" || true
}

# A file that not even root may write: read-only, and where root ignores
# that, immutable.
make_read_only() {
  chmod 444 "$1"
  if [ "$(id -u)" -eq 0 ]; then chattr +i "$1" 2>/dev/null || return 1; fi
}

failures() {
  lay_out "$work/board"
  : >"$work/board/summary.ans"
  for what in missing-file missing-directory read-only held-without-sharing con-as-log; do
    board=$work/$what
    cp -R "$work/board" "$board"
    expected=
    holding=no
    case $what in
      missing-file) rm "$board/confs.lst"; expected=53 ;;
      missing-directory) set_setting "$board" 5 'NOSUCH\confs.lst'; expected=76 ;;
      read-only)
        if ! make_read_only "$board/summary.ans"; then
          echo "read-only: skipped, the file system has no immutable files"
          continue
        fi
        expected=75 ;;
      held-without-sharing) hold "$board/transfer.log" none || continue; holding=yes; expected=70 ;;
      con-as-log) set_setting "$board" 6 CON; expected=75 ;;
    esac
    run_windows "$board" "$work/$what.console"
    [ "$holding" = no ] || release
    tr -d '\r' <"$work/$what.console" | grep -q "Unrecoverable program error-- $expected *\$" ||
      fail "$what: not error $expected: $(tr -d '\r' <"$work/$what.console" | grep -a 'error' || true)"
    if [ "$what" = read-only ]; then
      # The bulletins come after the rotation: the log is trimmed, as the
      # Linux build trims it.
      cp -R "$work/board" "$work/read-only-linux"
      run_linux "$work/read-only-linux" "$work/read-only-linux.console"
      for log in transfer.log transfer.old; do
        cmp -s "$work/read-only-linux/$log" "$board/$log" || fail "$what: $log differs"
      done
    else
      cmp -s "$work/board/transfer.log" "$board/transfer.log" || fail "$what: the log was changed"
    fi
    [ ! -e "$board/SCRATCH.LOG" ] || fail "$what: the scratch log was left behind"
  done

  # The mailer holds its log sharing reading and writing, not deletion:
  # the log cannot lose its name, so it is not trimmed, and the run goes
  # on with the bulletins.
  cp -R "$work/board" "$work/mailer"
  cp -R "$work/board" "$work/mailer-linux"
  hold "$work/mailer/transfer.log" no-delete || return 0
  run_windows "$work/mailer" "$work/mailer.console"
  release
  run_linux "$work/mailer-linux" "$work/mailer-linux.console"
  line=$(tr -d '\r' <"$work/mailer.console" | grep -a '^Log not trimmed' || true)
  case $line in
    "Log not trimmed: REN transfer.log transfer.old>NUL -- "?*) ;;
    *) fail "mailer: the line about the log is: $line" ;;
  esac
  cmp -s "$work/board/transfer.log" "$work/mailer/transfer.log" || fail "mailer: the log was changed"
  for bulletin in summary.ans summary.asc lasttran.ans lasttran.asc graph.ans graph.asc; do
    cmp -s "$work/mailer-linux/$bulletin" "$work/mailer/$bulletin" || fail "mailer: $bulletin differs"
  done
  [ ! -e "$work/mailer/SCRATCH.LOG" ] || fail "mailer: the scratch log was left behind"
  [ ! -e "$work/mailer/transfer.old" ] || fail "mailer: an old log was made"
}

# Waits (a minute at most) until the file holds the line.
await_line() {
  waited=0
  until [ -f "$1" ] && contains_line "$1" "$2"; do
    waited=$((waited + 1))
    [ "$waited" -lt 600 ] || return 1
    sleep 0.1
  done
}

two_runs() {
  lay_out "$work/board"
  cp -R "$work/board" "$work/linux"
  run_linux "$work/linux" "$work/linux-1.console"
  run_linux "$work/linux" "$work/linux-2.console"
  cp "$work/board/transfer.log" "$work/original.log"

  hold_run_lock "$work/board" || return 0
  run_windows "$work/board" "$work/first.console" &
  first=$!
  run_windows "$work/board" "$work/second.console" &
  second=$!
  for run in first second; do
    await_line "$work/$run.console" "Waiting for another XFERSUM run" || fail "two-runs: the $run run did not wait"
  done
  # While the lock is held, neither has touched the board.
  cmp -s "$work/original.log" "$work/board/transfer.log" || fail "two-runs: the log changed during the wait"
  [ ! -e "$work/board/SCRATCH.LOG" ] && [ ! -e "$work/board/summary.ans" ] ||
    fail "two-runs: a run wrote while it waited"
  release
  wait "$first" "$second" || true
  same_tree "$work/linux" "$work/board" "two-runs"
  for run in first second; do
    [ "$(tr -d '\r' <"$work/$run.console" | grep -c '^Waiting for another XFERSUM run$')" = 1 ] ||
      fail "two-runs: the $run run did not say once that it waits"
    grep -v '^Waiting for another XFERSUM run' "$work/$run.console" >"$work/$run.rest"
    cmp -s "$work/$run.rest" "$work/linux-1.console" || cmp -s "$work/$run.rest" "$work/linux-2.console" ||
      fail "two-runs: the $run run's console differs from the Linux runs'"
  done
}

for attempt in 1 2; do
  day=$(date +%F)
  failed=0
  case $group in
    two-runs) two_runs ;;
    *) "$group" ;;
  esac
  [ "$(date +%F)" != "$day" ] || break
  echo "the runs straddled midnight: once more"
  chattr -R -i "$work" 2>/dev/null || true
  rm -rf "$work"
  mkdir "$work"
done
if [ "$failed" -ne 0 ]; then
  echo "$group: FAILED"
  exit 1
fi
echo "$group: all runs as expected"
