#!/bin/sh
# Writes the demo board's transfer log, transfer.log, for the last ten
# days up to today, and brings the status file's last transfer up to date,
# so that the four-day window of a run always finds traffic. It writes into
# the current directory: run it as "sh make_log.sh" in the directory the
# demo's data files were copied to (scripts/lay_out_demo.sh does), never in
# the source tree.
#
# The log is invented. Each day has a few calls to the hub; each call
# exports a packet and imports one, and each packet has a block of
# "Messages" lines, one per conference, with its count in columns 21 to 23
# and the conference's name from column 28. Columns count from the first
# character of a line that is not a blank or a tab, since the reader drops
# the blanks and tabs a line begins with: the six blanks in front of
# "Messages" do not count. Some blocks list their conferences in another
# order than the conference list, some name a conference the board does
# not carry (OLDNEWS), and the log holds the other kinds of lines a mailer
# writes: calls, errors, files received, and packets sent and requested.
# Lines end in CR LF.
#
# The counts come from a fixed sequence of numbers, not from the clock, so
# the log of a given day is the same wherever it is made.
set -eu

today=$(date +%Y-%m-%d)
dates=""
n=9
while [ "$n" -ge 0 ]; do
  dates="$dates $(date -d "$today 12:00 $n days ago" +%m-%d-%y)"
  n=$((n - 1))
done

awk -v dates="$dates" '
  # Park and Miller: exact in the doubles every awk computes with.
  function next_number() { seed = (seed * 16807) % 2147483647; return seed }
  function pick(n) { return next_number() % n }
  function line(text) { printf "%s\r\n", text > "transfer.log" }
  function dated(day, time, keyword, rest) {
    # Columns 1-8 the date, 10-17 the time, 26-31 the keyword.
    line(sprintf("%s %s Mail   %-6s %s", day, time, keyword, rest))
  }
  function clock(minutes, seconds) {
    return sprintf("%02d:%02d:%02d", int(minutes / 60) % 24, minutes % 60, seconds)
  }
  # One block of Messages lines. The conferences come in list order, in
  # reverse order, or rotated, and each is left out now and then.
  function block(weight,    order, start, k, i, count) {
    order = pick(3)
    start = pick(ncf)
    for (k = 0; k < ncf; k++) {
      if (order == 0) i = k + 1
      else if (order == 1) i = ncf - k
      else i = (start + k) % ncf + 1
      if (pick(4) == 0) continue
      count = 1 + pick(weight * busy[i])
      line(sprintf("      %-20s%3d    %s", "Messages", count, conf[i]))
    }
    if (pick(5) == 0) line(sprintf("      %-20s%3d    %s", "Messages", 1 + pick(4), "OLDNEWS"))
  }
  function call(day, minutes, packet, last,    t) {
    t = minutes
    dated(day, clock(t, 5), "Start", "call to hub 99:100/1")
    if (pick(4) == 0) {
      line("      ERROR : no carrier from hub 99:100/1")
      t += 3
      dated(day, clock(t, 41), "Retry", "call to hub 99:100/1")
    }
    dated(day, clock(t, 38), "Export", "packet " packet "A.PKT for hub 99:100/1")
    block(4)
    line("       Packet " packet "A.PKT sent to hub 99:100/1")
    dated(day, clock(t + 1, 12), "Import", "packet " packet "B.PKT from hub 99:100/1")
    block(6)
    line("      File Received " packet "B.PKT " (9000 + pick(40000)) " bytes")
    if (pick(3) == 0) line("       File NODEDIFF.Z" sprintf("%02d", pick(99)) " requested from hub 99:100/1")
    dated(day, clock(t + 2, 50), "End", "call complete")
    last_call = day " " substr(clock(t + 2, 0), 1, 5)
  }
  BEGIN {
    seed = 19910705
    ncf = split("GENERAL SYSOPS TECHTALK PROGRAMR HAMRADIO GAMES COOKING ASTRONMY MUSIC BOOKS TRAVEL FORSALE", conf, " ")
    split("9 3 7 5 2 6 3 2 3 2 2 4", busy, " ")
    ndays = split(dates, day, " ")
    printf "" > "transfer.log"
    line("DemoNet mailer log: the demo board and hub 99:100/1")
    for (d = 1; d <= ndays; d++) {
      packet_day = substr(day[d], 1, 2) substr(day[d], 4, 2)
      if (d == ndays) {
        # Today: the night call and the early morning one.
        call(day[d], 2 * 60 + 10, packet_day "1")
        call(day[d], 6 * 60 + 44, packet_day "2")
        continue
      }
      call(day[d], 2 * 60 + 10, packet_day "1")
      if (d % 3 == 0) {
        # The nightly purge lists the old messages it removed; they were
        # no transfer and are not counted.
        dated(day[d], clock(3 * 60, 0), "Purge", "messages older than 30 days")
        line(sprintf("      %-20s%3d    %s", "Messages", 40 + pick(60), "GENERAL"))
        line(sprintf("      %-20s%3d    %s", "Messages", 10 + pick(20), "TECHTALK"))
        line("      Purge done")
      }
      call(day[d], 9 * 60 + 40, packet_day "2")
      call(day[d], 15 * 60 + 20, packet_day "3")
      if (d % 2 == 0) call(day[d], 21 * 60 + 5, packet_day "4")
    }
    close("transfer.log")

    # The status file: its second line names the last call, from column 25
    # ("Last transfer completed" and one blank are columns 1 to 24).
    printf "DemoNet mailer status\r\n" > "status.dat"
    printf "Last transfer completed %s with hub 99:100/1\r\n", last_call > "status.dat"
    printf "Next call scheduled at 12:00\r\n" > "status.dat"
    close("status.dat")
  }
'
