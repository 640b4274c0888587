// The CD-image backend. Each image is opened once per run, at its first use, and keeps the
// directories read from it (see iso_image.h), so a walk down the tree reads every directory's
// records once however often it is searched.
#include "platform/drive/image_drive.h"

#include <set>

#include "platform/drive/dos_names.h"
#include "platform/drive/iso_image.h"
#include "platform/host/console.h"

namespace {

struct OpenImage {
  std::string host_path;
  // Of the open: 152 for a file that is no readable image, 100 for one whose root is damaged.
  int status = status_ok;
  IsoImage image;
  bool damage_noted = false;
};

// What the backend keeps between calls, forgotten when the drive view starts afresh.
struct ImageMemory {
  std::vector<OpenImage> images;  // an open file names its image by its place here
  std::set<std::string> noted;    // directories already named on standard error
  // The images stay open for the whole run; they are closed when the process ends, so that
  // nothing of the library's is left unreleased.
  ~ImageMemory() {
    for (OpenImage& open : images) iso_close(open.image);
  }
};
ImageMemory memory;

int image_index(const Drive& drive) {
  for (size_t i = 0; i < memory.images.size(); ++i)
    if (memory.images[i].host_path == drive.host_root) return static_cast<int>(i);
  OpenImage& added = memory.images.emplace_back();
  added.host_path = drive.host_root;
  added.status = iso_open(drive.host_root, added.image);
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

OpenImage* image_of_file(const DosFile& file) {
  if (file.image < 0 || static_cast<size_t>(file.image) >= memory.images.size()) return nullptr;
  return &memory.images[file.image];
}

}  // namespace

void image_start() {
  for (OpenImage& open : memory.images) iso_close(open.image);
  memory.images.clear();
  memory.noted.clear();
}

bool image_readable(const std::string& host_path) {
  IsoImage image;
  const int status = iso_open(host_path, image);
  iso_close(image);
  return status == status_ok || status == status_read_fault;
}

int image_check_directory(const Drive& drive, const DosLocation& dir) {
  std::vector<std::string> names;
  const std::vector<IsoRecord>* records = nullptr;
  return list_records(drive, dir, names, records);
}

int image_list(const Drive& drive, const DosLocation& dir, bool name_hidden,
               std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  const std::vector<IsoRecord>* records = nullptr;
  if (int status = list_records(drive, dir, names, records)) return status;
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
                               record.directory ? 0 : record.size});
  }
  return status_ok;
}

int image_label(const Drive& drive, std::string& label) {
  OpenImage& open = image_of(drive);
  label = open.status ? "" : open.image.volume_id;
  return noted(open, open.status);
}

int image_open(const Drive& drive, const DosLocation& file, DosFile& opened) {
  if (file.names.empty()) return status_path_not_found;
  const DosLocation dir{file.drive, {file.names.begin(), file.names.end() - 1}};
  std::vector<std::string> names;
  const std::vector<IsoRecord>* records = nullptr;
  if (int status = list_records(drive, dir, names, records)) return status;
  names.push_back(dos_upper(file.names.back()));
  if (!is_dos_name(names.back())) return status_file_not_found;
  IsoRecord record;
  const int index = image_index(drive);
  OpenImage& open = memory.images[index];
  if (int status = iso_find(open.image, names, record)) return noted(open, status);
  if (record.directory) return status_access_denied;
  opened.kind = DriveKind::image;
  opened.image = index;
  opened.extent = record.extent;
  opened.size = record.size;
  opened.position = 0;
  return status_ok;
}

int image_refuse_write(const Drive& drive) {
  // A damaged CD is still a CD in the drive, and as write-protected as a sound one.
  const OpenImage& open = image_of(drive);
  return open.status == status_not_ready ? open.status : status_write_protected;
}

bool image_dos_names(const Drive& drive, const std::string& host_path,
                     std::vector<std::string>& names) {
  names.clear();
  return host_path == drive.host_root;
}

int image_read(DosFile& file, void* buffer, size_t count, size_t& got) {
  got = 0;
  OpenImage* open = image_of_file(file);
  if (!open) return status_access_denied;
  const IsoRecord record{"", file.extent, static_cast<uint32_t>(file.size)};
  const int status = iso_read(open->image, record, file.position, buffer, count, got);
  file.position += got;
  if (status == status_read_fault)
    return noted(*open, status, "the data of " + file.dos_path + " cannot be read");
  return status;
}

int image_seek(DosFile& file, uint64_t offset) {
  file.position = offset;
  return status_ok;
}

int image_size(DosFile& file, uint64_t& size) {
  size = file.size;
  return status_ok;
}

int image_close(DosFile& file) {
  file.image = -1;
  return status_ok;
}

bool image_same_file(const DosFile& first, const DosFile& second) {
  return first.image == second.image && first.extent == second.extent;
}
