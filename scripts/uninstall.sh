#!/bin/sh
# Erases the files that `cmake --install` listed in MANIFEST, one path a line, below DESTDIR
# when one is given (the manifest names each file as it stands without it). With DESTDIR, the
# folders below it that are left empty go too; without it, folders such as /usr/local/bin stay,
# whoever else uses them.
set -e
manifest=$1
destdir=${2%/}
if [ ! -f "$manifest" ]; then
  echo "uninstall: $manifest not found; run make install with this build folder first"
  exit 1
fi
# The manifest's last line has no line end.
while IFS= read -r path || [ -n "$path" ]; do
  [ -n "$path" ] || continue
  file="$destdir$path"
  if [ -e "$file" ] || [ -L "$file" ]; then
    rm -f "$file"
    echo "removed $file"
  fi
  if [ -n "$destdir" ]; then
    dir=$(dirname "$file")
    while [ "$dir" != "$destdir" ] && rmdir "$dir" 2>/dev/null; do
      dir=$(dirname "$dir")
    done
  fi
done <"$manifest"
