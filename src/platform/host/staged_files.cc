// Buffered file access, staged files put in place whole, the directory lock, and the signals
// that must not leave a staged file behind.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/console.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/drives.h"
#include "platform/drive/dry_run.h"
#include "platform/drive/file_system.h"
#include "platform/drive/folder_drive.h"
#include "platform/drive/host_paths.h"
#include "platform/host/process.h"

namespace {

constexpr size_t block_size = 65536;
constexpr size_t jump_block_size = 4096;
constexpr uint64_t unknown_position = ~uint64_t{0};

// Host names of staged files and of the lock start with a dot, so they have no DOS form and the
// DOS view never shows them; the prefix tells the next run which leftovers are its own to erase.
const char* const staged_prefix = ".veskado-";
const char* const lock_name = ".veskado.lock";

// The staged files not yet put in place, in storage that a signal handler may read: the handler
// erases them before the process ends.
constexpr int slot_count = 16;
struct StagedSlot {
  char host_path[PATH_MAX];
  volatile sig_atomic_t used;
};
StagedSlot slots[slot_count];
unsigned staged_serial = 0;

int take_slot(const std::string& host_path) {
  if (host_path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < slot_count; ++i) {
    if (slots[i].used) continue;
    std::memcpy(slots[i].host_path, host_path.c_str(), host_path.size() + 1);
    slots[i].used = 1;
    return i;
  }
  return -1;
}

void free_slot(int slot) {
  if (slot >= 0) slots[slot].used = 0;
}

extern "C" void on_ending_signal(int signal_number) {
  end_staged_files();
  _exit(128 + signal_number);
}

// A host name beside the file that no other run and no other staged file of this run uses.
std::string staged_name(const std::string& final_name) {
  return std::string(staged_prefix) + dos_upper(final_name) + "." + std::to_string(getpid()) + "." +
         std::to_string(++staged_serial);
}

int open_staged(const std::string& host_path, const std::string& dos_path, DosFile& file) {
  file = DosFile{};
  if (dry_run()) {
    file.dos_path = dos_path;
    return open_memory_file(file);
  }
  int fd;
  do fd = open(host_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return status_from_errno(errno, IoDirection::writing);
  file.kind = DriveKind::folder;
  file.fd = fd;
  file.dos_path = dos_path;
  file.host_path = host_path;
  file.staged_slot = take_slot(host_path);
  if (file.staged_slot < 0) {
    discard_staged(file);
    return status_too_many_files;
  }
  return status_ok;
}

// Copies the host file `from` into the open staged file, for file systems without hard links.
int copy_into(const std::string& from, DosFile& file) {
  const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return status_from_errno(errno, IoDirection::reading);
  std::string block(block_size, '\0');
  int status = status_ok;
  for (;;) {
    const ssize_t n = read(source, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) status = status_from_errno(errno, IoDirection::reading);
    if (n <= 0) break;
    if ((status = write_bytes(file, block.data(), static_cast<size_t>(n)))) break;
  }
  close(source);
  return status;
}

// Whether a hard link failed only because the file system has none, so a copy will do.
bool links_unsupported(int err) {
  return err == EPERM || err == EXDEV || err == ENOTSUP || err == EMLINK || err == ENOSYS;
}

void erase_leftovers(const std::string& host_folder) {
  DIR* dir = opendir(host_folder.c_str());
  if (!dir) return;
  const size_t prefix = std::strlen(staged_prefix);
  while (const dirent* e = readdir(dir))
    if (std::strncmp(e->d_name, staged_prefix, prefix) == 0) unlinkat(dirfd(dir), e->d_name, 0);
  closedir(dir);
}

void set_signal_mask(int how) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  sigprocmask(how, &set, nullptr);
}

// A dry run creates no lock file, but where one exists it waits for a run that holds it, so it
// previews the area files as that run leaves them. Its shared lock keeps a new run waiting
// until the preview ends.
int share_lock(const std::string& dir, const std::string& lock_path) {
  const int fd = open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return status_ok;  // no run has used the folder
  if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    console_note("waiting for another run on " + dir + " to finish");
    while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
  }
  return status_ok;  // the descriptor stays open, and the lock held, until the process ends
}

}  // namespace

// --- Buffered access ----------------------------------------------------------------------------

int read_buffered(DosFile& file, void* buffer, size_t count, size_t& got) {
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
      const int status = read_bytes(file, file.read_ahead.data(), size, filled);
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

int seek_buffered(DosFile& file, uint64_t offset) {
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

int write_buffered(DosFile& file, const void* data, size_t count) {
  file.pending.append(static_cast<const char*>(data), count);
  return file.pending.size() >= block_size ? flush_buffer(file) : status_ok;
}

int flush_buffer(DosFile& file) {
  if (file.pending.empty()) return status_ok;
  // Writing moves the file's offset: what was read ahead no longer tells where reading is.
  file.read_ahead.clear();
  file.read_position = 0;
  file.file_position = unknown_position;
  const int status = write_bytes(file, file.pending.data(), file.pending.size());
  file.pending.clear();
  return status;
}

int flush_file(DosFile& file) {
  if (int status = flush_buffer(file)) return status;
  int result;
  do result = fsync(file.fd);
  while (result != 0 && errno == EINTR);
  return result == 0 ? status_ok : status_from_errno(errno, IoDirection::writing);
}

// --- Staged files -------------------------------------------------------------------------------

int create_staged(const std::string& path, DosFile& file) {
  file = DosFile{};
  std::string folder, name, dos_path;
  bool exists = false;
  if (int status = host_place_of(path, folder, name, exists, dos_path)) return status;
  return open_staged(host_join(folder, staged_name(name)), dos_path, file);
}

int stage_copy(const std::string& path, const std::string& backup, DosFile& file) {
  file = DosFile{};
  std::string folder, name, dos_path, backup_folder, backup_name, backup_dos;
  bool exists = false, backup_exists = false;
  if (int status = host_place_of(path, folder, name, exists, dos_path)) return status;
  if (!exists) return status_file_not_found;
  if (int status = host_place_of(backup, backup_folder, backup_name, backup_exists, backup_dos))
    return status;
  if (dry_run()) {  // nothing reads a back-up before it is put in place
    file.dos_path = backup_dos;
    return status_ok;
  }
  const std::string live = host_join(folder, name);
  const std::string staged = host_join(backup_folder, staged_name(backup_name));
  if (link(live.c_str(), staged.c_str()) == 0) {
    file.dos_path = backup_dos;
    file.host_path = staged;
    file.staged_slot = take_slot(staged);
    if (file.staged_slot >= 0) return status_ok;
    unlink(staged.c_str());
    return status_too_many_files;
  }
  if (!links_unsupported(errno)) return status_from_errno(errno, IoDirection::writing);
  if (int status = open_staged(staged, backup_dos, file)) return status;
  int status = copy_into(live, file);
  if (status == status_ok) status = flush_file(file);
  if (status != status_ok) discard_staged(file);
  return status;
}

namespace {

// One name replaced by put_in_place, and how to give it back its file.
struct Replaced {
  std::string folder;
  std::string target;  // host path of the name; empty when nothing changed there
  std::string kept;    // a second link to the file the name held; empty when it held none
};

// A second name for the file at `target`, so that it can be given back: a link, or a copy where
// the file system has no links.
int keep_old_file(const std::string& target, const std::string& kept) {
  if (link(target.c_str(), kept.c_str()) == 0) return status_ok;
  if (!links_unsupported(errno)) return host_errno_failure(target, errno, IoDirection::writing);
  DosFile copy;
  int status = open_staged(kept, "", copy);
  if (status == status_ok) status = copy_into(target, copy);
  if (status == status_ok) status = flush_file(copy);
  if (copy.is_open()) close(copy.fd);
  free_slot(copy.staged_slot);  // the copy is the old file's, never erased at the end
  if (status != status_ok) unlink(kept.c_str());
  return status;
}

int replace_one(DosFile& file, Replaced& done) {
  done = Replaced{};
  if (file.is_open()) {
    close(file.fd);
    file.fd = -1;
  }
  std::string folder, name, dos_path;
  bool exists = false;
  if (int status = host_place_of(file.dos_path, folder, name, exists, dos_path)) return status;
  if (dry_run()) return status_ok;
  const std::string target = host_join(folder, name);
  struct stat staged_st, target_st;
  // Two links of one file: rename would leave both names, so the staged one is simply dropped.
  if (exists && stat(file.host_path.c_str(), &staged_st) == 0 &&
      stat(target.c_str(), &target_st) == 0 && staged_st.st_ino == target_st.st_ino &&
      staged_st.st_dev == target_st.st_dev) {
    unlink(file.host_path.c_str());
  } else {
    const std::string kept = exists ? host_join(folder, staged_name(name)) : "";
    if (exists)
      if (int status = keep_old_file(target, kept)) return status;
    if (rename(file.host_path.c_str(), target.c_str()) != 0) {
      const int status = host_errno_failure(target, errno, IoDirection::writing);
      if (exists) unlink(kept.c_str());
      return status;
    }
    done = Replaced{folder, target, kept};
  }
  // The folder backend keeps the folder's listing: a file now stands under the DOS name.
  folder_host_changed(folder);
  free_slot(file.staged_slot);
  file.staged_slot = -1;
  return status_ok;
}

void roll_back(const std::vector<Replaced>& done) {
  for (auto it = done.rbegin(); it != done.rend(); ++it) {
    if (it->target.empty()) continue;
    if (it->kept.empty())
      unlink(it->target.c_str());
    else
      rename(it->kept.c_str(), it->target.c_str());
    folder_host_changed(it->folder);
  }
}

void drop_kept(const std::vector<Replaced>& done) {
  for (const Replaced& r : done)
    if (!r.kept.empty()) unlink(r.kept.c_str());
}

}  // namespace

int put_in_place(const std::vector<DosFile*>& files, const std::string& dir, size_t& failed) {
  std::vector<Replaced> done;
  int status = status_ok;
  for (failed = 0; failed < files.size(); ++failed) {
    DosFile& file = *files[failed];
    if (file.dos_path.empty() || (file.staged_slot < 0 && !dry_run())) continue;
    BusyRetry retry{file.dos_path};
    Replaced replaced;
    do status = replace_one(file, replaced);
    while (retry_when_busy(retry, status));
    if (status != status_ok) break;
    done.push_back(replaced);
  }
  if (status == status_ok) {
    BusyRetry retry{dir};
    do status = flush_directory(dir);
    while (retry_when_busy(retry, status));
  }
  if (status != status_ok) {
    roll_back(done);
    return status;
  }
  drop_kept(done);
  return status_ok;
}

void discard_staged(DosFile& file) {
  if (file.is_open()) close(file.fd);
  file.fd = -1;
  if (file.staged_slot >= 0) unlink(file.host_path.c_str());
  free_slot(file.staged_slot);
  file.staged_slot = -1;
  file.pending.clear();
}

int flush_directory(const std::string& dir) {
  std::string folder;
  if (int status = host_folder_of(dir, folder)) return status;
  if (dry_run()) return status_ok;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return status_from_errno(errno, IoDirection::writing);
  int result;
  do result = fsync(fd);
  while (result != 0 && errno == EINTR);
  const int err = errno;
  close(fd);
  // Some file systems cannot flush a directory at all; the renames are then as durable as the
  // file system makes them.
  if (result != 0 && err != EINVAL && err != ENOTSUP)
    return status_from_errno(err, IoDirection::writing);
  return status_ok;
}

// --- The directory lock and the signals -------------------------------------------------------

int lock_directory(const std::string& dir) {
  std::string folder;
  if (int status = host_folder_of(dir, folder)) return status;
  if (dry_run()) return share_lock(dir, host_join(folder, lock_name));
  int fd;
  do fd = open(host_join(folder, lock_name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return status_from_errno(errno, IoDirection::writing);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      const int err = errno;
      close(fd);
      return status_from_errno(err, IoDirection::writing);
    }
    console_note("waiting for another run on " + dir + " to finish");
    int result;
    do result = flock(fd, LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
      const int err = errno;
      close(fd);
      return status_from_errno(err, IoDirection::writing);
    }
  }
  // The descriptor stays open, and the lock held, until the process ends.
  erase_leftovers(folder);
  return status_ok;
}

void hold_signals() {
  set_signal_mask(SIG_BLOCK);
}

void release_signals() {
  set_signal_mask(SIG_UNBLOCK);
}

void guard_signals() {
  // A closed standard output (a pipe into head) ends the printing, not the job.
  signal(SIGPIPE, SIG_IGN);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

// Only async-signal-safe calls: the signal handler calls this too, and may interrupt anything.
void end_staged_files() {
  for (StagedSlot& slot : slots)
    if (slot.used) {
      unlink(slot.host_path);
      slot.used = 0;
    }
}
