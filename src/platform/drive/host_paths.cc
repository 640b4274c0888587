/*
 * Resolves, joins and compares host paths, and packs failed host calls into a Status. The failure
 * builders fill either `error` or `reason`; host_failure_text looks at `reason` first, so an errno
 * is put into words only when no reason was given.
 */
#include "platform/drive/host_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

std::string host_real_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result, which is freed once copied.
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return "";
  std::string result(real);
  std::free(real);
  return result;
}

std::string host_join(const std::string& folder, const std::string& name) {
  // `folder` must not be empty: back() of an empty string is undefined.
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool host_is_within(const std::string& path, const std::string& folder) {
  // The root needs its own case: for "/srv" the test below would want a slash at index 1 and find
  // 's'.
  if (folder == "/" || path == folder) return true;
  // The slash after the prefix keeps "/srv/cdrom" out of "/srv/cd": its first 7 characters match,
  // but index 7 holds 'r'.
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

bool host_is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Status host_failure(const std::string& host_path, int err, int status) {
  Status failure(status);
  failure.host_path = host_path;
  failure.error = err;
  return failure;
}

Status host_reason_failure(const std::string& host_path, const std::string& reason, int status) {
  Status failure(status);
  failure.host_path = host_path;
  failure.reason = reason;
  return failure;
}

Status host_named_failure(const std::string& host_path, const std::string& reason, int status) {
  Status failure = host_reason_failure(host_path, reason, status);
  failure.named = true;
  return failure;
}

Status host_errno_failure(const std::string& host_path, int err, IoDirection direction) {
  return host_failure(host_path, err, status_from_errno(err, direction));
}

std::string descriptor_path(int fd) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  // readlink writes no terminating zero, so `n` alone gives the length; a target over 4096 bytes
  // comes back cut short.
  const ssize_t n = readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

std::string host_failure_text(const Status& failure) {
  return failure.reason.empty() ? std::strerror(failure.error) : failure.reason;
}
