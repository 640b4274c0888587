// The CD-image backend: a read-only drive on an ISO 9660 image file, seen as a DOS machine with
// that CD in its drive sees it. Every function that answers an int answers a DOS status; a
// missing, unreadable or unrecognisable image makes the drive "not ready" (152); damage found
// past a sound volume descriptor (in the root directory record, in any directory's records, in
// where a file's data lie) is a read fault (100), named once per image on standard error with
// its host file; every write is refused as on write-protected media (150).
#pragma once

#include <string>
#include <vector>

#include "platform/drive/drive_backend.h"

// Closes the images that earlier runs of the drive view opened.
void image_start();
// True when the host file holds an ISO 9660 volume descriptor, whether or not the tree behind it
// is damaged: a damaged CD is still a CD in the drive, which answers 100 where it reads wrong.
bool image_readable(const std::string& host_path);

// A directory at `dir`: 0, 3 when it is missing, 100 when the image is corrupt on the way.
int image_check_directory(const Drive& drive, const DosLocation& dir);
// The entries of the directory `dir`, in no fixed order: directories 16, files 33 (a CD is
// read-only), plus 2 for a record that the image hides. With `name_hidden`, directories left
// out for their names or the length of their path are named on standard error, each once.
int image_list(const Drive& drive, const DosLocation& dir, bool name_hidden,
               std::vector<DirEntry>& entries);
// The image's volume label: its volume identifier without trailing blanks, "" for none.
int image_label(const Drive& drive, std::string& label);
int image_open(const Drive& drive, const DosLocation& file, DosFile& opened);
// 150 whenever an image is in the drive, a damaged one too: nothing is ever written to one.
int image_refuse_write(const Drive& drive);
// The DOS names of `host_path` on the drive: none for the image itself, false otherwise.
bool image_dos_names(const Drive& drive, const std::string& host_path,
                     std::vector<std::string>& names);

// The services on a file that image_open opened.
int image_read(DosFile& file, void* buffer, size_t count, size_t& got);
int image_seek(DosFile& file, uint64_t offset);
int image_size(DosFile& file, uint64_t& size);
int image_close(DosFile& file);
bool image_same_file(const DosFile& first, const DosFile& second);
