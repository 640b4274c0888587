/*
 * Serializes runs on one folder through flock on a descriptor of the folder itself: one function
 * takes the lock and then cleans up, the other only asks. Because flock ties a lock to each
 * separate open, a second lock_directory call for the same folder within one process would wait on
 * the first forever.
 */
#include "platform/host/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/drive/drives.h"
#include "platform/drive/folder_drive.h"
#include "platform/drive/host_paths.h"
#include "platform/host/console.h"
#include "platform/host/staged_files.h"

namespace {

int lock_failure(const std::string& folder, int fd) {
  // Read before close, which may itself change errno.
  const int err = errno;
  close(fd);
  return host_errno_failure(folder, err, IoDirection::writing);
}

}  // namespace

int lock_directory(const std::string& dir) {
  std::string folder;
  if (int status = host_folder_of(dir, folder)) return status;
  int fd;
  do fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return host_errno_failure(folder, errno, IoDirection::writing);
  // Tried without waiting first, so that the note is printed only when the lock is found taken.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return lock_failure(folder, fd);
    console_note("waiting for another run on " + dir + " to finish");
    int result;
    do result = flock(fd, LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0) return lock_failure(folder, fd);
  }
  // The descriptor stays open, and the lock held, until the process ends.
  settle_unfinished_commit(dir, folder);
  folder_sweep(folder);
  return status_ok;
}

int probe_directory_lock(const std::string& dir, std::string& why) {
  std::string folder;
  if (host_folder_of(dir, folder) != status_ok) {
    why = dir + " has no host folder";
    return -1;
  }
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    why = folder + ": " + std::strerror(errno);
    return -1;
  }
  int answer = 0;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // This process counts as a holder too: after lock_directory the answer for that folder is 1.
    answer = errno == EWOULDBLOCK ? 1 : -1;
    if (answer < 0) why = folder + ": " + std::strerror(errno);
  }
  close(fd);  // lets the lock go
  return answer;
}
