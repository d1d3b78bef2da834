# The count a sysop would otherwise write in awk: messages per conference
# and category over the four days of the window, from the conference list
# and the transfer log. It follows the same rules as XFERSUM on logs of the
# usual form (a block's dated record counts only when it does not follow a
# counted Messages line) and prints one line per conference and the totals.
#
#   awk -v window="mm-dd-yy mm-dd-yy mm-dd-yy mm-dd-yy" -f count.awk confs.lst transfer.log
BEGIN {
  RS = "\r\n"
  split(window, day, " ")
  for (k = 1; k <= 4; k++) slot[day[k]] = 2 * k - 1
}

# The conference list: nine header lines, then the name in columns 5 to 12.
FNR == NR {
  if (FNR > 9) {
    name[++n] = substr($0, 5, 8)
    key = name[n]
    sub(/ +$/, "", key)
    if (!(key in conference)) conference[key] = n
  }
  next
}

$1 == "Messages" && category {
  if ($3 in conference) {
    count[conference[$3], category] += $2
    total[category % 2] += $2
  }
  counted = 1
  next
}

substr($0, 3, 1) == "-" && !counted {
  category = 0
  date = substr($0, 1, 8)
  if (date in slot) {
    word = substr($0, 26, 6)
    if (word == "Export") category = slot[date]
    else if (word == "Import") category = slot[date] + 1
  }
}

{ counted = 0 }

END {
  for (i = 1; i <= n; i++) {
    line = name[i]
    for (c = 1; c <= 8; c++) line = line " " (count[i, c] + 0)
    print line
  }
  printf "Messages Out: %d  Messages In: %d\n", total[1], total[0]
}
