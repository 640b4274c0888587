#!/bin/sh
# `make install` with PREFIX and DESTDIR puts the program, the manual page and the bash
# completion below DESTDIR, and `cmake --install` does the same; the installed program runs.
set -e
source_dir=$1
build_dir=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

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

DESTDIR="$stage/cmake" cmake --install "$build_dir" --prefix /usr >/dev/null
expect_files "$stage/cmake/usr"
cmp "$source_dir/man/veskado.1" "$stage/cmake/usr/share/man/man1/veskado.1"
