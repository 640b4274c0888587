// The picker of backends, and the backends of no drive and of a file that is no disc image.
#include "platform/drive/backend_choice.h"

#include "platform/drive/cue_drive.h"
#include "platform/drive/folder_drive.h"
#include "platform/drive/host_paths.h"
#include "platform/drive/image_drive.h"

namespace {

// --- No drive: a letter the table lacks ----------------------------------------------------------

Status no_directory(const Drive&, const DosLocation&) {
  return status_path_not_found;
}

Status no_list(const Drive&, const DosLocation&, bool, bool, const std::string&,
               std::vector<DirEntry>&) {
  return status_path_not_found;
}

Status no_has_file(const Drive&, const DosLocation&, const std::string&, bool& found) {
  found = false;
  return status_path_not_found;
}

Status no_open(const Drive&, const DosLocation&, DosFile&) {
  return status_path_not_found;
}

Status no_rename(const Drive&, const DosLocation&, const DosLocation&) {
  return status_path_not_found;
}

Status no_label(const Drive&, std::string&) {
  return status_ok;
}

bool no_dos_names(const Drive&, const std::string&, std::vector<std::string>&) {
  return false;
}

bool holds_nothing(const Drive&, const std::string&) {
  return false;
}

std::string no_trouble(const Drive&, uint32_t) {
  return "";
}

void nothing_left_out(const Drive&, const DosLocation&, std::vector<std::string>&) {}

Status no_directory_host(const Drive&, const DosLocation&, std::string&) {
  return status_path_not_found;
}

Status no_identity(const Drive&, const DosLocation&, FileId&, std::string&) {
  return status_path_not_found;
}

Status no_stage(const Drive&, const DosLocation&, bool, DosFile&, StagedPlace&) {
  return status_path_not_found;
}

Status no_stage_link(const Drive&, const DosLocation&, const DosLocation&, DosFile&, StagedPlace&) {
  return status_path_not_found;
}

void nothing_to_do() {}

// A file that no backend opened answers as a closed host handle does.
constexpr int status_not_open = status_access_denied;

Status not_open_read(DosFile&, void*, size_t, size_t& got) {
  got = 0;
  return status_not_open;
}

Status not_open_write(DosFile&, const void*, size_t) {
  return status_not_open;
}

Status not_open_seek(DosFile&, uint64_t) {
  return status_not_open;
}

Status not_open_size(DosFile&, uint64_t&) {
  return status_not_open;
}

Status not_open_close(DosFile&) {
  return status_ok;
}

Status not_open_sync(DosFile&) {
  return status_not_open;
}

bool not_open_same(const DosFile&, const DosFile&) {
  return false;
}

Status not_open_fault(const DosFile&, const std::string&, int status) {
  return status;
}

// --- A file that is no disc image ----------------------------------------------------------------

// A drive on such a file is a CD drive whose disc cannot be read: not ready.
int no_disc(const std::string&, IsoImage&) {
  return status_not_ready;
}

const DriveBackend unknown_file_backend = cd_backend("a file that is no disc image", no_disc);

const DriveBackend* const backends[] = {&folder_backend, &image_backend, &cue_backend,
                                        &unknown_file_backend, &no_drive_backend};

}  // namespace

const DriveBackend no_drive_backend = {
    .kind_text = "no drive",
    .host_folder = false,
    .read_only = false,
    .start = nothing_to_do,
    .forget_listings = nothing_to_do,
    .open_disc = nullptr,
    .holds = holds_nothing,
    .ready_trouble = no_trouble,
    .check_directory = no_directory,
    .list = no_list,
    .has_file = no_has_file,
    .open = no_open,
    .create = no_open,
    .erase = no_directory,
    .rename = no_rename,
    .label = no_label,
    .dos_names = no_dos_names,
    .files_left_out = nothing_left_out,
    .directory_host = no_directory_host,
    .identity = no_identity,
    .stage = no_stage,
    .stage_link = no_stage_link,
    .check_own = no_directory,
    .open_own = no_open,
    .read = not_open_read,
    .write = not_open_write,
    .seek = not_open_seek,
    .size = not_open_size,
    .close = not_open_close,
    .sync = not_open_sync,
    .same_file = not_open_same,
    .fault = not_open_fault,
};

// A file that holds an ISO 9660 volume is an image whatever its name; a cue sheet, or a BIN with
// its sheet beside it, is a BIN/CUE disc, for a drive entry even when it does not read.
const DriveBackend* disc_backend_of(const std::string& host_path) {
  if (image_readable(host_path)) return &image_backend;
  return cue_readable(host_path) ? &cue_backend : nullptr;
}

const DriveBackend* backend_for_entry(const std::string& host_path) {
  if (!host_is_regular_file(host_path)) return &folder_backend;
  const DriveBackend* disc = disc_backend_of(host_path);
  if (!disc && cue_names_disc(host_path)) disc = &cue_backend;
  return disc ? disc : &unknown_file_backend;
}

std::span<const DriveBackend* const> every_backend() {
  return backends;
}
