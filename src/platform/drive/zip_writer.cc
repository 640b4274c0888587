#include "platform/drive/zip_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <ctime>

#include "platform/drive/file_system.h"

namespace {

la_ssize_t write_out(struct archive*, void* context, const void* bytes, size_t size) {
  ZipWriter& zip = *static_cast<ZipWriter*>(context);
  if (zip.status == 0) zip.status = write_buffered(*zip.out, bytes, size);
  // libarchive is told of no failure: the writer remembers it, and the ZIP is not kept.
  return static_cast<la_ssize_t>(size);
}

time_t noon_of(uint16_t date) {
  struct tm day = {};
  day.tm_year = (date >> 9) + 80;
  day.tm_mon = ((date >> 5) & 15) - 1;
  day.tm_mday = date & 31;
  day.tm_hour = 12;
  day.tm_isdst = -1;
  return mktime(&day);
}

}  // namespace

Status zip_begin(ZipWriter& zip, DosFile& out, const std::string& name, uint16_t date) {
  zip = ZipWriter{};
  zip.out = &out;
  struct archive* archive = archive_write_new();
  if (archive == nullptr) return zip.status = status_heap_overflow;
  archive_write_set_format_zip(archive);
  // The fastest deflate: a list of text packs nearly as well at it, in a fraction of the time,
  // and the catalogue is written after every run. A libarchive without the option keeps its own.
  archive_write_set_options(archive, "zip:compression-level=1");
  archive_write_set_bytes_in_last_block(archive, 1);
  if (archive_write_open(archive, &zip, nullptr, write_out, nullptr) != ARCHIVE_OK) {
    archive_write_free(archive);
    return zip.status = status_heap_overflow;
  }
  zip.archive = archive;
  struct archive_entry* entry = archive_entry_new();
  if (entry == nullptr) return zip.status = status_heap_overflow;
  archive_entry_set_pathname(entry, name.c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_mtime(entry, noon_of(date), 0);
  if (archive_write_header(archive, entry) != ARCHIVE_OK && zip.status == 0)
    zip.status = status_write_fault;
  archive_entry_free(entry);
  return zip.status;
}

Status zip_write(ZipWriter& zip, const char* bytes, size_t size) {
  if (zip.status == 0 && size > 0 &&
      archive_write_data(static_cast<struct archive*>(zip.archive), bytes, size) < 0)
    zip.status = status_write_fault;
  return zip.status;
}

Status zip_end(ZipWriter& zip) {
  struct archive* archive = static_cast<struct archive*>(zip.archive);
  if (archive != nullptr) {
    if (archive_write_close(archive) != ARCHIVE_OK && zip.status == 0)
      zip.status = status_write_fault;
    archive_write_free(archive);
    zip.archive = nullptr;
  }
  if (zip.status == 0 && zip.out != nullptr) zip.status = flush_buffer(*zip.out);
  return zip.status;
}
