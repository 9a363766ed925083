# release/readme.txt as Markdown, so that textlint reads it as it reads the README: a sentence
# wrapped over lines is one paragraph, as in Notepad. prose_checked runs it.
#   awk -v lines=FILE -f readme_as_markdown.awk release/readme.txt >readme.md
BEGIN { item = -1 }
# The number of the read-me's line each line comes from goes to the file named by -v lines=FILE,
# one a line, to name a fault by the read-me's own line.
function put(text) { print text; print NR >lines }
{ indent = match($0, /[^ ]/) - 1 }
# The lines before the first blank one, the title and the line under it, are the page's (# TITLE).
!body && /^ *$/ { body = 1 }
!body { put("# " $0); next }
/^ *$/ { item = -1; put(""); next }
# ■ TITLE, □ TITLE: a heading (## TITLE).
/^(■|□) / { item = -1; put(""); put("## " substr($0, index($0, " ") + 1)); put(""); next }
# ・TEXT: a list item (- TEXT), with the lines indented below it.
/^ *・/ { item = indent + 2; sub(/・/, "- "); put($0); next }
# 1. TEXT: a numbered item, as it is.
/^ *[0-9]+\. / { item = indent + 3; put($0); next }
# An indented line is a command, a URL or a row of a table: left out (a blank line), unless it
# goes on with the item above it.
indent > 0 && item >= 0 && indent >= item { put($0); next }
indent > 0 { item = -1; put(""); next }
# A blank line goes before a paragraph that follows an item, which Markdown would take in.
item >= 0 { item = -1; put("") }
{ put($0) }
