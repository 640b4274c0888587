// A ZIP of one entry, written as it comes into an open file of the drive view (a staged file), so
// that a text of any length is zipped without being held whole. libarchive writes it: the entry
// deflated at its fastest level, its size and CRC in a data descriptor after the data, since they
// are known only at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/drive/dos_status.h"
#include "platform/drive/drive_types.h"

struct ZipWriter {
  void* archive = nullptr;  // libarchive's writer, while the ZIP is open
  DosFile* out = nullptr;
  Status status;  // the first failed write to `out`
};

// Starts a ZIP in `out` holding one entry named `name`, dated `date` (DirEntry's packing) at
// noon of that day. 0, or 203 when libarchive cannot start.
Status zip_begin(ZipWriter& zip, DosFile& out, const std::string& name, uint16_t date);
// Adds bytes to the entry; a failure is kept in `zip.status` and answered.
Status zip_write(ZipWriter& zip, const char* bytes, size_t size);
// Ends the entry and the ZIP, and writes out what the file's buffer holds; the first failure
// of the whole ZIP.
Status zip_end(ZipWriter& zip);
