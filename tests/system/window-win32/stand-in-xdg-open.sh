#!/bin/sh
# The stand-in for the desktop's opener, which Wine runs for the http addresses given to
# ShellExecuteW: it opens nothing, and records the arguments of its run as one line, each in
# square brackets, in the file `opener-runs` of its working folder, which Wine makes the folder
# the calling program runs in. The line is built first and written with one call, so that runs
# that overlap cannot mix their lines.
line=''
for argument in "$@"; do line="${line:+$line }[$argument]"; done
printf '%s\n' "$line" >> opener-runs
