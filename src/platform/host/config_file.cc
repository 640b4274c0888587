#include "platform/host/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

namespace {

// Links followed from the named file to the one read; more than this is a loop or a maze.
constexpr int links_most = 8;

// The file a fault names: the file as named, and the file its links reached when they differ.
std::string named(const std::string& what, const std::string& file, const std::string& reached) {
  return what + " " + file + (reached == file ? "" : ", a link to " + reached);
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Takes `path`, a link, to where it points: a relative target from the link's own folder. The
// link is looked at through a handle of its own, so that the owner judged is the owner of the
// link read. False, with `why`, when root's run may not follow it. A link that is gone by now
// leaves `path` as it was, for the caller to open again.
bool follow_link(std::string& path, std::string& why) {
  const int fd = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat link;
  char target[4096];
  ssize_t length = 0;
  if (fstat(fd, &link) == 0 && S_ISLNK(link.st_mode)) {
    if (geteuid() == 0 && link.st_uid != 0) {
      close(fd);
      why = "a link owned by user " + std::to_string(link.st_uid) +
            ", which a run as root does not follow; chown -h root " + path;
      return false;
    }
    length = readlinkat(fd, "", target, sizeof target);
  }
  const int err = errno;
  close(fd);
  if (length < 0 || length == static_cast<ssize_t>(sizeof target)) {
    why = std::strerror(length < 0 ? err : ENAMETOOLONG);
    return false;
  }
  if (length == 0) return true;
  const std::string to(target, static_cast<size_t>(length));
  path = to[0] == '/' ? to : folder_of(path) + to;
  return true;
}

// Opens the file `file` names, through the links allowed, without blocking on a FIFO or a
// device. `reached` is the file opened.
int open_config(const std::string& file, const std::string& what, std::string& reached,
                std::string& fault) {
  reached = file;
  for (int links = 0; links <= links_most; ++links) {
    const int fd = open(reached.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != ELOOP) {
      if (fd < 0) fault = named(what, file, reached) + ": " + std::strerror(errno);
      return fd;
    }
    std::string why;
    if (!follow_link(reached, why)) {
      fault = named(what, file, reached) + ": " + why;
      return -1;
    }
  }
  fault = named(what, file, reached) + ": " + std::strerror(ELOOP);
  return -1;
}

// Reads `fd` to its end into `text`: 0, or the errno of the failure; EFBIG once it passes the
// bound, which the fstat before it does not settle for a file that grows meanwhile.
int read_bounded(int fd, size_t size, std::string& text) {
  try {
    text.reserve(std::min(size, config_file_bytes_most) + 1);
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;
      if (text.size() + static_cast<size_t>(n) > config_file_bytes_most) return EFBIG;
      text.append(buffer, static_cast<size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}

const std::string too_large = "larger than " + std::to_string(config_file_bytes_most) + " bytes";

// What keeps the open file from being read, "" when nothing does; `size` is its size then.
std::string file_fault(int fd, const std::string& reached, size_t& size) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (static_cast<unsigned long long>(st.st_size) > config_file_bytes_most) return too_large;
  size = static_cast<size_t>(st.st_size);
  return config_trust_fault(geteuid(), st.st_uid, st.st_mode, reached);
}

}  // namespace

std::string config_trust_fault(uid_t euid, uid_t owner, mode_t mode, const std::string& shown) {
  if (euid != 0) return "";
  if (owner != 0)
    return "owned by user " + std::to_string(owner) +
           ", and a run as root reads only root's own files; chown root " + shown;
  if (mode & (S_IWGRP | S_IWOTH))
    return "writable by others than root, so a run as root does not read it; chmod go-w " + shown;
  return "";
}

bool check_config_lines(const std::string& text, const std::string& file, std::string& fault) {
  size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line(text.data() + start, end - start);
    const std::string why = line.find('\0') != std::string_view::npos ? "holds a NUL byte"
                            : line.size() > config_line_bytes_most
                                ? "longer than " + std::to_string(config_line_bytes_most) + " bytes"
                                : "";
    if (!why.empty()) {
      fault = file + " line " + std::to_string(number) + ": " + why;
      return false;
    }
    start = end + 1;
  }
  return true;
}

bool read_config_file(const std::string& file, const std::string& what, std::string& text,
                      std::string& fault) {
  text.clear();
  std::string reached;
  const int fd = open_config(file, what, reached, fault);
  if (fd < 0) return false;
  size_t size = 0;
  std::string why = file_fault(fd, reached, size);
  if (why.empty()) {
    const int err = read_bounded(fd, size, text);
    why = err == EFBIG ? too_large : err ? std::strerror(err) : "";
  }
  close(fd);
  if (!why.empty()) {
    text.clear();
    fault = named(what, file, reached) + ": " + why;
    return false;
  }
  if (check_config_lines(text, file, fault)) return true;
  text.clear();
  return false;
}
