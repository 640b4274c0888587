// Services on open files, each a row of the backend that opened the file, the text reader and
// the environment.
#include "platform/drive/file_system.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/drive/dos_names.h"
#include "platform/drive/drive_backend.h"

namespace {

constexpr size_t max_line = text_line_max;
constexpr char ctrl_z = 26;

constexpr size_t block_size = 65536;
constexpr size_t jump_block_size = 4096;
// No real file offset equals this, so after a flush seek_buffered cannot take its "straight on"
// shortcut and the seek reaches the backend.
constexpr uint64_t unknown_position = ~uint64_t{0};

// Refills the reader's block when it is used up; false at the end of the file or on a failure
// (then `status` is set). A read comes short only at the end of the file, so the one after a
// short read is not made.
bool fill_text(TextReader& reader, Status& status) {
  if (reader.position < reader.filled) return true;
  reader.position = 0;
  reader.filled = 0;
  if (reader.drained) {
    reader.at_end = true;
    return false;
  }
  if (!reader.block) reader.block = std::make_unique_for_overwrite<char[]>(text_block_size);
  status = read_bytes(reader.file, reader.block.get(), text_block_size, reader.filled);
  if (status != status_ok) reader.filled = 0;
  reader.drained = status == status_ok && reader.filled < text_block_size;
  if (status == status_ok && reader.filled == 0) reader.at_end = true;
  return status == status_ok && reader.filled > 0;
}

}  // namespace

Status read_bytes(DosFile& file, void* buffer, size_t count, size_t& got) {
  got = 0;
  return file.backend->read(file, buffer, count, got);
}

Status write_bytes(DosFile& file, const void* data, size_t count) {
  return file.backend->write(file, data, count);
}

Status seek_file(DosFile& file, uint64_t offset) {
  return file.backend->seek(file, offset);
}

Status file_size(DosFile& file, uint64_t& size) {
  return file.backend->size(file, size);
}

Status close_file(DosFile& file) {
  if (!file.is_open()) return status_ok;
  const Status status = file.backend->close(file);
  file.backend = &no_drive_backend;
  file.handle = -1;
  return status;
}

Status file_fault(const DosFile& file, const std::string& reason, int status) {
  return file.backend->fault(file, reason, status);
}

bool same_file(const std::string& first, const std::string& second) {
  DosFile a, b;
  const bool same = open_file(first, a) == status_ok && open_file(second, b) == status_ok &&
                    a.backend == b.backend && a.backend->same_file(a, b);
  (void)close_file(a);
  (void)close_file(b);
  return same;
}

Status open_text(const std::string& path, TextReader& reader) {
  std::unique_ptr<char[]> block = std::move(reader.block);
  reader = TextReader{};
  reader.block = std::move(block);
  return open_file(path, reader.file);
}

Status read_line(TextReader& reader, std::string& line) {
  line.clear();
  Status status = status_ok;
  if (reader.at_end || !fill_text(reader, status))
    return status == status_ok ? status_no_more_entries : status;
  for (;;) {
    if (!fill_text(reader, status)) return status;  // the last line, without a CR
    // The bytes up to the next line end or Ctrl-Z go at once, as many as the line keeps.
    const char* const begin = reader.block.get() + reader.position;
    const char* const end = reader.block.get() + reader.filled;
    const char* stop = begin;
    while (stop < end && *stop != '\r' && *stop != '\n' && *stop != ctrl_z) ++stop;
    const size_t length = static_cast<size_t>(stop - begin);
    if (line.size() < max_line) line.append(begin, std::min(length, max_line - line.size()));
    reader.position += length;
    if (stop == end) continue;
    const char c = *stop;
    if (c == ctrl_z) {
      reader.at_end = true;
      return line.empty() ? status_no_more_entries : status_ok;
    }
    ++reader.position;
    if (c == '\n') return status_ok;
    break;  // a CR, which a LF may follow
  }
  if (fill_text(reader, status) && reader.block[reader.position] == '\n') ++reader.position;
  return status;
}

Status close_text(TextReader& reader) {
  return close_file(reader.file);
}

// --- Buffered access ----------------------------------------------------------------------------

Status read_buffered(DosFile& file, void* buffer, size_t count, size_t& got) {
  got = 0;
  char* out = static_cast<char*>(buffer);
  while (got < count) {
    if (file.read_position >= file.read_ahead.size()) {
      // Right after a jump, the reading is likely to jump again: a small block then.
      const size_t size = file.jumped ? std::max(count - got, jump_block_size) : block_size;
      file.jumped = false;
      file.read_ahead.resize(size);
      file.read_ahead_at = file.file_position;
      size_t filled = 0;
      const Status status = read_bytes(file, file.read_ahead.data(), size, filled);
      file.read_ahead.resize(status == status_ok ? filled : 0);
      file.read_position = 0;
      if (status != status_ok) return status;
      file.file_position += filled;
      if (filled == 0) break;
    }
    const size_t take = std::min(count - got, file.read_ahead.size() - file.read_position);
    std::memcpy(out + got, file.read_ahead.data() + file.read_position, take);
    file.read_position += take;
    got += take;
  }
  return status_ok;
}

Status seek_buffered(DosFile& file, uint64_t offset) {
  if (offset >= file.read_ahead_at && offset < file.read_ahead_at + file.read_ahead.size()) {
    file.read_position = static_cast<size_t>(offset - file.read_ahead_at);
    return status_ok;
  }
  if (offset == file.file_position) {  // just past the buffer: the reading goes straight on
    file.read_position = file.read_ahead.size();
    return status_ok;
  }
  file.jumped = true;
  file.read_ahead.clear();
  file.read_position = 0;
  file.file_position = offset;
  return seek_file(file, offset);
}

Status write_buffered(DosFile& file, const void* data, size_t count) {
  file.pending.append(static_cast<const char*>(data), count);
  return file.pending.size() >= block_size ? flush_buffer(file) : status_ok;
}

Status flush_buffer(DosFile& file) {
  if (file.pending.empty()) return status_ok;
  // Writing moves the file's offset: what was read ahead no longer tells where reading is.
  file.read_ahead.clear();
  file.read_position = 0;
  file.file_position = unknown_position;
  const Status status = write_bytes(file, file.pending.data(), file.pending.size());
  file.pending.clear();
  return status;
}

Status flush_file(DosFile& file) {
  if (Status status = flush_buffer(file)) return status;
  return file.backend->sync(file);
}

std::string environment_value(const std::string& name) {
  // The name is put in capitals first, so a variable whose own name has lower-case letters is not
  // found.
  const char* value = std::getenv(dos_upper(name).c_str());
  return value ? value : "";
}
