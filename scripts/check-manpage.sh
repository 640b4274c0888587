#!/bin/sh
# The manual page must render without a single warning from man or troff.
set -e
warnings=$(man --warnings -l "$1" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
