#!/bin/sh
# `make install` with PREFIX and DESTDIR puts the program (stripped of its debug information),
# the manual page and the bash completion below DESTDIR, and `make uninstall` takes exactly
# those away again;
# `cmake --install` does the same as `make install`; the installed program runs. The build
# folder's own list of what `make install` put in place, which `make uninstall` reads, is left
# as it was.
set -e
source_dir=$1
build_dir=$2
stage=$(mktemp -d)
manifest="$build_dir/install_manifest_Unspecified.txt"
if [ -f "$manifest" ]; then cp -p "$manifest" "$stage/manifest.saved"; fi
restore_manifest() {
  if [ -f "$stage/manifest.saved" ]; then cp -p "$stage/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$stage"
}
trap restore_manifest EXIT

expect_files() {
  for f in bin/veskado share/man/man1/veskado.1 share/bash-completion/completions/veskado; do
    if [ ! -f "$1/$f" ]; then
      echo "missing after install: $1/$f"
      exit 1
    fi
  done
}

make -s -C "$source_dir" install BUILD="$build_dir" PREFIX=/opt/vk DESTDIR="$stage/make" >/dev/null
expect_files "$stage/make/opt/vk"
"$stage/make/opt/vk/bin/veskado" --version | grep -q "Version 1.00"
if readelf -S "$stage/make/opt/vk/bin/veskado" | grep -q '\.debug_info'; then
  echo "the installed program keeps its debug information"
  exit 1
fi

make -s -C "$source_dir" uninstall BUILD="$build_dir" DESTDIR="$stage/make" >/dev/null
left=$(find "$stage/make" -mindepth 1)
if [ -n "$left" ]; then
  echo "left after make uninstall:"
  echo "$left"
  exit 1
fi

DESTDIR="$stage/cmake" cmake --install "$build_dir" --prefix /usr >/dev/null
expect_files "$stage/cmake/usr"
cmp "$source_dir/man/veskado.1" "$stage/cmake/usr/share/man/man1/veskado.1"
