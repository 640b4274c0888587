/*
 * Keeps a one-way switch for the dry run and makes memory files without checking that switch.
 */
#include "platform/drive/dry_run.h"

#include <sys/mman.h>

#include <cerrno>

#include "platform/drive/dos_status.h"
#include "platform/drive/file_system.h"

namespace {

bool dry_run_on = false;

}  // namespace

void start_dry_run() {
  dry_run_on = true;
}

bool dry_run() {
  return dry_run_on;
}

int open_memory_file(int& fd) {
  // The name is only a label, so files sharing it stay separate.
  fd = memfd_create("veskado-dry-run", MFD_CLOEXEC);
  if (fd < 0) return status_from_errno(errno, IoDirection::writing);
  return status_ok;
}
