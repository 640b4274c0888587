// What the drive table offers the other files of src/platform.
#pragma once

#include <string>

#include "platform/drive/drive_backend.h"

// "C:\" for the root, else "C:\BBS\SysFile.Dat".
std::string dos_path_text(const DosLocation& where);

// The DOS path of an existing host path (a real path) on the drive whose root is its longest
// prefix; false when it lies on no drive or has no DOS form there.
bool dos_path_of_host(const std::string& host_path, std::string& dos_path);

// The host folder of the DOS directory `dir`, for the staged files and the lock.
int host_folder_of(const std::string& dir, std::string& host_folder);

// Forgets what the drive view has read of every folder, so that what it shows from here on is
// read afresh; the host process calls it once the run holds the lock.
void forget_folder_listings();

// Staged files, for the commit of the host process: stage_file makes an empty staged file that
// is to replace `path` (see folder_stage; a CD refuses with 150); stage_link a staged second
// name of the live file `live` that is to become `backup` (see folder_stage_link).
int stage_file(const std::string& path, bool shown, DosFile& file);
int stage_link(const std::string& live, const std::string& backup, DosFile& file);

// Makes the image file `host_path` (a real path) a drive of its own for the run, on the first
// free letter from D: on, unless a drive is that image already. True with the drive's root
// ("D:\"), and `added` when the drive is new; false when the file is no readable image or no
// letter is free.
bool image_drive_of(const std::string& host_path, std::string& root, bool& added);
