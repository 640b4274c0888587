// The host-folder backend: its rows (folder_backend) and the functions behind them. Only the
// files of the drive view include this. Every function that can fail answers a Status: the DOS
// status, and the host file and reason where a host call failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drive/drive_backend.h"
#include "platform/drive/host_changes.h"

// The rows of a drive whose root is a host folder.
extern const DriveBackend folder_backend;

// An open file of the folder backend on the host descriptor `fd`.
void take_descriptor(int fd, DosFile& file);

// Forgets what earlier runs of the drive view left behind.
void folder_start();
// Forgets the listings of every folder read so far, so that what is looked up from here on is
// read afresh: a run that waited for the lock decides nothing by what it saw before. Notes
// already made on standard error are not made again.
void folder_forget_listings();
// A visible directory at `dir`: 0, 3 when it is missing, 152 when the drive is not ready.
Status folder_check_directory(const Drive& drive, const DosLocation& dir);
// The visible entries of the directory `dir`, files and directories (or directories alone), in
// no fixed order. Files whose names do not match `pattern_form` (see wildcard_form) may be left
// out: the caller matches the entries itself. With `name_hidden`, directories left out for
// their names or the length of their path are named on standard error, each once per run.
Status folder_list(const Drive& drive, const DosLocation& dir, bool name_hidden,
                   bool directories_only, const std::string& pattern_form,
                   std::vector<DirEntry>& entries);
// Whether `dir` shows an ordinary file whose name matches `pattern_form`, as folder_list would
// list one; the files' details are not looked at for it.
Status folder_has_file(const Drive& drive, const DosLocation& dir, const std::string& pattern_form,
                       bool& found);
// Opens a file for reading, through a link. In a run as root, 5 for a file the user its folder
// reads for (its owner, or for a folder of root's the nearest owner above it on the drive that
// is not root) may not read by its mode bits, named once on standard error.
Status folder_open(const Drive& drive, const DosLocation& file, DosFile& opened);
Status folder_create(const Drive& drive, const DosLocation& file, DosFile& created);
Status folder_erase(const Drive& drive, const DosLocation& file);
// REQUIRES: both locations on the same drive.
Status folder_rename(const Drive& drive, const DosLocation& from, const DosLocation& to);
// The DOS names of the host folder `host_path`, which lies below (or is) the drive's root;
// false when one of its folders is not visible on the drive.
bool folder_dos_names(const Drive& drive, const std::string& host_path,
                      std::vector<std::string>& names);
// The host files of `dir` that its DOS view does not show, each as its host path and why.
void folder_files_left_out(const Drive& drive, const DosLocation& dir,
                           std::vector<std::string>& notes);

// The host folder of the directory `dir`.
Status folder_directory_host(const Drive& drive, const DosLocation& dir, std::string& host_folder);
// Which host file `file` is, for telling one file from another: the device and inode of the
// file the view shows under its name (through a link), with `new_name` empty; or, where there is
// none on the host (a staged file shown there, a name free or held by a fifo), those of its
// folder as the listing keeps them, with the name in capitals. 5 for a directory.
Status folder_identity(const Drive& drive, const DosLocation& file, FileId& id,
                       std::string& new_name);

// The services on a file that folder_open or folder_create opened; folder_read and
// folder_write are declared in host_changes.h.
Status folder_seek(DosFile& file, uint64_t offset);
Status folder_size(DosFile& file, uint64_t& size);
Status folder_close(DosFile& file);
// Makes what was written to the file durable on the disk.
Status folder_sync(DosFile& file);
// True when both open files are one host file.
bool folder_same_file(const DosFile& first, const DosFile& second);

// Staged files, made through the owner of host changes (host_changes.h).
// A new, empty staged file that is to replace `file` (or take its name, when nothing has it):
// made under a host name of its own, never through a link, with the mode, owner and group of
// the file it replaces, or the group of its folder. `place` tells where it is and where it
// goes. With `shown`, the drive shows it under `file`'s name from now
// on. 5 when a directory or a read-only file holds the name. Staged leftovers of runs that
// ended without cleaning up are erased from the folder first.
Status folder_stage(const Drive& drive, const DosLocation& file, bool shown, DosFile& staged,
                    StagedPlace& place);
// A staged second name of the live file `live` that is to become `backup`: a hard link, or a
// flushed copy where the file system has none. 2 when `live` does not exist.
Status folder_stage_link(const Drive& drive, const DosLocation& live, const DosLocation& backup,
                         DosFile& staged, StagedPlace& place);

// The board's own files (SysFile.Dat, SysFile.Idx, Veskado.Imp) must be what they seem: 0 for
// a regular file, 2 when nothing holds the name, 5 for a link or any other kind of file there,
// with the reason in the Status for the line after the runtime report. folder_open_own opens one
// for reading, never through a link.
Status folder_check_own(const Drive& drive, const DosLocation& file);
Status folder_open_own(const Drive& drive, const DosLocation& file, DosFile& opened);
