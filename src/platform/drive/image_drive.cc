// The CD backend. Each image is opened once per run, at its first use, through its drive's
// open_disc row, and keeps the directories read from it within a bound, the ones used longest
// ago let go first (see iso_image.h), so a walk down the tree reads every directory's records
// once however often it is searched, and the records of a disc of any number of files in
// bounded memory.
#include "platform/drive/image_drive.h"

#include <sys/stat.h>

#include <set>

#include "platform/base/console.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/iso_image.h"

namespace {

// An image as one backend opened it: two backends may read one file differently.
struct OpenImage {
  const DriveBackend* backend = nullptr;
  std::string host_path;
  // Of the open: 152 for a file that is no readable image, 100 for one whose root is damaged.
  int status = status_ok;
  IsoImage image;
  bool damage_noted = false;
};

// A file open on a CD: its image, the first block and the length of its data, the read
// position. An open DosFile's handle is its place in the table of open files.
struct OpenFile {
  int image = -1;  // -1 for a free place
  uint32_t extent = 0;
  uint64_t size = 0;
  uint64_t position = 0;
};

// What the backend keeps between calls, forgotten when the drive view starts afresh.
struct ImageMemory {
  std::vector<OpenImage> images;  // an open file names its image by its place here
  std::vector<OpenFile> files;
  std::set<std::string> noted;  // directories already named on standard error
  // The images stay open for the whole run; they are closed when the process ends, so that
  // nothing of the library's is left unreleased.
  ~ImageMemory() {
    for (OpenImage& open : images) iso_close(open.image);
  }
};
ImageMemory memory;

int image_index(const Drive& drive) {
  for (size_t i = 0; i < memory.images.size(); ++i)
    if (memory.images[i].backend == drive.backend && memory.images[i].host_path == drive.host_root)
      return static_cast<int>(i);
  OpenImage& added = memory.images.emplace_back();
  added.backend = drive.backend;
  added.host_path = drive.host_root;
  added.status = drive.backend->open_disc(drive.host_root, added.image);
  return static_cast<int>(memory.images.size() - 1);
}

OpenImage& image_of(const Drive& drive) {
  return memory.images[image_index(drive)];
}

// Passes `status` on. Damage (100) is named on standard error the first time an image shows
// some, with the image's host file, which the DOS paths of the run's own messages never name.
// `unknown` says what went wrong when the reader kept no word of its own.
int noted(OpenImage& open, int status, const std::string& unknown = "") {
  if (status != status_read_fault || open.damage_noted) return status;
  open.damage_noted = true;
  const std::string& what = open.image.damage.empty() ? unknown : open.image.damage;
  console_note(open.host_path + " is damaged" + (what.empty() ? "" : ": " + what));
  return status;
}

// Length of the DOS path "E:\" plus `names` joined by backslashes.
size_t dos_path_length(const std::vector<std::string>& names) {
  size_t length = 3;
  for (const std::string& name : names) length += name.size();
  return names.empty() ? length : length + names.size() - 1;
}

// The names of a directory as the image spells them: 3 when one is no DOS name or the path
// is longer than DOS allows, so that no directory the search leaves out can be entered.
int directory_names(const DosLocation& dir, std::vector<std::string>& names) {
  for (const std::string& name : dir.names) {
    names.push_back(dos_upper(name));
    if (!is_dos_name(names.back())) return status_path_not_found;
  }
  return dos_path_length(names) > max_dos_path ? status_path_not_found : status_ok;
}

int list_records(const Drive& drive, const DosLocation& dir, std::vector<std::string>& names,
                 const std::vector<IsoRecord>*& records) {
  OpenImage& open = image_of(drive);
  if (open.status) return noted(open, open.status);
  if (int status = directory_names(dir, names)) return status;
  return noted(open, iso_list(open.image, names, records));
}

void note_left_out(const Drive& drive, std::vector<std::string> names, const std::string& name,
                   const char* reason) {
  names.push_back(name);
  std::string inside;
  for (const std::string& n : names) inside += "\\" + n;
  if (!memory.noted.insert(drive.host_root + '\0' + inside).second) return;
  console_note("directory " + inside + " of " + drive.host_root + " left out: " + reason);
}

OpenFile* open_file_of(const DosFile& file) {
  if (file.handle < 0 || static_cast<size_t>(file.handle) >= memory.files.size()) return nullptr;
  OpenFile& open = memory.files[static_cast<size_t>(file.handle)];
  return open.image >= 0 ? &open : nullptr;
}

// A place in the table of open files for `open`, a free one when there is.
int add_open_file(const OpenFile& open) {
  for (size_t i = 0; i < memory.files.size(); ++i)
    if (memory.files[i].image < 0) {
      memory.files[i] = open;
      return static_cast<int>(i);
    }
  memory.files.push_back(open);
  return static_cast<int>(memory.files.size() - 1);
}

}  // namespace

void image_start() {
  for (OpenImage& open : memory.images) iso_close(open.image);
  memory.images.clear();
  memory.files.clear();
  memory.noted.clear();
}

void image_keep_listings() {}

bool image_holds(const Drive& drive, const std::string& host_path) {
  return host_path == drive.host_root;
}

std::string image_ready_trouble(const Drive& drive, uint32_t mode) {
  if (!S_ISREG(mode)) return drive.host_root + " is not a file";
  IsoImage image;
  const int status = drive.backend->open_disc(drive.host_root, image);
  iso_close(image);
  if (status != status_ok && status != status_read_fault)
    return drive.host_root +
           (image.refusal.empty() ? " is not an ISO 9660 image" : ": " + image.refusal);
  return "";
}

bool image_readable(const std::string& host_path) {
  IsoImage image;
  const int status = iso_open(host_path, image);
  iso_close(image);
  return status == status_ok || status == status_read_fault;
}

Status image_check_directory(const Drive& drive, const DosLocation& dir) {
  std::vector<std::string> names;
  const std::vector<IsoRecord>* records = nullptr;
  return list_records(drive, dir, names, records);
}

Status image_list(const Drive& drive, const DosLocation& dir, bool name_hidden, bool,
                  const std::string&, std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  const std::vector<IsoRecord>* records = nullptr;
  if (Status status = list_records(drive, dir, names, records)) return status;
  const size_t below = dos_path_length(names) + (names.empty() ? 0 : 1);
  for (const IsoRecord& record : *records) {
    const char* left_out = nullptr;
    if (!is_dos_name(record.name))
      left_out = "its name is not a DOS 8.3 name";
    else if (record.directory && below + record.name.size() > max_dos_path)
      left_out = "its DOS path would pass 67 characters";
    if (left_out) {
      if (name_hidden && record.directory) note_left_out(drive, names, record.name, left_out);
      continue;
    }
    const uint8_t kind = record.directory ? attr_directory : attr_archive | attr_read_only;
    entries.push_back(DirEntry{record.name,
                               static_cast<uint8_t>(kind | (record.hidden ? attr_hidden : 0)),
                               record.directory ? 0 : record.size,
                               static_cast<uint16_t>(record.directory ? 0 : record.date)});
  }
  return status_ok;
}

Status image_label(const Drive& drive, std::string& label) {
  OpenImage& open = image_of(drive);
  label = open.status ? "" : open.image.volume_id;
  return noted(open, open.status);
}

Status image_open(const Drive& drive, const DosLocation& file, DosFile& opened) {
  if (file.names.empty()) return status_path_not_found;
  const DosLocation dir{file.drive, {file.names.begin(), file.names.end() - 1}};
  std::vector<std::string> names;
  const std::vector<IsoRecord>* records = nullptr;
  if (Status status = list_records(drive, dir, names, records)) return status;
  names.push_back(dos_upper(file.names.back()));
  if (!is_dos_name(names.back())) return status_file_not_found;
  IsoRecord record;
  const int index = image_index(drive);
  OpenImage& open = memory.images[index];
  if (int status = iso_find(open.image, names, record)) return noted(open, status);
  if (record.directory) return status_access_denied;
  opened.backend = drive.backend;
  opened.handle = add_open_file(OpenFile{index, record.extent, record.size, 0});
  return status_ok;
}

Status image_check_own(const Drive& drive, const DosLocation& file) {
  DosFile probe;
  const Status status = image_open(drive, file, probe);
  if (status == status_ok) (void)image_close(probe);
  return status;
}

Status image_refuse_write(const Drive& drive) {
  // A damaged CD is still a CD in the drive, and as write-protected as a sound one.
  const OpenImage& open = image_of(drive);
  return open.status == status_not_ready ? open.status : status_write_protected;
}

Status image_create(const Drive& drive, const DosLocation&, DosFile&) {
  return image_refuse_write(drive);
}

Status image_erase(const Drive& drive, const DosLocation&) {
  return image_refuse_write(drive);
}

Status image_rename(const Drive& drive, const DosLocation&, const DosLocation&) {
  return image_refuse_write(drive);
}

// A place to write to, which a CD has none of.
Status image_directory_host(const Drive& drive, const DosLocation&, std::string&) {
  return image_refuse_write(drive);
}

Status image_stage(const Drive& drive, const DosLocation&, bool, DosFile&, StagedPlace&) {
  return image_refuse_write(drive);
}

Status image_stage_link(const Drive& drive, const DosLocation&, const DosLocation&, DosFile&,
                        StagedPlace&) {
  return image_refuse_write(drive);
}

bool image_dos_names(const Drive& drive, const std::string& host_path,
                     std::vector<std::string>& names) {
  names.clear();
  return host_path == drive.host_root;
}

void image_files_left_out(const Drive&, const DosLocation&, std::vector<std::string>&) {}

Status image_identity(const Drive&, const DosLocation&, FileId&, std::string&) {
  return status_path_not_found;
}

Status image_read(DosFile& file, void* buffer, size_t count, size_t& got) {
  got = 0;
  OpenFile* open = open_file_of(file);
  if (!open) return status_access_denied;
  OpenImage& image = memory.images[static_cast<size_t>(open->image)];
  const IsoRecord record{"", open->extent, static_cast<uint32_t>(open->size)};
  const int status = iso_read(image.image, record, open->position, buffer, count, got);
  open->position += got;
  if (status == status_read_fault)
    return noted(image, status, "the data of " + file.dos_path + " cannot be read");
  return status;
}

Status image_write(DosFile&, const void*, size_t) {
  return status_write_protected;
}

Status image_seek(DosFile& file, uint64_t offset) {
  OpenFile* open = open_file_of(file);
  if (!open) return status_access_denied;
  open->position = offset;
  return status_ok;
}

Status image_size(DosFile& file, uint64_t& size) {
  OpenFile* open = open_file_of(file);
  if (!open) return status_access_denied;
  size = open->size;
  return status_ok;
}

Status image_close(DosFile& file) {
  if (OpenFile* open = open_file_of(file)) *open = OpenFile{};
  file.handle = -1;
  return status_ok;
}

// Nothing was written.
Status image_sync(DosFile&) {
  return status_ok;
}

bool image_same_file(const DosFile& first, const DosFile& second) {
  const OpenFile* a = open_file_of(first);
  const OpenFile* b = open_file_of(second);
  return a && b && a->image == b->image && a->extent == b->extent;
}

// A fault in a CD's file has no host file to name.
Status image_fault(const DosFile&, const std::string&, int status) {
  return status;
}

const DriveBackend image_backend = cd_backend("an ISO 9660 image", iso_open);

Status image_has_file(const Drive& drive, const DosLocation& dir, const std::string& pattern_form,
                      bool& found) {
  found = false;
  std::vector<DirEntry> entries;
  if (Status status = image_list(drive, dir, false, false, pattern_form, entries)) return status;
  constexpr uint8_t not_a_plain_file = attr_directory | attr_hidden | attr_system;
  for (const DirEntry& entry : entries)
    if (!(entry.attributes & not_a_plain_file) && wildcard_matches(pattern_form, entry.name))
      found = true;
  return status_ok;
}
