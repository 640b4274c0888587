#!/bin/sh
# Makes sure the tools the build and the tests use are present. Each line of `needs` below is a
# check and the Debian package that provides it; a tool found on this machine, wherever it came
# from, is not installed again. As root the missing packages are installed with apt-get;
# otherwise the line to run is printed and the script stops.
#
# To add a tool: one line "CHECK PACKAGE", where CHECK is a command name, or lib:NAME for a
# library pkg-config knows, or file:PATH for a file that must exist, or gtest for GoogleTest
# (pkg-config or CMake), or fuzzer for the fuzzer's runtime. With the argument "fuzz" it adds what `make fuzz` needs, with "long" what
# `make test-long` adds (the DOS emulator), with "bench" what `make bench` needs.
set -e
needs="
c++ g++
cmake cmake
make make
gtest libgtest-dev
man man-db
strace strace
unshare util-linux
pkg-config pkg-config
lib:libiso9660 libiso9660-dev
lib:libarchive libarchive-dev
zip zip
lha lhasa
genisoimage genisoimage
xorriso xorriso
clang-format clang-format
file:/usr/lib/python3/dist-packages/jsonschema/__init__.py python3-jsonschema
lib:zlib zlib1g-dev
chromium chromium
file:/usr/share/bash-completion/bash_completion bash-completion
"
case "${1:-}" in
  fuzz) needs="$needs
clang++ clang
fuzzer libclang-rt-14-dev
" ;;
  long) needs="$needs
dosbox dosbox
" ;;
  bench) needs="$needs
python3 python3
/usr/bin/time time
" ;;
esac

have_gtest() {
  pkg-config --exists gtest 2>/dev/null && return 0
  for dir in /usr/lib/cmake/GTest /usr/lib/*/cmake/GTest /usr/local/lib/cmake/GTest \
    /usr/local/lib/*/cmake/GTest /usr/share/cmake/GTest; do
    [ -f "$dir/GTestConfig.cmake" ] && return 0
  done
  [ -n "$GTEST_ROOT" ] && [ -d "$GTEST_ROOT" ]
}

have_fuzzer() {
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a >/dev/null 2>&1
}

present() {
  case "$1" in
    gtest) have_gtest ;;
    fuzzer) have_fuzzer ;;
    lib:*) pkg-config --exists "${1#lib:}" 2>/dev/null ;;
    file:*) [ -f "${1#file:}" ] ;;
    *) command -v "$1" >/dev/null 2>&1 ;;
  esac
}

missing=$(printf '%s\n' "$needs" | while read -r check package; do
  [ -n "$check" ] && ! present "$check" && echo "$package"
done | sort -u | tr '\n' ' ')
missing=${missing% }
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing: $missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q $missing
else
  echo "Missing tools; their Debian packages: $missing"
  echo "Run: sudo apt-get install -y $missing"
  exit 1
fi
