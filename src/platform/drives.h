// What the drive table offers the other files of src/platform.
#pragma once

#include <string>

#include "platform/drive_backend.h"

// "C:\" for the root, else "C:\BBS\SysFile.Dat".
std::string dos_path_text(const DosLocation& where);

// The DOS path of an existing host path (a real path) on the drive whose root is its longest
// prefix; false when it lies on no drive or has no DOS form there.
bool dos_path_of_host(const std::string& host_path, std::string& dos_path);
