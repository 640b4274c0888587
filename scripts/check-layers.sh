#!/bin/sh
# Fails when an #include runs back up the layers. The layers, from the top:
#   run -> scan -> areas -> report -> platform
# A file may include headers of its own folder and of the folders below it, never above.
# Within src/platform the host process (platform/host: console, signals, the lock, staging and
# the commit, the end of the process) stands on the DOS drive view (platform/drive), whose files
# include nothing of the host process but the console. A drive backend (NAME_drive.cc, and the
# folder backend's listings and owner of host changes) includes neither the drive table's header
# (drives.h) nor the process services.
set -e
cd "$(dirname "$0")/.."
rank() {
  case "$1" in
    run) echo 5 ;; scan) echo 4 ;; areas) echo 3 ;; report) echo 2 ;; platform) echo 1 ;;
    *) echo 0 ;;
  esac
}
bad=0
for file in $(find src -name '*.h' -o -name '*.cc' | sort); do
  layer=$(echo "$file" | cut -d/ -f2)
  own=$(rank "$layer")
  for target in $(sed -n 's/^#include "\([a-z_]*\)\/.*/\1/p' "$file"); do
    other=$(rank "$target")
    if [ "$other" -gt "$own" ]; then
      echo "$file includes a header of $target, which lies above $layer" >&2
      bad=1
    fi
  done
done
# Within src/platform a drive backend is a leaf: the drive table calls it, never the reverse.
for file in src/platform/drive/*_drive.cc src/platform/drive/folder_listings.cc \
  src/platform/drive/host_changes.cc; do
  if grep -q '^#include "platform/\(drive/drives\|host/process\)\.h"' "$file"; then
    echo "$file includes the drive table or the process services; a backend calls nothing above it" >&2
    bad=1
  fi
done
# The drive view does not reach up into the host process, the console aside.
for file in src/platform/drive/*.h src/platform/drive/*.cc; do
  if grep '^#include "platform/host/' "$file" | grep -vq 'host/console\.h'; then
    echo "$file includes the host process; the drive view uses nothing of it but the console" >&2
    bad=1
  fi
done
# The dry run's memory files are the platform's own; the phases ask only whether it is on.
for file in $(find src -name '*.h' -o -name '*.cc' | grep -v '^src/platform/' | sort); do
  if grep -q '^#include "platform/drive/dry_run\.h"' "$file"; then
    echo "$file includes dry_run.h, which only src/platform may; file_system.h says dry_run()" >&2
    bad=1
  fi
done
[ "$bad" = 0 ] && echo "layers: every include points down"
exit $bad
