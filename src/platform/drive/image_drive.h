// The CD backend: a read-only drive on a disc image file, seen as a DOS machine with that CD in
// its drive sees it. Only the files of the drive view include this. Every row answers a Status;
// an image names no host file in it, as its damage is named on standard error. A missing,
// unreadable or unrecognisable image makes the drive "not ready" (152); damage found past a sound
// volume descriptor (in the root directory record, in any directory's records, in where a file's
// data lie) is a read fault (100), named once per image on standard error with its host file; every
// write is refused as on write-protected media (150).
//
// The rows below serve any disc image whose directories read as ISO 9660 records (iso_image.h);
// a backend of them differs only in how it opens the image of a drive (its open_disc row) and
// in its kind_text. The ISO 9660 image file is one (image_backend, open_disc iso_open).
#pragma once

#include <string>
#include <vector>

#include "platform/drive/drive_backend.h"

// The rows of a drive on an ISO 9660 image file.
extern const DriveBackend image_backend;

// True when the host file holds an ISO 9660 volume descriptor, whether or not the tree behind it
// is damaged: a damaged CD is still a CD in the drive, which answers 100 where it reads wrong.
bool image_readable(const std::string& host_path);

// Closes the images that earlier runs of the drive view opened.
void image_start();
// Nothing: a CD does not change under the run, so what was read of it stands.
void image_keep_listings();
// The image file itself, which the drive holds and nothing else.
bool image_holds(const Drive& drive, const std::string& host_path);
// "X is not a file", "X is not an ISO 9660 image" (the image does not open), "X: WHY" where
// the reader of the disc says why it does not open (see IsoImage::refusal), or empty.
std::string image_ready_trouble(const Drive& drive, uint32_t mode);
// A directory at `dir`: 0, 3 when it is missing, 100 when the image is corrupt on the way.
Status image_check_directory(const Drive& drive, const DosLocation& dir);
// The entries of the directory `dir`, in no fixed order: directories 16, files 33 (a CD is
// read-only), plus 2 for a record that the image hides; every file, whatever `pattern_form`
// and `directories_only` ask. With `name_hidden`, directories left out for their names or the
// length of their path are named on standard error, each once.
Status image_list(const Drive& drive, const DosLocation& dir, bool name_hidden,
                  bool directories_only, const std::string& pattern_form,
                  std::vector<DirEntry>& entries);
Status image_has_file(const Drive& drive, const DosLocation& dir, const std::string& pattern_form,
                      bool& found);
// The image's volume label: its volume identifier without trailing blanks, "" for none.
Status image_label(const Drive& drive, std::string& label);
Status image_open(const Drive& drive, const DosLocation& file, DosFile& opened);
// A CD holds no links: what opens is what it seems.
Status image_check_own(const Drive& drive, const DosLocation& file);
// The DOS names of `host_path` on the drive: none for the image itself, false otherwise.
bool image_dos_names(const Drive& drive, const std::string& host_path,
                     std::vector<std::string>& names);
// Its records carry no host names to point at: nothing.
void image_files_left_out(const Drive& drive, const DosLocation& dir,
                          std::vector<std::string>& notes);
// A CD's files are told apart by their DOS paths: 3.
Status image_identity(const Drive& drive, const DosLocation& file, FileId& id,
                      std::string& new_name);

// The write rows: 150 whenever an image is in the drive, a damaged one too, as nothing is ever
// written to one; 152 when the drive holds no readable image.
Status image_refuse_write(const Drive& drive);
Status image_create(const Drive& drive, const DosLocation& file, DosFile& created);
Status image_erase(const Drive& drive, const DosLocation& file);
Status image_rename(const Drive& drive, const DosLocation& from, const DosLocation& to);
Status image_directory_host(const Drive& drive, const DosLocation& dir, std::string& host_folder);
Status image_stage(const Drive& drive, const DosLocation& file, bool shown, DosFile& staged,
                   StagedPlace& place);
Status image_stage_link(const Drive& drive, const DosLocation& live, const DosLocation& backup,
                        DosFile& staged, StagedPlace& place);

// The services on a file that image_open opened. A file open on a CD is never written (150).
Status image_read(DosFile& file, void* buffer, size_t count, size_t& got);
Status image_write(DosFile& file, const void* data, size_t count);
Status image_seek(DosFile& file, uint64_t offset);
Status image_size(DosFile& file, uint64_t& size);
Status image_close(DosFile& file);
Status image_sync(DosFile& file);
bool image_same_file(const DosFile& first, const DosFile& second);
Status image_fault(const DosFile& file, const std::string& reason, int status);

// The rows of a CD backend whose images `open_disc` opens, named `kind_text` in messages.
constexpr DriveBackend cd_backend(const char* kind_text,
                                  int (*open_disc)(const std::string&, IsoImage&)) {
  return DriveBackend{
      .kind_text = kind_text,
      .host_folder = false,
      .read_only = true,
      .start = image_start,
      .forget_listings = image_keep_listings,
      .open_disc = open_disc,
      .holds = image_holds,
      .ready_trouble = image_ready_trouble,
      .check_directory = image_check_directory,
      .list = image_list,
      .has_file = image_has_file,
      .open = image_open,
      .create = image_create,
      .erase = image_erase,
      .rename = image_rename,
      .label = image_label,
      .dos_names = image_dos_names,
      .files_left_out = image_files_left_out,
      .directory_host = image_directory_host,
      .identity = image_identity,
      .stage = image_stage,
      .stage_link = image_stage_link,
      .check_own = image_check_own,
      .open_own = image_open,
      .read = image_read,
      .write = image_write,
      .seek = image_seek,
      .size = image_size,
      .close = image_close,
      .sync = image_sync,
      .same_file = image_same_file,
      .fault = image_fault,
  };
}
