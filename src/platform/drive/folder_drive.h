// The host-folder backend. Every function that answers an int answers a DOS status.
#pragma once

#include <string>
#include <vector>

#include "platform/drive/drive_backend.h"

// Forgets what earlier runs of the drive view left behind.
void folder_start();
// The backend keeps the listings of the host folders it has read and updates them on its own
// creates, renames and erases. Code of src/platform that changes a host folder in another way
// (a rename of a host file over a DOS name) calls this, so that the folder is read afresh.
void folder_host_changed(const std::string& host_folder);
// A visible directory at `dir`: 0, 3 when it is missing, 152 when the drive is not ready.
int folder_check_directory(const Drive& drive, const DosLocation& dir);
// The visible entries of the directory `dir`, files and directories (or directories alone), in
// no fixed order. Files whose names do not match `pattern_form` (see wildcard_form) may be left
// out: the caller matches the entries itself. With `name_hidden`, directories left out for
// their names or the length of their path are named on standard error, each once per run.
int folder_list(const Drive& drive, const DosLocation& dir, bool name_hidden, bool directories_only,
                const std::string& pattern_form, std::vector<DirEntry>& entries);
int folder_open(const Drive& drive, const DosLocation& file, DosFile& opened);
int folder_create(const Drive& drive, const DosLocation& file, DosFile& created);
int folder_erase(const Drive& drive, const DosLocation& file);
// REQUIRES: both locations on the same drive.
int folder_rename(const Drive& drive, const DosLocation& from, const DosLocation& to);
// The DOS names of the host folder `host_path`, which lies below (or is) the drive's root;
// false when one of its folders is not visible on the drive.
bool folder_dos_names(const Drive& drive, const std::string& host_path,
                      std::vector<std::string>& names);
// The host files of `dir` that its DOS view does not show, each as its host path and why.
void folder_files_left_out(const Drive& drive, const DosLocation& dir,
                           std::vector<std::string>& notes);

// The host folder of the directory `dir`.
int folder_directory_host(const Drive& drive, const DosLocation& dir, std::string& host_folder);
// Where `file` is, or would be made, on the host: the host folder of its directory and its host
// name there (the spelling it has, or the name a new file takes). `exists` tells which.
int folder_place(const Drive& drive, const DosLocation& file, std::string& host_folder,
                 std::string& host_name, bool& exists);

// The services on a file that folder_open or folder_create opened.
int folder_read(DosFile& file, void* buffer, size_t count, size_t& got);
int folder_write(DosFile& file, const void* data, size_t count);
int folder_seek(DosFile& file, uint64_t offset);
int folder_size(DosFile& file, uint64_t& size);
int folder_close(DosFile& file);
// True when both open files are one host file.
bool folder_same_file(const DosFile& first, const DosFile& second);
