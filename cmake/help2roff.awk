# SPDX-License-Identifier: GPL-3.0-or-later
# Turns one duoscope-cli command's --help (Qt's layout) into a manual page's subsection:
# the usage and description as paragraphs, each option and argument a tagged paragraph, so
# that man fills them to the reader's width.
#   awk -v command=NAME -f help2roff.awk
function esc(s) {
  gsub(/\\/, "\\e", s)
  gsub(/-/, "\\-", s)
  return s
}
function line(s) {
  # A line that starts with a dot or a quote would be read as a request.
  if (s ~ /^[.']/) s = "\\&" s
  print s
}
function flush() {
  if (text != "") line(esc(text))
  text = ""
}
function tag(s,    names, value, out, n, i, parts) {
  value = ""
  if (match(s, / <[^>]*>$/)) { value = substr(s, RSTART + 2, RLENGTH - 3); s = substr(s, 1, RSTART - 1) }
  n = split(s, parts, /, /)
  out = ""
  for (i = 1; i <= n; i++) out = out (i > 1 ? ", " : "") "\\fB" esc(parts[i]) "\\fR"
  if (value != "") out = out " \\fI" esc(value) "\\fR"
  return out
}
BEGIN { part = "usage" }
NR == 1 && /^Usage: / {
  print ".SS " command
  sub(/^Usage: /, "")
  print ".PP"
  line("\\fB" esc($0) "\\fR")
  print ".PP"
  next
}
/^$/ { flush(); next }
/^(Options|Arguments):$/ { flush(); print ".PP"; print "\\fI" $0 "\\fR"; part = "list"; next }
part == "list" && /^  [^ ]/ {
  flush()
  s = substr($0, 3)
  if (match(s, /  +/)) { head = substr(s, 1, RSTART - 1); text = substr(s, RSTART + RLENGTH) }
  else { head = s; text = "" }
  print ".TP"
  print (head ~ /^-/ ? tag(head) : "\\fI" esc(head) "\\fR")
  next
}
{
  s = $0
  sub(/^ +/, "", s)
  text = text == "" ? s : text " " s
}
END { flush() }
