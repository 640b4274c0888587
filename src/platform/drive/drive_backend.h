// A backend: the rows that serve one kind of drive, as a table of functions. Only the files of
// src/platform/drive include this. Each backend file holds one `const DriveBackend` (the folder
// backend in folder_drive.cc, the CD image backend in image_drive.cc); the picker
// (backend_choice.h) gives each drive entry its backend, and drives.cc and file_system.cc call
// a drive's or an open file's rows, never asking what kind of drive it is. A backend is a leaf:
// it uses the DOS name rules, the host path helpers, the status numbers and the console, never
// the drive table. Every row that can fail answers a Status: the DOS status, with the host file,
// errno or reason and `named` filled in where a host call failed (host_paths.h). open_disc
// answers a plain status number, as the disc reader says why in the image's `refusal`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/drive/dos_status.h"
#include "platform/drive/drive_types.h"

struct IsoImage;

struct DriveBackend {
  // What kind of drive it is, as messages name it: "a folder", "an ISO 9660 image".
  const char* kind_text;
  // The drive's root is a host folder (drives over one folder are looked for among these).
  bool host_folder;
  // Nothing on the drive is ever written: every write row answers 150, or 152 when the drive
  // is not ready.
  bool read_only;

  // Forgets what earlier runs of the drive view left behind.
  void (*start)();
  // Forgets what was read of the drive's folders, so that what is looked up from here on is
  // read afresh (the host process has the lock by then).
  void (*forget_listings)();
  // Opens the disc image `host_path` of a CD drive, for the image memory of image_drive.cc:
  // 0, 152 for a file that is no readable image of this kind, 100 for a damaged root. Null
  // for a folder.
  int (*open_disc)(const std::string& host_path, IsoImage& image);

  // Whether the host path (a real path) lies on the drive: within its folder, or is its image.
  bool (*holds)(const Drive& drive, const std::string& host_path);
  // Why the drive's root, which exists with the mode `mode`, cannot serve it; empty when it can.
  std::string (*ready_trouble)(const Drive& drive, uint32_t mode);

  // A visible directory at `dir`: 0, 3 when it is missing, 152 when the drive is not ready.
  Status (*check_directory)(const Drive& drive, const DosLocation& dir);
  // The visible entries of `dir`, files and directories (or directories alone), in no fixed
  // order. Files whose names do not match `pattern_form` (see wildcard_form) may be left out:
  // the caller matches the entries itself. With `name_hidden`, directories left out for their
  // names or the length of their path are named on standard error, each once per run.
  Status (*list)(const Drive& drive, const DosLocation& dir, bool name_hidden,
                 bool directories_only, const std::string& pattern_form,
                 std::vector<DirEntry>& entries);
  // Whether `dir` shows an ordinary file matching `pattern_form`, as a search with mask_files
  // would find one; the files' details need not be looked at for it.
  Status (*has_file)(const Drive& drive, const DosLocation& dir, const std::string& pattern_form,
                     bool& found);
  Status (*open)(const Drive& drive, const DosLocation& file, DosFile& opened);
  Status (*create)(const Drive& drive, const DosLocation& file, DosFile& created);
  Status (*erase)(const Drive& drive, const DosLocation& file);
  // REQUIRES: both locations on the drive.
  Status (*rename)(const Drive& drive, const DosLocation& from, const DosLocation& to);
  // The label the drive itself holds, over the `label` the table gave: an image's volume
  // identifier. A folder leaves `label` as it is.
  Status (*label)(const Drive& drive, std::string& label);
  // The DOS names of `host_path` on the drive; false when it has none there.
  bool (*dos_names)(const Drive& drive, const std::string& host_path,
                    std::vector<std::string>& names);
  // The host files of `dir` that its DOS view does not show, each as its host path and why.
  void (*files_left_out)(const Drive& drive, const DosLocation& dir,
                         std::vector<std::string>& notes);
  // The host folder of the directory `dir`, a place to write to.
  Status (*directory_host)(const Drive& drive, const DosLocation& dir, std::string& host_folder);
  // Which host file `file` is (see file_identity); 3 where files are told apart by their DOS
  // paths.
  Status (*identity)(const Drive& drive, const DosLocation& file, FileId& id,
                     std::string& new_name);
  // Staged files, for the commit of the host process (see stage_file and stage_link).
  Status (*stage)(const Drive& drive, const DosLocation& file, bool shown, DosFile& staged,
                  StagedPlace& place);
  Status (*stage_link)(const Drive& drive, const DosLocation& live, const DosLocation& backup,
                       DosFile& staged, StagedPlace& place);
  // The board's own files (see check_own_file and open_own_file).
  Status (*check_own)(const Drive& drive, const DosLocation& file);
  Status (*open_own)(const Drive& drive, const DosLocation& file, DosFile& opened);

  // The services on a file that the backend opened.
  Status (*read)(DosFile& file, void* buffer, size_t count, size_t& got);
  Status (*write)(DosFile& file, const void* data, size_t count);
  Status (*seek)(DosFile& file, uint64_t offset);
  Status (*size)(DosFile& file, uint64_t& size);
  Status (*close)(DosFile& file);
  // Makes what was written to the file durable on the disk.
  Status (*sync)(DosFile& file);
  // True when both open files of the backend are one file.
  bool (*same_file)(const DosFile& first, const DosFile& second);
  // A fault found in what the file holds (see file_fault): answers `status`, with the host file
  // and `reason` for the line after the runtime report where there is one.
  Status (*fault)(const DosFile& file, const std::string& reason, int status);
};
