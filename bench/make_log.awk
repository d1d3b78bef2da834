# Writes a transfer log of about `bytes` bytes to standard output, for a
# board of `n` conferences named AREA1 to AREAn, spread evenly over the
# days of `dates` (mm-dd-yy, oldest first, space separated: seven for the
# benchmark's boards, today alone for its tiny one).
#
#   awk -v bytes=10000000 -v n=60 -v shuffled=0 -v dates="..." -f make_log.awk
#
# Each call to the hub exports a packet and imports one, and each packet has
# a block of Messages lines, one per conference. With shuffled=0 a block
# lists the conferences in list order, leaving one out now and then (so the
# ones behind it are not where their block position says); with shuffled=1
# every block is a permutation of the whole list. The lines are in the form
# the mailer writes (dated lines from column 1, Messages lines indented by
# six blanks, "sent to" lines by seven, CR LF), so a run that trims the log
# to seven days writes a copy equal to the log.
#
# Only a few different blocks are built, once, and then written again and
# again: the log is made at the speed of the disk, not of awk.

function clock(minutes, seconds) {
  return sprintf("%02d:%02d:%02d", int(minutes / 60) % 24, minutes % 60, seconds)
}
function dated(day, time, keyword, rest) {
  # Columns 1-8 the date, 10-17 the time, 26-31 the keyword.
  return sprintf("%s %s Mail   %-6s %s\r\n", day, time, keyword, rest)
}
# Park and Miller: the same sequence in every awk.
function next_number() { seed = (seed * 16807) % 2147483647; return seed }

function build_block(v,    i, j, t, order, text) {
  for (i = 1; i <= n; i++) order[i] = i
  if (shuffled) {
    for (i = n; i > 1; i--) {
      j = next_number() % i + 1
      t = order[i]; order[i] = order[j]; order[j] = t
    }
  }
  text = ""
  for (i = 1; i <= n; i++) {
    if (!shuffled && (order[i] + v) % 17 == 0) continue
    text = text sprintf("      %-20s%3d    AREA%d\r\n", "Messages", 1 + (order[i] * 7 + v * 3) % 9, order[i])
  }
  return text
}

BEGIN {
  days = split(dates, day, " ")
  seed = 19910705
  variants = 8
  for (v = 0; v < variants; v++) block[v] = build_block(v)

  # A call with an empty block is about this long; the blocks add the rest.
  call_bytes = 400
  for (v = 0; v < variants; v++) call_bytes += 2 * length(block[v]) / variants
  calls = int(bytes / call_bytes) + 1
  per_day = int((calls + days - 1) / days)

  written = 0
  for (c = 0; written < bytes; c++) {
    d = int(c / per_day) + 1
    if (d > days) d = days
    minutes = int((c % per_day) * 1400 / per_day)
    packet = sprintf("%04d%04d", d, c % 10000)
    text = dated(day[d], clock(minutes, 5), "Start", "call to hub 99:100/1")
    if (c % 5 == 4) {
      text = text "      ERROR : no carrier from hub 99:100/1\r\n"
      text = text dated(day[d], clock(minutes, 41), "Retry", "call to hub 99:100/1")
    }
    text = text dated(day[d], clock(minutes, 38), "Export", "packet " packet ".PKT for hub 99:100/1")
    text = text block[c % variants]
    text = text "       Packet " packet ".PKT sent to hub 99:100/1\r\n"
    text = text dated(day[d], clock(minutes + 1, 12), "Import", "packet " packet ".PKT from hub 99:100/1")
    text = text block[(c + 3) % variants]
    text = text "      File Received " packet ".PKT " (9000 + c % 40000) " bytes\r\n"
    text = text dated(day[d], clock(minutes + 2, 50), "End", "call complete")
    printf "%s", text
    written += length(text)
  }
}
