// The types of the DOS drive view: a drive, a DOS path taken apart, directory entries and
// searches, an open file, the attribute bits, and the drive table as the settings give it. The
// services over them are in file_system.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The rows that serve one kind of drive: a table of functions inside the drive view
// (drive_backend.h), which the drive table picks for each entry. A letter the table lacks has
// the backend of no drive, on which every path is not found (3).
struct DriveBackend;
extern const DriveBackend no_drive_backend;

struct Drive {
  const DriveBackend* backend = &no_drive_backend;
  std::string host_root;     // the host directory or image file (real path) of the drive
  std::string label;         // volume label as the drive table gives it
  bool label_given = false;  // the entry had a "|LABEL", which an image's own label yields to
  std::string current_dir;   // DOS path below the root, "" at the root, e.g. "CD\DISK1"
  bool by_default = false;   // C: as the host root, for want of an entry of its own
};

// A DOS path taken apart: its drive and the names below the drive's root, as the caller spelled
// them ("." and ".." already resolved, so the names never climb above the root).
struct DosLocation {
  int drive = 0;  // 0 is A:
  std::vector<std::string> names;
};

// DOS paths, its drive letter included, may be at most this long.
constexpr size_t max_dos_path = 67;

// One drive as the settings give it: a host folder, or an image file, with or without a label.
struct DriveEntry {
  char letter = 'C';      // upper case
  std::string host_path;  // begins with "/"
  std::string label;
  bool label_given = false;
};

// The drive table the drive view starts with; `given` false when no source named one, which
// leaves C: as the host root. `source` names where it came from, for messages: "VESKADO_DRIVES",
// "the drive table of /etc/veskado.conf line 2", "the drive table of the DOSBox file FILE".
struct DriveTableSetting {
  bool given = false;
  std::vector<DriveEntry> entries;
  std::string source;
};

// Attribute bits of a directory entry and the search masks callers pass.
constexpr uint8_t attr_read_only = 1;
constexpr uint8_t attr_hidden = 2;
constexpr uint8_t attr_system = 4;
constexpr uint8_t attr_volume = 8;
constexpr uint8_t attr_directory = 16;
constexpr uint8_t attr_archive = 32;

constexpr uint8_t mask_files = 33;        // ordinary files, read-only ones included
constexpr uint8_t mask_directories = 16;  // directories as well as ordinary files
constexpr uint8_t mask_label = 8;         // the drive's volume label only

// A day as DOS packs it: (year - 1980) << 9 | month << 5 | day.
// REQUIRES: a year of 1980 to 2107, a month of 1 to 12, a day of 1 to 31.
constexpr uint16_t packed_dos_date(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

struct DirEntry {
  std::string name;  // DOS name as the search returns it: upper case, at most 12 characters
  uint8_t attributes = 0;
  uint64_t size = 0;
  // The day of the file's last change as DOS packs it: (year - 1980) << 9 | month << 5 | day,
  // local time; 0 for a directory, and where the drive keeps no date.
  uint16_t date = 0;
};

// A directory search: the matching entries are gathered at find_first, in ascending byte order
// of their DOS names, so every run on the same tree sees the same order.
struct DirSearch {
  std::vector<DirEntry> entries;
  size_t next = 0;
};

// An open file. Files are opened as byte streams; record sizes are the callers' business.
// A file may be read and written through a buffer of its own (read_buffered, write_buffered),
// so that records of a few bytes do not cost a system call each.
struct DosFile {
  const DriveBackend* backend = &no_drive_backend;  // the backend that opened it
  // The backend's own: on a folder drive the host descriptor, on a CD the place of the file in
  // the CD backend's table of open files. Negative when nothing is open.
  int handle = -1;
  std::string dos_path;  // full DOS path, for the runtime report's location
  bool is_open() const { return handle >= 0; }

  std::string pending;         // bytes written through the buffer, not yet in the file
  std::string read_ahead;      // bytes read from the file, not yet handed out
  size_t read_position = 0;    // next byte of read_ahead
  uint64_t read_ahead_at = 0;  // file offset of read_ahead's first byte
  uint64_t file_position = 0;  // file offset the next buffered read starts from
  bool jumped = false;         // the last seek left the buffer
};

// Where a staged file that a drive made lies on the host, for the commit of the host process:
// `host_path` the staged file under its own hidden name, `target` the host file it is to
// replace, or to become.
struct StagedPlace {
  std::string host_path;
  std::string target;
};

// A host file or folder by its device and inode, which every host path to it shares: through
// links, bind mounts and second mounts of its file system alike.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};
