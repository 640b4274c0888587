// The description an archive carries for itself (a FILE_ID.DIZ or a DESC.SDI at its top), read
// with libarchive from the file a DOS path names, through the drive view's file services, so a
// file on a CD image is read as one in a folder. The scan asks for it through
// read_archive_description (file_system.h).
//
// A ZIP is read by its central directory: the end record, the directory and the description
// entry alone, not a block at every entry in front of it. Any other file, and a ZIP this reader
// finds damaged or of a kind it does not read (ZIP64, a self-extracting program), libarchive
// reads from the front.
//
// Every file is taken for hostile: a CD of the era holds damaged uploads, and any file may be a
// bomb. The reader never writes, reads the archive only into memory, and stops at whichever
// bound below it meets first; what it gives then is no description, never a failure of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/drive/dos_status.h"

// The most bytes of the description entry kept; past them the entry is not read on.
constexpr size_t archive_description_max = 65536;
// The most entry headers looked at before the archive is given up.
constexpr int archive_entries_max = 10000;
// The most bytes read from the file itself (seeks over entries cost nothing and are not counted).
constexpr uint64_t archive_read_max = 16 * 1024 * 1024;
// The most bytes the compression of a whole stream (a tar.gz) may expand to while the reader
// steps over the entries in front of the description: past it, the rest is a bomb or too far.
constexpr uint64_t archive_expand_max = 64 * 1024 * 1024;

// Whether an entry's path inside an archive names a description: FILE_ID.DIZ or DESC.SDI in
// any letter case, at the archive's top ("./FILE_ID.DIZ" counts as the top too). One in a
// subfolder belongs to what that folder holds, not to the archive.
bool is_description_entry(const std::string& entry_path);

// read_archive_description (file_system.h), answering also how many bytes it read of the file.
Status read_archive_description(const std::string& path, std::string& description,
                                uint64_t& bytes_read);
