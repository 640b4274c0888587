// An ISO 9660 volume read the way a DOS CD driver reads the disc: the primary volume descriptor
// and the primary directory records only, over any source of 2048-byte blocks (a plain image
// file, or the data track of a disc kept in another form). Rock Ridge and Joliet names are never
// looked at, so a name is what the disc's primary records spell. Only the files of src/platform
// include this.
//
// Nothing an image says is trusted: every extent and length is checked against the blocks the
// source holds before a block is read, and every directory belongs to one path only, so that a
// corrupt image ends an operation with a status instead of reading without bound or forever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr uint32_t iso_block = 2048;

// Where the blocks of a volume come from. `read` fills `buffer` with `count` blocks from block
// `first` on and answers 0, or 100 when they cannot be read; it is only asked for blocks below
// `blocks`. `close` lets go of `context` once the image is closed.
struct IsoSource {
  int (*read)(void* context, uint64_t first, uint32_t count, uint8_t* buffer) = nullptr;
  void (*close)(void* context) = nullptr;
  void* context = nullptr;
  uint64_t blocks = 0;  // whole blocks the source holds
};

// One entry of an image directory.
struct IsoRecord {
  std::string name;     // the primary name as DOS sees it: no ";1", no closing ".", upper case
  uint32_t extent = 0;  // first block of the data, past any extended attribute blocks
  uint32_t size = 0;    // bytes of data
  uint16_t date = 0;    // the day it was recorded, packed as DirEntry's date; 0 when none fits
  bool directory = false;
  bool hidden = false;  // the record's existence flag
};

// A directory of an image as read: its records, "." and ".." and later records of a name that
// an earlier record already has left out; and when it was last used, by the image's clock.
struct IsoDirectory {
  std::vector<IsoRecord> records;
  uint64_t last_use = 0;
};

// The records of directories an image keeps at most, besides the one just read however large:
// some 1.5 MiB. A walk reads each directory on its way once while it stays in use; the ones used
// longest ago are let go first, so the records of a disc of any number of files take bounded
// memory (the paths of the directories met, path_of, stay: some 100 bytes a directory).
constexpr size_t iso_kept_records = 32768;

// An open image and the directories read from it that it keeps.
struct IsoImage {
  IsoSource source;       // no `read` while the image is not open
  uint64_t blocks = 0;    // whole blocks the source holds, as far as a block number may reach
  std::string volume_id;  // the volume identifier without its trailing blanks
  IsoRecord root;
  // The directories kept, by extent, and the records they hold between them.
  std::map<uint32_t, IsoDirectory> directories;
  size_t kept_records = 0;
  size_t record_limit = iso_kept_records;
  uint64_t clock = 0;
  // The path (names joined by "\", "" for the root) by which each directory extent was met,
  // for every directory read, kept or let go.
  std::map<uint32_t, std::string> path_of;
  // What the first damage found was ("directory \GAMES runs past the end of the image"), for
  // the sysop; empty while none is known. Kept by iso_close.
  std::string damage;
  // Why an image that opened as not ready (152) is none, where its reader knows more than that
  // ("the cue sheet names no data track"), for the sysop. Kept by iso_close.
  std::string refusal;
};

// Opens the image at `host_path` for reading: 0; 152 when the file is missing, unreadable, or
// holds no primary volume descriptor with blocks of 2048 bytes; 100 when it has one but the root
// directory record in it is damaged (its lengths, or an extent past the image). On 100 the
// image is closed and `damage` says what was wrong.
int iso_open(const std::string& host_path, IsoImage& image);
// The same over the blocks of `source`, which the image owns from here on, closing it on a
// failure: 152 when block 16 is not a primary volume descriptor ("CD001", type 1) with blocks
// of 2048 bytes, 100 for a damaged root directory record.
int iso_open_source(const IsoSource& source, IsoImage& image);
void iso_close(IsoImage& image);

// The records of the directory at `path` (its names in upper case, from the root): 0; 3 when a
// name on the way is missing or no directory; 100 when the records of a directory on the way
// are damaged (a record past its block or the directory, lengths that do not fit, an extent
// past the image, a directory met by two paths), with `damage` saying which.
int iso_list(IsoImage& image, const std::vector<std::string>& path,
             const std::vector<IsoRecord>*& records);
// The record named `path`'s last name in the directory its other names lead to: 0, 2 when the
// directory holds no such record, or a status of iso_list. REQUIRES: `path` is not empty.
int iso_find(IsoImage& image, const std::vector<std::string>& path, IsoRecord& record);

// Reads up to `count` bytes of a file from `offset` on; `got` is short only at the file's end.
// 0, or 100 when the file's data lies outside the image or cannot be read.
int iso_read(const IsoImage& image, const IsoRecord& file, uint64_t offset, void* buffer,
             size_t count, size_t& got);

// The primary name of a record's identifier as DOS sees it; exposed for the tests.
std::string iso_dos_name(const std::string& identifier);
