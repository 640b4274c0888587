#include "platform/drive/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/drive/dos_names.h"
#include "platform/drive/file_system.h"

namespace {

// Small blocks, so that a stream compressed a thousandfold outgrows archive_expand_max by little
// before the next block is asked for and the bound is checked.
constexpr size_t read_block_size = 16384;

// The file under libarchive, as its callbacks see it.
struct ArchiveSource {
  DosFile file;
  struct archive* archive = nullptr;
  uint64_t size = 0;
  uint64_t position = 0;
  uint64_t bytes_read = 0;
  std::vector<char> block = std::vector<char>(read_block_size);
};

// Only libarchive's own code reads: the filters that hand the stream to an outside program
// (lrzip, grzip, lzop and their like) are left out, and so is the mtree format, which opens the
// host files its lines name.
void support_what_is_read_in_process(struct archive* archive) {
  archive_read_support_filter_gzip(archive);
  archive_read_support_filter_bzip2(archive);
  archive_read_support_filter_compress(archive);
  archive_read_support_filter_xz(archive);
  archive_read_support_filter_lzma(archive);
  archive_read_support_filter_lzip(archive);
  archive_read_support_filter_zstd(archive);
  archive_read_support_filter_lz4(archive);
  archive_read_support_filter_uu(archive);
  archive_read_support_format_zip(archive);
  archive_read_support_format_lha(archive);
  archive_read_support_format_rar(archive);
  archive_read_support_format_rar5(archive);
  archive_read_support_format_7zip(archive);
  archive_read_support_format_cab(archive);
  archive_read_support_format_tar(archive);
  archive_read_support_format_cpio(archive);
  archive_read_support_format_ar(archive);
  archive_read_support_format_iso9660(archive);
}

bool past_bounds(const ArchiveSource& source) {
  if (source.bytes_read >= archive_read_max) return true;
  // Filter 0 is the stream as the format sees it, after every decompression.
  const la_int64_t expanded = archive_filter_bytes(source.archive, 0);
  return expanded > 0 && static_cast<uint64_t>(expanded) > archive_expand_max;
}

la_ssize_t read_block(struct archive* archive, void* data, const void** buffer) {
  ArchiveSource& source = *static_cast<ArchiveSource*>(data);
  if (past_bounds(source)) {
    archive_set_error(archive, EIO, "archive too big to look into");
    return ARCHIVE_FATAL;
  }
  const size_t wanted = static_cast<size_t>(
      std::min<uint64_t>(source.block.size(), archive_read_max - source.bytes_read));
  size_t got = 0;
  if (read_bytes(source.file, source.block.data(), wanted, got) != status_ok) {
    archive_set_error(archive, EIO, "read failed");
    return ARCHIVE_FATAL;
  }
  source.bytes_read += got;
  source.position += got;
  *buffer = source.block.data();
  return static_cast<la_ssize_t>(got);
}

// Moves to `target` within the file; libarchive's answer for a place outside it.
la_int64_t move_to(ArchiveSource& source, la_int64_t target) {
  if (target < 0 || static_cast<uint64_t>(target) > source.size) return ARCHIVE_FATAL;
  if (seek_file(source.file, static_cast<uint64_t>(target)) != status_ok) return ARCHIVE_FATAL;
  source.position = static_cast<uint64_t>(target);
  return target;
}

la_int64_t seek_within(struct archive*, void* data, la_int64_t offset, int whence) {
  ArchiveSource& source = *static_cast<ArchiveSource*>(data);
  const la_int64_t size = static_cast<la_int64_t>(source.size);
  const la_int64_t here = static_cast<la_int64_t>(source.position);
  if (offset > size || offset < -size) return ARCHIVE_FATAL;
  switch (whence) {
    case SEEK_SET:
      return move_to(source, offset);
    case SEEK_CUR:
      return move_to(source, here + offset);
    case SEEK_END:
      return move_to(source, size + offset);
    default:
      return ARCHIVE_FATAL;
  }
}

// Steps over at most what is left of the file; 0 at its end, which libarchive reads as such.
la_int64_t skip_over(struct archive*, void* data, la_int64_t request) {
  ArchiveSource& source = *static_cast<ArchiveSource*>(data);
  if (request <= 0) return 0;
  const uint64_t left = source.size - std::min(source.position, source.size);
  const la_int64_t step = static_cast<la_int64_t>(std::min<uint64_t>(request, left));
  if (move_to(source, static_cast<la_int64_t>(source.position) + step) < 0) return ARCHIVE_FATAL;
  return step;
}

bool open_archive(ArchiveSource& source) {
  support_what_is_read_in_process(source.archive);
  archive_read_set_read_callback(source.archive, read_block);
  archive_read_set_seek_callback(source.archive, seek_within);
  archive_read_set_skip_callback(source.archive, skip_over);
  archive_read_set_callback_data(source.archive, &source);
  return archive_read_open1(source.archive) == ARCHIVE_OK;
}

// Reads the current entry's data, at most archive_description_max bytes of it. False when the
// entry is damaged before that many bytes are read.
bool read_entry(struct archive* archive, std::string& bytes) {
  bytes.assign(archive_description_max, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const la_ssize_t read = archive_read_data(archive, bytes.data() + got, bytes.size() - got);
    if (read < 0) return false;
    if (read == 0) break;
    got += static_cast<size_t>(read);
  }
  bytes.resize(got);
  return true;
}

// The data of the first description entry; empty when the archive holds none within the bounds
// or is damaged before it is read whole.
std::string first_description(struct archive* archive) {
  struct archive_entry* entry = nullptr;
  for (int seen = 0; seen < archive_entries_max; ++seen) {
    const int status = archive_read_next_header(archive, &entry);
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return "";
    const char* path = archive_entry_pathname(entry);
    if (path == nullptr || archive_entry_filetype(entry) != AE_IFREG) continue;
    if (!is_description_entry(path)) continue;
    std::string bytes;
    return read_entry(archive, bytes) ? bytes : "";
  }
  return "";
}

}  // namespace

bool is_description_entry(const std::string& entry_path) {
  std::string name = entry_path;
  if (name.compare(0, 2, "./") == 0) name.erase(0, 2);
  name = dos_upper(name);
  return name == "FILE_ID.DIZ" || name == "DESC.SDI";
}

int read_archive_description(const std::string& path, std::string& description) {
  description.clear();
  ArchiveSource source;
  int status = open_file(path, source.file);
  if (status != status_ok) return status;
  status = file_size(source.file, source.size);
  if (status == status_ok) {
    source.archive = archive_read_new();
    if (source.archive == nullptr) {
      status = status_heap_overflow;
    } else {
      if (open_archive(source)) description = first_description(source.archive);
      archive_read_free(source.archive);
    }
  }
  close_file(source.file);
  return status;
}
