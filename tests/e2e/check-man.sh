#!/bin/sh
# The man page renders without a warning; skipped (77) where groff is missing.
command -v groff >/dev/null 2>&1 || { echo "groff is not installed"; exit 77; }
out=$(groff -man -ww -z "$1" 2>&1)
[ -z "$out" ] || { echo "$out"; exit 1; }
