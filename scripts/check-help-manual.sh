#!/bin/sh
# --help and the manual page name the same host options, configuration keys and environment
# variables, and exactly those the program reads: the host options of src/run/host_options.cc,
# the keys of src/platform/host/settings.cc and every VEMU or VESKADO_ variable in src/.
# Usage: check-help-manual.sh SOURCE_DIR PROGRAM
set -e
src=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$program" --help >"$work/help"
sed 's/\\-/-/g' "$src/man/veskado.1" >"$work/man"
sed -n '/^\.SH ENVIRONMENT/,/^\.SH [A-DF-Z]/p' "$src/man/veskado.1" >"$work/man-environment"

grep -ohE '"--[a-z][a-z-]*"' "$src/src/run/host_options.cc" | tr -d '"' | sort -u >"$work/options"
grep -rhoE '"(VEMU|VESKADO_[A-Z_]+)"' "$src/src" | tr -d '"' | sort -u >"$work/variables"
grep -oE '\{"[a-z][a-z-]*", "(VEMU|VESKADO_[A-Z_]+)"\}' "$src/src/platform/host/settings.cc" |
  sed 's/{"\([a-z-]*\)".*/\1/' | sort -u >"$work/keys"

grep -oE -- '--[a-z][a-z-]*' "$work/help" | sort -u >"$work/help-options"
grep -oE -- '--[a-z][a-z-]*' "$work/man" | sort -u >"$work/man-options"
grep -oE '\b(VEMU|VESKADO_[A-Z_]+)\b' "$work/help" | sort -u >"$work/help-variables"
grep -oE '\b(VEMU|VESKADO_[A-Z_]+)\b' "$work/man-environment" | sort -u >"$work/man-variables"
sed -n 's/.*(keys \([a-z, -]*\)).*/\1/p' "$work/help" | tr ', ' '\n\n' | grep . | sort -u >"$work/help-keys"
sed -n 's/^\.BI \([a-z-]*\) " = .*/\1/p' "$work/man" | sort -u >"$work/man-keys"

bad=0
same() {
  if ! diff -u "$work/$1" "$work/$2" >"$work/diff"; then
    echo "$3 differ ($1 against $2; - only in the first, + only in the second):"
    tail -n +3 "$work/diff" | grep '^[-+]'
    bad=1
  fi
}
same options help-options "host options"
same options man-options "host options"
same variables help-variables "environment variables"
same variables man-variables "environment variables"
same keys help-keys "configuration keys"
same keys man-keys "configuration keys"
exit $bad
