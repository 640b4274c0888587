#!/bin/sh
# Fails when an #include runs back up the layers, or reaches past a face. The layers, from the
# top:
#   run -> scan -> areas -> report -> platform
# A file may include headers of its own folder and of the folders below it, never above.
# Within src/platform the host process (platform/host: settings, signals, the lock, staging and
# the commit, the end of the process) stands on the DOS drive view (platform/drive), and both
# stand on the ground floor (platform/base: the console and the code page), which includes
# nothing of either. The drive view includes nothing of the host process. Above the platform a
# phase sees the drive view through its one face (file_system.h and its types) and a few
# services of the host process, and no Linux header at all.
set -e
cd "$(dirname "$0")/.."
rank() {
  case "$1" in
    run) echo 5 ;; scan) echo 4 ;; areas) echo 3 ;; report) echo 2 ;; platform) echo 1 ;;
    *) echo 0 ;;
  esac
}
bad=0
fail() {
  echo "$1" >&2
  bad=1
}
all_sources=$(find src -name '*.h' -o -name '*.cc' | sort)
above_platform=$(echo "$all_sources" | grep -v '^src/platform/')
for file in $all_sources; do
  layer=$(echo "$file" | cut -d/ -f2)
  own=$(rank "$layer")
  for target in $(sed -n 's/^#include "\([a-z_]*\)\/.*/\1/p' "$file"); do
    other=$(rank "$target")
    if [ "$other" -gt "$own" ]; then
      fail "$file includes a header of $target, which lies above $layer"
    fi
  done
done

# The ground floor includes nothing of the two rooms above it.
for file in src/platform/base/*.h src/platform/base/*.cc; do
  if grep -q '^#include "platform/\(drive\|host\)/' "$file"; then
    fail "$file includes the drive view or the host process; platform/base stands below both"
  fi
done

# The drive view does not reach up into the host process.
for file in src/platform/drive/*.h src/platform/drive/*.cc; do
  if grep -q '^#include "platform/host/' "$file"; then
    fail "$file includes the host process; the drive view uses nothing of it"
  fi
done

# A drive backend is a leaf: the drive table picks it and calls its rows, never the reverse.
for file in src/platform/drive/*_drive.cc src/platform/drive/folder_listings.cc \
  src/platform/drive/host_changes.cc; do
  if grep -q '^#include "platform/drive/backend_choice\.h"' "$file"; then
    fail "$file includes the picker of backends; a backend calls nothing above it"
  fi
done

internal='drive_backend\|backend_choice\|folder_drive\|image_drive\|cue_drive\|folder_listings\|host_change\|iso_image'
# The headers under the face stand on the types alone: file_system.h is what the backends
# serve, and its services call their rows, so none of them includes it.
for file in $(ls src/platform/drive/*.h | grep "/\($internal\|dry_run\)\.h$"); do
  if grep -q '^#include "platform/drive/file_system\.h"' "$file"; then
    fail "$file includes file_system.h, which calls it; it stands on drive_types.h"
  fi
done

# The backends and the picker are inside the drive view: no source outside it includes their
# headers (the tests and fuzz targets of those parts reach in; they are not the program). The
# host process makes its changes through the owner of host changes (host_changes.h).
for file in $(echo "$all_sources" | grep -v '^src/platform/drive/'); do
  if grep -q "^#include \"platform/drive/\($internal\)\.h\"" "$file"; then
    fail "$file includes a header inside the drive view; file_system.h is its face"
  fi
done

# Only the picker knows the kinds of drive: every other dispatch is a row of a backend.
for file in $all_sources; do
  [ "$file" = src/platform/drive/backend_choice.cc ] && continue
  if grep -q 'DriveKind' "$file" || grep -q 'switch *(.*\b\(drive\|file\|d\)\.kind' "$file"; then
    fail "$file tells drives apart by kind; only backend_choice.cc picks a backend"
  fi
done
for file in src/platform/drive/drives.cc src/platform/drive/file_system.cc; do
  if grep -q 'switch *(\|\.kind\b' "$file"; then
    fail "$file switches or reads a kind; it calls drive.backend and file.backend rows"
  fi
done

# The process end runs the clean-ups registered with it, so it needs nothing of the staging,
# which stands on it.
if grep -q '^#include "platform/host/staged_files\.h"' src/platform/host/process.cc; then
  fail "src/platform/host/process.cc includes staged_files.h; staging registers with at_process_end"
fi

# Above the platform: of the host process only the services the phases use, and no Linux
# header (nothing but the C++ library's headers, which carry neither a ".h" nor a "/").
host_for_phases='process\|settings\|signals\|directory_lock\|staged_files\|generations'
for file in $above_platform; do
  if grep '^#include "platform/host/' "$file" | grep -vq "platform/host/\($host_for_phases\)\.h\""; then
    fail "$file includes a header of the host process that the phases do not use"
  fi
  if grep -q '^#include <[^>]*[./][^>]*>' "$file"; then
    fail "$file includes a system header; only src/platform includes Linux headers"
  fi
done

# A phase asks the drive view about a drive (drive_report) and never reads its host root or
# its backend.
for file in $above_platform; do
  if grep -q '\.host_root\b\|\(\.\|->\)backend\b' "$file"; then
    fail "$file reads a drive's host root or backend; drive_report says what a note needs"
  fi
done

# The dry run's memory files are the platform's own; the phases ask only whether it is on.
for file in $above_platform; do
  if grep -q '^#include "platform/drive/dry_run\.h"' "$file"; then
    fail "$file includes dry_run.h, which only src/platform may; file_system.h says dry_run()"
  fi
done
# The runtime report is given in one place: the run sequence (and main) call it; everything
# below returns its Status. process.h declares it and process.cc defines it.
for file in $all_sources; do
  case "$file" in
    src/run/* | src/platform/host/process.h | src/platform/host/process.cc) continue ;;
  esac
  if grep -q '\breport_runtime_error *(' "$file"; then
    fail "$file gives the runtime report; below src/run a failure is returned as a Status"
  fi
done
for file in $all_sources; do
  if grep -v '^ *//' "$file" | sed 's/report_runtime_error//g; s/std::runtime_error//g' |
    grep -q '\bruntime_error *('; then
    fail "$file calls runtime_error, which is gone: the run sequence gives the runtime report"
  fi
done
[ "$bad" = 0 ] && echo "layers: every include points down"
exit $bad
