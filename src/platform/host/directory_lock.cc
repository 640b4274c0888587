#include "platform/host/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/base/console.h"
#include "platform/drive/dry_run.h"
#include "platform/drive/file_system.h"
#include "platform/drive/host_changes.h"
#include "platform/drive/host_paths.h"
#include "platform/drive/text_fields.h"
#include "platform/host/staged_files.h"

namespace {

const char* const lock_file_name = ".veskado.lock";

// A lock file that another program replaces between the open and the lock is opened again, a
// few times: the lock counts only on the file the name holds.
constexpr int lock_attempts = 8;

int openat_retrying(int dir_fd, int flags, mode_t mode = 0) {
  int fd;
  do fd = openat(dir_fd, lock_file_name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

Status refusal(const std::string& path, const std::string& why) {
  return host_reason_failure(path, why, status_access_denied);
}

// Opens the lock file that the name holds, never through a link and without waiting on a fifo:
// read and write, or read only on a file system that takes no writes. 2 when nothing holds the
// name.
Status open_existing(int dir_fd, const std::string& path, int& fd) {
  fd = openat_retrying(dir_fd, O_RDWR);
  if (fd < 0 && errno == EROFS) fd = openat_retrying(dir_fd, O_RDONLY);
  if (fd >= 0) return status_ok;
  if (errno == ELOOP) return refusal(path, "a symbolic link; the lock is never taken through one");
  if (errno == ENXIO) return refusal(path, "not a regular file");
  return host_errno_failure(path, errno, IoDirection::writing);
}

// Opens the lock file, making it when nothing holds the name (its owner and mode are then
// set as those of any lock file found are mended); a dry run makes none and answers 2 then.
Status open_lock_file(int dir_fd, const std::string& path, int& fd) {
  for (int attempt = 0; attempt < lock_attempts; ++attempt) {
    if (!dry_run()) {
      fd = openat_retrying(dir_fd, O_RDWR | O_CREAT | O_EXCL, 0600);
      if (fd >= 0) return status_ok;
      if (errno != EEXIST) return host_errno_failure(path, errno, IoDirection::writing);
    }
    const Status status = open_existing(dir_fd, path, fd);
    if (status != status_file_not_found || dry_run()) return status;
  }
  return refusal(path, "made and erased again while this run opened it");
}

LockFileFacts facts_of(const struct stat& file, const struct stat& folder) {
  LockFileFacts facts;
  facts.regular = S_ISREG(file.st_mode);
  facts.links = static_cast<unsigned long>(file.st_nlink);
  facts.owner = file.st_uid;
  facts.mode = file.st_mode & 07777;
  facts.folder_owner = folder.st_uid;
  facts.run_user = geteuid();
  return facts;
}

Status mend(int fd, const std::string& path, const LockFileFacts& facts,
            const struct stat& folder) {
  if (facts.run_user == 0 && facts.owner != facts.folder_owner &&
      fchown(fd, folder.st_uid, folder.st_gid) != 0)
    return host_errno_failure(path, errno, IoDirection::writing);
  if (facts.mode != 0600 && fchmod(fd, 0600) != 0)
    return host_errno_failure(path, errno, IoDirection::writing);
  return status_ok;
}

// Checks the open lock file and mends it where it may; a dry run mends nothing.
Status check_lock_file(int fd, int dir_fd, const std::string& path) {
  struct stat file, folder;
  if (fstat(fd, &file) != 0 || fstat(dir_fd, &folder) != 0)
    return host_errno_failure(path, errno, IoDirection::reading);
  const LockFileFacts facts = facts_of(file, folder);
  std::string why;
  switch (judge_lock_file(facts, why)) {
    case LockFileVerdict::take:
      return status_ok;
    case LockFileVerdict::mend:
      return dry_run() ? status_ok : mend(fd, path, facts, folder);
    case LockFileVerdict::refuse:
      break;
  }
  return refusal(path, why);
}

// Whether the lock file's name still holds the open file `fd`.
bool name_holds(int dir_fd, int fd) {
  struct stat named, held;
  return fstatat(dir_fd, lock_file_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(fd, &held) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

Status flock_failure(const std::string& path, int fd) {
  const int err = errno;
  close(fd);
  return host_errno_failure(path, err, IoDirection::writing);
}

// Takes the lock on `fd`, waiting (and saying so once) while another run holds it.
Status wait_for_lock(int fd, const std::string& path, const std::string& dir, bool& noted) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return status_ok;
  if (errno != EWOULDBLOCK) return flock_failure(path, fd);
  if (!noted) console_note("waiting for another run on " + dir + " to finish");
  noted = true;
  int result;
  do result = flock(fd, LOCK_EX);
  while (result != 0 && errno == EINTR);
  return result != 0 ? flock_failure(path, fd) : status_ok;
}

// The lock of the folder `dir_fd`, held on `fd` until the process ends; -1 in `fd` when a dry
// run finds no lock file to take.
Status take_lock(int dir_fd, const std::string& path, const std::string& dir, int& fd) {
  bool noted = false;
  for (int attempt = 0; attempt < lock_attempts; ++attempt) {
    Status status = open_lock_file(dir_fd, path, fd);
    if (status == status_file_not_found) {
      fd = -1;
      return folder_check_create(path);
    }
    if (status == status_ok && (status = check_lock_file(fd, dir_fd, path)) != status_ok) close(fd);
    if (status == status_ok) status = wait_for_lock(fd, path, dir, noted);
    if (status != status_ok) return status;
    if (name_holds(dir_fd, fd)) return status_ok;
    close(fd);  // replaced or erased while this run waited: the lock is on the name's file
  }
  return refusal(path, "replaced again and again while this run waited for it");
}

// The board id the lock file names for itself; empty when it holds none, or one made in
// another lock file.
std::string board_id_in(int fd, ino_t inode) {
  char text[64];
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return "";
  std::istringstream line(std::string(text, static_cast<size_t>(got)));
  std::string id;
  unsigned long long made_in = 0;
  if (!(line >> id >> made_in) || !folder_is_id(id) ||
      made_in != static_cast<unsigned long long>(inode))
    return "";
  return id;
}

// The id of the board whose lock `fd` holds: the one its lock file keeps, or a new one that is
// written there (a dry run, and a lock file on a file system that takes no writes, keep it in
// memory alone).
Status board_id_of(int fd, const std::string& path, std::string& id) {
  struct stat st;
  if (fstat(fd, &st) != 0) return host_errno_failure(path, errno, IoDirection::reading);
  id = board_id_in(fd, st.st_ino);
  if (!id.empty()) return status_ok;
  id = folder_new_id();
  if (dry_run() || (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) return status_ok;
  const std::string text = id + " " + std::to_string(st.st_ino) + "\n";
  ssize_t written;
  do written = pwrite(fd, text.data(), text.size(), 0);
  while (written < 0 && errno == EINTR);
  if (written >= 0 && written < static_cast<ssize_t>(text.size())) errno = ENOSPC;
  if (written != static_cast<ssize_t>(text.size()) ||
      ftruncate(fd, static_cast<off_t>(text.size())) != 0)
    return host_errno_failure(path, errno, IoDirection::writing);
  return status_ok;
}

// "process 4242 (veskado)" for the process that holds an flock on the file `st` names, by
// /proc/locks; empty where the system does not tell.
std::string lock_holder(const struct stat& st) {
  char device[48];
  std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, pid, file;
    if (!(fields >> number >> kind >> advisory >> access >> pid >> file)) continue;
    // A line of a process that waits for the lock reads "->" where the kind stands.
    if (kind != "FLOCK" || file != device || pid == "0" || !all_digits(pid)) continue;
    std::string name;
    std::getline(std::ifstream("/proc/" + pid + "/comm"), name);
    return "process " + pid + (name.empty() ? "" : " (" + name + ")");
  }
  return "";
}

// The look of probe_directory_lock at an open lock file.
LockProbe probe_open_lock(int fd, int dir_fd, const std::string& path, std::string& about) {
  struct stat file, folder;
  if (fstat(fd, &file) != 0 || fstat(dir_fd, &folder) != 0) {
    about = path + ": " + std::strerror(errno);
    return LockProbe::refused;
  }
  std::string why;
  if (judge_lock_file(facts_of(file, folder), why) == LockFileVerdict::refuse) {
    about = path + ": " + why;
    return LockProbe::refused;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return LockProbe::free;  // let go with the close
  if (errno != EWOULDBLOCK) {
    about = path + ": " + std::strerror(errno);
    return LockProbe::refused;
  }
  about = lock_holder(file);
  return LockProbe::held;
}

}  // namespace

LockFileVerdict judge_lock_file(const LockFileFacts& facts, std::string& why) {
  if (!facts.regular) {
    why = "not a regular file";
    return LockFileVerdict::refuse;
  }
  if (facts.links != 1) {
    why = "a file of " + std::to_string(facts.links) + " names; a lock file has one";
    return LockFileVerdict::refuse;
  }
  if (facts.owner != facts.folder_owner && facts.owner != facts.run_user) {
    why = "belongs to user " + std::to_string(facts.owner) +
          ", neither the owner of its folder nor the user of this run";
    return LockFileVerdict::refuse;
  }
  const bool owner_wrong = facts.run_user == 0 && facts.owner != facts.folder_owner;
  if (facts.mode == 0600 && !owner_wrong) return LockFileVerdict::take;
  if (facts.run_user == 0 || facts.owner == facts.run_user) return LockFileVerdict::mend;
  if ((facts.mode & 077) == 0) return LockFileVerdict::take;
  why = "open to other users than its owner, who alone (or root) may close it";
  return LockFileVerdict::refuse;
}

Status lock_directory(const std::string& dir) {
  const std::string where = "lock " + dir;
  std::string folder;
  if (Status status = host_folder_of(dir, folder)) return at(status, where);
  // The folder's handle is the backend's, as the changes there use it: a link in the place of
  // the system folder is refused, never followed to make the lock file elsewhere.
  int dir_fd;
  if (Status status = folder_hold(folder, dir_fd)) return at(status, where);
  const std::string path = host_join(folder, lock_file_name);
  int fd = -1;
  std::string id;
  Status status = take_lock(dir_fd, path, dir, fd);
  if (status == status_ok && fd >= 0) status = board_id_of(fd, path, id);
  if (status != status_ok) return at(status, where);
  // The descriptor stays open, and the lock held, until the process ends. Nothing seen before
  // this point decides anything from here on.
  folder_set_board(id);
  forget_folder_listings();
  if (Status status = settle_unfinished_commit(dir, folder)) return status;
  spare_catalogue_leftovers(folder);
  folder_sweep(folder, true);
  return status_ok;
}

LockProbe probe_directory_lock(const std::string& dir, std::string& about) {
  std::string folder;
  if (host_folder_of(dir, folder) != status_ok) {
    about = dir + " has no host folder";
    return LockProbe::refused;
  }
  int dir_fd;
  if (const Status held = folder_hold(folder, dir_fd)) {
    about = folder + ": " + host_failure_text(held);
    return LockProbe::refused;
  }
  const std::string path = host_join(folder, lock_file_name);
  int fd = -1;
  const Status status = open_existing(dir_fd, path, fd);
  LockProbe answer = LockProbe::free;
  if (status == status_ok) {
    answer = probe_open_lock(fd, dir_fd, path, about);
    close(fd);  // lets the lock go
  } else if (status != status_file_not_found) {
    about = path + ": " + host_failure_text(status);
    answer = LockProbe::refused;
  }
  return answer;
}
