// Services on open files, the text reader and the environment.
#include "platform/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/drive_backend.h"

namespace {

constexpr size_t text_chunk = 16384;
constexpr size_t max_line = 255;
constexpr char ctrl_z = 26;

// Refills the reader's buffer when it is used up; false at the end of the file or on a failure
// (then `status` is set).
bool fill_text(TextReader& reader, int& status) {
  if (reader.position < reader.buffer.size()) return true;
  reader.buffer.resize(text_chunk);
  size_t got = 0;
  status = read_bytes(reader.file, reader.buffer.data(), reader.buffer.size(), got);
  // Keeps only the bytes that arrived, so the reader never takes the zeros added by the resize for
  // text.
  reader.buffer.resize(got);
  reader.position = 0;
  // Only a clean empty read marks the end; after a failure the next call tries the file again.
  if (status == status_ok && got == 0) reader.at_end = true;
  return status == status_ok && got > 0;
}

}  // namespace

// Repeats short reads until `count` is met, so a smaller `got` with status 0 means the end of the
// file. On a failure `got` still counts the bytes already stored.
int read_bytes(DosFile& file, void* buffer, size_t count, size_t& got) {
  got = 0;
  char* out = static_cast<char*>(buffer);
  while (got < count) {
    const ssize_t n = read(file.fd, out + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return status_from_errno(errno, IoDirection::reading);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return status_ok;
}

int write_bytes(DosFile& file, const void* data, size_t count) {
  const char* in = static_cast<const char*>(data);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = write(file.fd, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return status_from_errno(errno, IoDirection::writing);
    done += static_cast<size_t>(n);
  }
  return status_ok;
}

int seek_file(DosFile& file, uint64_t offset) {
  if (lseek(file.fd, static_cast<off_t>(offset), SEEK_SET) < 0)
    return status_from_errno(errno, IoDirection::reading);
  return status_ok;
}

int file_size(DosFile& file, uint64_t& size) {
  struct stat st;
  if (fstat(file.fd, &st) != 0) return status_from_errno(errno, IoDirection::reading);
  size = static_cast<uint64_t>(st.st_size);
  return status_ok;
}

int close_file(DosFile& file) {
  if (!file.is_open()) return status_ok;
  // Linux releases the descriptor even when close reports a failure, so it is never repeated.
  const int result = close(file.fd);
  file.fd = -1;
  // The descriptor is gone after EINTR too, so that counts as closed; other errors are reported as
  // write failures, since close can deliver a delayed one.
  if (result != 0 && errno != EINTR) return status_from_errno(errno, IoDirection::writing);
  return status_ok;
}

// Compares device and inode, so two spellings or hard links of one file match. Both files stay
// open until compared, which keeps an inode number from being reused in between; a file that
// cannot be opened matches nothing.
bool same_file(const std::string& first, const std::string& second) {
  DosFile a, b;
  struct stat sa, sb;
  const bool same = open_file(first, a) == status_ok && open_file(second, b) == status_ok &&
                    fstat(a.fd, &sa) == 0 && fstat(b.fd, &sb) == 0 && sa.st_dev == sb.st_dev &&
                    sa.st_ino == sb.st_ino;
  close_file(a);
  close_file(b);
  return same;
}

int open_text(const std::string& path, TextReader& reader) {
  reader = TextReader{};
  return open_file(path, reader.file);
}

int read_line(TextReader& reader, std::string& line) {
  line.clear();
  int status = status_ok;
  if (reader.at_end || !fill_text(reader, status))
    return status == status_ok ? status_no_more_entries : status;
  for (;;) {
    if (!fill_text(reader, status)) return status;  // the last line, without a CR
    const char c = reader.buffer[reader.position];
    // Ctrl-Z ends the text wherever it stands: "abc", Ctrl-Z gives "abc", then no more entries,
    // and what follows is never returned.
    if (c == ctrl_z) {
      reader.at_end = true;
      return line.empty() ? status_no_more_entries : status_ok;
    }
    ++reader.position;
    if (c == '\n') return status_ok;
    if (c == '\r') break;
    // Bytes past 255 are consumed but dropped: a line of 300 gives its first 255, and the next
    // call starts on the following line.
    if (line.size() < max_line) line += c;
  }
  // The LF of a CR LF pair may be the first byte of the next chunk, hence the refill; without this
  // step it would read as an extra empty line.
  if (fill_text(reader, status) && reader.buffer[reader.position] == '\n') ++reader.position;
  return status;
}

int close_text(TextReader& reader) {
  return close_file(reader.file);
}

// The name is put in capitals first, so "path" finds PATH; unset and empty variables both give "".
std::string environment_value(const std::string& name) {
  const char* value = std::getenv(dos_upper(name).c_str());
  return value ? value : "";
}
