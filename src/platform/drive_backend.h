// What the drive table hands to the backend of a drive, and what the backends answer. Only the
// files of src/platform include this.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

// A DOS path taken apart: its drive and the names below the drive's root, as the caller spelled
// them ("." and ".." already resolved, so the names never climb above the root).
struct DosLocation {
  int drive = 0;  // 0 is A:
  std::vector<std::string> names;
};

// a..z become A..Z; every other byte stays.
std::string dos_upper(std::string text);
// True for a DOS 8.3 name in capitals: 1-8 characters, optionally "." and 1-3 more, all from
// A-Z, 0-9 and ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool is_dos_name(const std::string& name);
// "C:\" for the root, else "C:\BBS\SysFile.Dat".
std::string dos_path_text(const DosLocation& where);
// DOS paths, its drive letter included, may be at most this long.
constexpr size_t max_dos_path = 67;

// The DOS path of an existing host path (a real path) on the drive whose root is its longest
// prefix; false when it lies on no drive or has no DOS form there.
bool dos_path_of_host(const std::string& host_path, std::string& dos_path);

// The host-folder backend. Every function answers a DOS status.
// Forgets what earlier runs of the drive view left behind.
void folder_start();
// A visible directory at `dir`: 0, 3 when it is missing, 152 when the drive is not ready.
int folder_check_directory(const Drive& drive, const DosLocation& dir);
// The visible entries of the directory `dir`, files and directories, in no fixed order. With
// `name_hidden`, directories left out for their names or the length of their path are named on
// standard error, each once per run.
int folder_list(const Drive& drive, const DosLocation& dir, bool name_hidden,
                std::vector<DirEntry>& entries);
int folder_open(const Drive& drive, const DosLocation& file, DosFile& opened);
int folder_create(const Drive& drive, const DosLocation& file, DosFile& created);
int folder_erase(const Drive& drive, const DosLocation& file);
// REQUIRES: both locations on the same drive.
int folder_rename(const Drive& drive, const DosLocation& from, const DosLocation& to);
// The DOS names of the host folder `host_path`, which lies below (or is) the drive's root;
// false when one of its folders is not visible on the drive.
bool folder_dos_names(const Drive& drive, const std::string& host_path,
                      std::vector<std::string>& names);
