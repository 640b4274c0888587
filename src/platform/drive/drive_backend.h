// What the drive table hands to the backend of a drive. Only the files of src/platform include
// this. Each kind of drive has a backend of its own (folder_drive.h for a host folder) with the
// same set of services; drives.cc and file_system.cc choose one with a switch on DriveKind. A
// backend is a leaf: it uses the DOS name rules, the host path helpers, the status numbers and
// the console, never the drive table.
#pragma once

#include <string>
#include <vector>

#include "platform/drive/file_system.h"

// A DOS path taken apart: its drive and the names below the drive's root, as the caller spelled
// them ("." and ".." already resolved, so the names never climb above the root).
struct DosLocation {
  int drive = 0;  // 0 is A:
  std::vector<std::string> names;
};

// DOS paths, its drive letter included, may be at most this long.
constexpr size_t max_dos_path = 67;
