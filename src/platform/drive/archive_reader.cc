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

// The file under libarchive, as its callbacks see it: the part of it from `base` on, `size`
// bytes long, which is the whole file unless one entry of a ZIP is read alone.
struct ArchiveSource {
  DosFile file;
  struct archive* archive = nullptr;
  uint64_t whole = 0;  // the file's size
  uint64_t base = 0;
  uint64_t size = 0;
  uint64_t position = 0;    // within the part
  uint64_t bytes_read = 0;  // from the whole file, by libarchive and the ZIP directory's reader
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
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(
      {source.block.size(), archive_read_max - source.bytes_read, source.size - source.position}));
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
  if (seek_file(source.file, source.base + static_cast<uint64_t>(target)) != status_ok)
    return ARCHIVE_FATAL;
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

// Opens the part of the file `source` gives, for libarchive to read as the formats that
// `support` names.
bool open_archive(ArchiveSource& source, void (*support)(struct archive*)) {
  support(source.archive);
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
    const Status status = archive_read_next_header(archive, &entry);
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return "";
    const char* path = archive_entry_pathname(entry);
    if (path == nullptr || archive_entry_filetype(entry) != AE_IFREG) continue;
    if (!is_description_entry(path)) continue;
    std::string bytes;
    return read_entry(archive, bytes) ? bytes : "";
  }
  return "";
}

// The description of the archive read by libarchive from its front, whatever its format.
int description_from_front(ArchiveSource& source, std::string& description) {
  source.base = 0;
  source.size = source.whole;
  source.position = 0;
  if (seek_file(source.file, 0) != status_ok) return status_ok;
  source.archive = archive_read_new();
  if (source.archive == nullptr) return status_heap_overflow;
  if (open_archive(source, support_what_is_read_in_process))
    description = first_description(source.archive);
  archive_read_free(source.archive);
  source.archive = nullptr;
  return status_ok;
}

// A ZIP's description read through its central directory: the directory at the end of the file
// names the entries and where each one's local header lies, so only the end, the directory and
// the description entry are read, where libarchive would read a block at every entry's local
// header on its way to the description. It gives what libarchive gives for the same archive:
// the description entry with the lowest local header offset that is a regular file, whose data
// libarchive itself reads; whatever looks other than a plain ZIP to this reader is read by
// libarchive from the front, as before.

const char zip_local_signature[] = "PK\x03\x04";
const char zip_directory_signature[] = "PK\x01\x02";
const char zip_end_signature[] = "PK\x05\x06";
const char zip64_locator_signature[] = "PK\x06\x07";
constexpr size_t zip_signature_size = 4;
constexpr size_t zip_end_size = 22;
constexpr size_t zip_directory_entry_size = 46;
constexpr size_t zip64_locator_size = 20;
constexpr uint32_t zip64_marker = 0xFFFFFFFF;
// libarchive takes a file for a ZIP it may read by its directory only when the end record lies
// in the last 16 KiB. The first look reads the last 4 KiB, which holds the end record of an
// archive without a long comment and often its whole directory too.
constexpr uint64_t zip_end_search = 16384;
constexpr uint64_t zip_first_look = 4096;
// After an entry's data libarchive looks this far ahead for its data descriptor, the size of
// one with ZIP64 sizes, however short the descriptor there is: the part it reads of the file
// runs that far past the entry.
constexpr uint64_t zip_descriptor_look = 24;
// A directory of archive_entries_max entries with names of 50 characters is read whole; a larger
// one is left to libarchive.
constexpr uint64_t zip_directory_max = 1024 * 1024;

enum class ZipAnswer {
  entry,     // the description entry lies where the directory says
  none,      // the directory names no description
  unusable,  // not a ZIP this reader reads: libarchive reads it from the front
};

// The part of the file one entry takes: its local header, its data and its data descriptor, up
// to the next entry's local header or the directory.
struct ZipSpan {
  uint64_t begin = 0;
  uint64_t end = 0;
};

// What the end record of a ZIP says, with the last bytes of the file it was found in.
struct ZipEnd {
  uint64_t directory_start = 0;  // where the directory is, just in front of the end record
  uint64_t directory_size = 0;
  // What the offsets the archive gives lack, when bytes in front of it are not counted in them:
  // libarchive adds it to them too.
  uint64_t correction = 0;
  uint32_t entries = 0;
  std::string tail;
  uint64_t tail_start = 0;
};

// `count` bytes of the file from `offset`, counted against archive_read_max; false when the file
// has fewer or a read fails.
bool read_at(ArchiveSource& source, uint64_t offset, uint64_t count, std::string& bytes) {
  if (offset > source.whole || count > source.whole - offset) return false;
  if (count > archive_read_max - source.bytes_read) return false;
  if (seek_file(source.file, offset) != status_ok) return false;
  bytes.resize(static_cast<size_t>(count));
  for (size_t got = 0; got < bytes.size();) {
    size_t read = 0;
    if (read_bytes(source.file, bytes.data() + got, bytes.size() - got, read) != status_ok ||
        read == 0)
      return false;
    got += read;
    source.bytes_read += read;
  }
  return true;
}

// The little-endian number of `width` bytes at `at`. REQUIRES: the bytes are there.
uint32_t little_endian(const std::string& bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

bool has_signature(const std::string& bytes, size_t at, const char* signature) {
  return bytes.compare(at, zip_signature_size, signature, zip_signature_size) == 0;
}

// Where in `end.tail` the end record is that libarchive would take: the last signature with the
// record's 22 bytes after it, past the first byte of the last 16 KiB; npos when there is none.
size_t last_end_signature(const ZipEnd& end, uint64_t file_size) {
  const uint64_t first = file_size - std::min(file_size, zip_end_search) + 1;
  if (end.tail.size() < zip_end_size) return std::string::npos;
  for (size_t at = end.tail.size() - zip_end_size + 1; at-- > 0;) {
    if (end.tail_start + at < first) break;
    if (has_signature(end.tail, at, zip_end_signature)) return at;
  }
  return std::string::npos;
}

// The end record's numbers, held to what libarchive holds them to: one disk, every entry on it,
// the directory in front of the record. False for an archive of ZIP64 records, whose numbers
// this reader does not read.
bool take_end_record(ZipEnd& end, size_t at) {
  const std::string& tail = end.tail;
  if (little_endian(tail, at + 4, 2) != 0 || little_endian(tail, at + 6, 2) != 0 ||
      little_endian(tail, at + 8, 2) != little_endian(tail, at + 10, 2))
    return false;
  if (at < zip64_locator_size
          ? end.tail_start > 0
          : has_signature(tail, at - zip64_locator_size, zip64_locator_signature))
    return false;
  const uint64_t position = end.tail_start + at;
  end.entries = little_endian(tail, at + 10, 2);
  end.directory_size = little_endian(tail, at + 12, 4);
  const uint64_t offset = little_endian(tail, at + 16, 4);
  if (offset + end.directory_size > position) return false;
  end.directory_start = position - end.directory_size;
  end.correction = end.directory_start - offset;
  return true;
}

bool find_zip_end(ArchiveSource& source, ZipEnd& end) {
  for (const uint64_t look : {zip_first_look, zip_end_search}) {
    const uint64_t tail = std::min(look, source.whole);
    end.tail_start = source.whole - tail;
    if (!read_at(source, end.tail_start, tail, end.tail)) return false;
    const size_t at = last_end_signature(end, source.whole);
    if (at != std::string::npos) return take_end_record(end, at);
    if (tail == source.whole) return false;
  }
  return false;
}

// The directory's bytes: out of the tail already read when it lies there.
bool directory_bytes(ArchiveSource& source, const ZipEnd& end, std::string& directory) {
  if (end.directory_start >= end.tail_start) {
    directory = end.tail.substr(static_cast<size_t>(end.directory_start - end.tail_start),
                                static_cast<size_t>(end.directory_size));
    return true;
  }
  return read_at(source, end.directory_start, end.directory_size, directory);
}

// Whether libarchive takes the entry at `at` of the directory for a regular file by what the
// directory says: the mode in the high half of the attributes from a Unix system, the directory
// bit from DOS; from any other system, no type, which makes it a regular file.
bool regular_by_directory(const std::string& directory, size_t at) {
  const uint32_t system = little_endian(directory, at + 4, 2) >> 8;
  const uint32_t attributes = little_endian(directory, at + 38, 4);
  constexpr uint32_t unix_type = 0170000, unix_regular = 0100000, dos_directory = 0x10;
  if (system == 3)
    return ((attributes >> 16) & unix_type) == 0 ||
           ((attributes >> 16) & unix_type) == unix_regular;
  if (system == 0) return (attributes & dos_directory) == 0;
  return true;
}

// The span of the description entry with the lowest local header offset, as the directory
// gives the offsets.
ZipAnswer description_span(const std::string& directory, const ZipEnd& end, ZipSpan& span) {
  std::vector<uint64_t> offsets;
  uint64_t description = UINT64_MAX;
  for (size_t at = 0; at < directory.size();) {
    if (directory.size() - at < zip_directory_entry_size ||
        !has_signature(directory, at, zip_directory_signature))
      return ZipAnswer::unusable;
    const size_t name_size = little_endian(directory, at + 28, 2);
    const size_t record = zip_directory_entry_size + name_size +
                          little_endian(directory, at + 30, 2) +
                          little_endian(directory, at + 32, 2);
    if (record > directory.size() - at || offsets.size() == end.entries) return ZipAnswer::unusable;
    for (const size_t field : {20, 24, 42})
      if (little_endian(directory, at + field, 4) == zip64_marker) return ZipAnswer::unusable;
    const uint64_t offset = little_endian(directory, at + 42, 4) + end.correction;
    offsets.push_back(offset);
    if (is_description_entry(directory.substr(at + zip_directory_entry_size, name_size))) {
      if (!regular_by_directory(directory, at)) return ZipAnswer::unusable;
      description = std::min(description, offset);
    }
    at += record;
  }
  if (offsets.size() != end.entries) return ZipAnswer::unusable;
  if (description == UINT64_MAX) return ZipAnswer::none;
  span = {description, end.directory_start};
  for (const uint64_t offset : offsets)
    if (offset > description) span.end = std::min(span.end, offset);
  return span.begin < span.end ? ZipAnswer::entry : ZipAnswer::unusable;
}

ZipAnswer find_in_directory(ArchiveSource& source, ZipSpan& span) {
  std::string front;
  if (!read_at(source, 0, zip_signature_size, front) ||
      !has_signature(front, 0, zip_local_signature))
    return ZipAnswer::unusable;
  ZipEnd end;
  if (!find_zip_end(source, end) || end.entries > archive_entries_max ||
      end.directory_size > zip_directory_max)
    return ZipAnswer::unusable;
  std::string directory;
  if (!directory_bytes(source, end, directory)) return ZipAnswer::unusable;
  return description_span(directory, end, span);
}

void support_zip_entry(struct archive* archive) {
  archive_read_support_format_zip_streamable(archive);
}

// The entry of `span` read alone by libarchive, as the first entry of a ZIP; false when it is
// not a whole description entry there.
bool read_zip_entry(ArchiveSource& source, const ZipSpan& span, std::string& bytes) {
  source.base = span.begin;
  source.size = std::min(span.end + zip_descriptor_look, source.whole) - span.begin;
  source.position = 0;
  if (seek_file(source.file, span.begin) != status_ok) return false;
  source.archive = archive_read_new();
  if (source.archive == nullptr) return false;
  bool read = false;
  struct archive_entry* entry = nullptr;
  if (open_archive(source, support_zip_entry)) {
    const Status status = archive_read_next_header(source.archive, &entry);
    const char* path =
        status == ARCHIVE_OK || status == ARCHIVE_WARN ? archive_entry_pathname(entry) : nullptr;
    read = path != nullptr && archive_entry_filetype(entry) == AE_IFREG &&
           is_description_entry(path) && read_entry(source.archive, bytes);
  }
  archive_read_free(source.archive);
  source.archive = nullptr;
  return read;
}

int read_description(ArchiveSource& source, std::string& description) {
  ZipSpan span;
  switch (find_in_directory(source, span)) {
    case ZipAnswer::none:
      return status_ok;
    case ZipAnswer::entry:
      if (read_zip_entry(source, span, description)) return status_ok;
      description.clear();
      break;
    case ZipAnswer::unusable:
      break;
  }
  return description_from_front(source, description);
}

}  // namespace

bool is_description_entry(const std::string& entry_path) {
  std::string name = entry_path;
  if (name.compare(0, 2, "./") == 0) name.erase(0, 2);
  name = dos_upper(name);
  return name == "FILE_ID.DIZ" || name == "DESC.SDI";
}

Status read_archive_description(const std::string& path, std::string& description,
                                uint64_t& bytes_read) {
  description.clear();
  ArchiveSource source;
  Status status = open_file(path, source.file);
  if (status != status_ok) return status;
  status = file_size(source.file, source.whole);
  if (status == status_ok) status = read_description(source, description);
  bytes_read = source.bytes_read;
  (void)close_file(source.file);
  return status;
}

Status read_archive_description(const std::string& path, std::string& description) {
  uint64_t bytes_read = 0;
  return read_archive_description(path, description, bytes_read);
}
