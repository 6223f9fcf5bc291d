#!/usr/bin/env bash
# Compares the output of two veska binaries, byte for byte, over the
# benchmark volumes for a table of command lines, in both character sets.
# For a change that must not change the output: build the commit before it
# and the change, then
#   tools/compare_listings.sh OLD/veska NEW/veska build/bench-volumes
# (the benchmark, `cmake --build build --target bench`, writes the volumes).
# Prints one line a difference (output or exit status) and a count; exits 1
# when any differ.
set -uo pipefail
old=$1 new=$2 dir=$3
lines=(
  "-s" "-s -w" "-s -dump" "*.*" "-s *.txt" "-s *.TXT" '-s \fold*\*' "-s bench?file*"
  '\**D**X' '\**\*.txt' '-s \**1*' "-w" "-verbose" '-cwd=\fold0001 -s ..\*' '*\' '\\**'
  "-s -o:n" "-s -o:-n" "-s -o" "-s -o:es" "-s -o:-d" "-b -s -o:gn" "-json -s -o:n" "-s -deleted -o:n"
)
checked=0 differ=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for image in "$dir"/*.img; do
  case $image in *2tb*) lines_here=("" "-verbose");; *) lines_here=("${lines[@]}");; esac
  for charset in gbk utf8; do
    for line in "${lines_here[@]}"; do
      # shellcheck disable=SC2086 # the line is split into its arguments on purpose
      a=$(set -f; "$old" -charset=$charset "$image" $line >"$scratch/old"; echo $?)
      b=$(set -f; "$new" -charset=$charset "$image" $line >"$scratch/new"; echo $?)
      checked=$((checked + 1))
      if [ "$a" != "$b" ] || ! cmp -s "$scratch/old" "$scratch/new"; then
        echo "differs: $(basename "$image") -charset=$charset $line"
        differ=$((differ + 1))
      fi
    done
  done
done
echo "$checked listings compared, $differ differ"
[ "$differ" -eq 0 ]
