#!/bin/sh
# The main job in one command: scans the bundled sample disk into a fresh, temporary board
# and shows what the board finds afterwards. Usage: sh scripts/demo.sh [PROGRAM]
set -eu

program=${1:-build/veskado}
case $program in
  /*) ;;
  *) program="$(pwd -P)/$program" ;;
esac
if [ ! -x "$program" ]; then
  echo "demo: no program at $program (run make first)" >&2
  exit 1
fi
sample="$(cd "$(dirname "$0")/../sample" && pwd -P)"

board="$(mktemp -d "${TMPDIR:-/tmp}/veskado-demo.XXXXXX")"
trap 'rm -rf "$board"' EXIT
trap 'exit 130' INT TERM
board="$(cd "$board" && pwd -P)"
cd "$board"

# Drive C: is the temporary board, whose root holds the area files; drive E: is the sample
# disk, labelled as a CD would be.
VESKADO_DRIVES="C=$board;E=$sample|VESKADO_CD"
VEMU='C:\'
export VESKADO_DRIVES VEMU

run() {
  # Shown as a sysop types it in a Unix shell: each word quoted, so a DOS path keeps its
  # backslash and a $ value its dollar.
  shown=""
  for word in "$@"; do shown="$shown '$word'"; done
  printf '$ veskado%s\n' "$shown"
  status=0
  "$program" "$@" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "demo: veskado ended with exit code $status" >&2
    exit "$status"
  fi
}

printf 'Drives: C: = %s (the board), E: = %s (label VESKADO_CD), VEMU=%s\n' \
  "$board" "$sample" "$VEMU"
echo
run 'E:\' LABEL
echo
printf '%s\n' "Files in the board's system directory $VEMU :"
for f in *; do
  printf '  %-12s %6s bytes\n' "$f" "$(wc -c <"$f")"
done
echo
echo "The first area record of SYSFILE.DAT (640 bytes; the first 256 shown):"
od -A d -t x1z -v -N 256 SYSFILE.DAT
echo
echo "A second run keeps those areas and writes the area list as text:"
echo
run EXPORT
echo
echo "VESKADO.IMP:"
tr -d '\r' <VESKADO.IMP
