#!/bin/sh
# Installs the Debian packages the build and the tests need. As root it runs apt-get itself;
# otherwise it prints the line to run and stops.
set -e
packages="g++ cmake make libgtest-dev"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q $missing
else
  echo "Missing Debian packages:$missing"
  echo "Run: sudo apt-get install -y$missing"
  exit 1
fi
