// One change to a host folder, and the held folders every change is made in. Only the files of
// the folder backend include this: host_changes.cc, which owns them, and folder_drive.cc, whose
// rows make their creates, erases and renames through change_host. The held folder handles are
// the state the two share, kept in host_changes.cc.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/drive/dos_status.h"
#include "platform/drive/drive_types.h"

// A host path taken apart into its folder and its single last name.
struct HostName {
  std::string folder;
  std::string name;
};
HostName split_host(const std::string& path);

// The held folder of a host path and the path's last name there.
struct InFolder {
  std::string folder;
  std::string name;
  int fd = -1;
};
// The held folder of `path` and the path's last name there.
Status in_folder(const std::string& path, InFolder& at);
// The handle of the host folder `folder`, opened on first use: from the handle of the folder
// above it when the run has opened one of the folders above, else by its path.
Status hold_folder(const std::string& folder, int& fd);
// The status of what `path` names itself, a link being its own entry; false when nothing is
// there or its folder cannot be held.
bool look_at(const std::string& path, struct stat& st);
// Opens a file of a held folder without following a link and without blocking, and only when it
// is a regular file: a fifo, a device or a link planted there is named and never read.
Status open_in_folder(const std::string& path, int flags, IoDirection direction, DosFile& file);
// Takes the descriptor `fd` that opening `path` gave into `file` when it is a regular file;
// otherwise closes it and answers 5 with the reason.
Status take_regular_file(int fd, const std::string& path, DosFile& file);
// Lets go of every held folder.
void let_go_all();
// Forgets what the owner of host changes kept for the run, the held folders with it.
void start_host_changes();

// Why a board's own file is refused.
extern const char* const not_regular_reason;
extern const char* const link_reason;

enum class ChangeKind {
  create_new,
  create_over,
  link,
  rename_over,
  rename_new,
  erase,
  flush,
  make_folder,
  erase_folder,
  exchange,    // two names trade what they hold (RENAME_EXCHANGE)
  erase_tree,  // a folder and everything below it, never through a link
  flush_all    // the file system of a folder, then the folder (syncfs, fsync)
};

struct HostChange {
  ChangeKind kind;
  std::string path;  // the file made, erased or flushed; the source of a link or a rename
  std::string to;    // the new name of a link or a rename
  int fd = -1;       // a created file, open for reading and writing
  // A file the change makes takes the owner and mode of this one, the file it replaces; when
  // empty, the owner of its folder.
  std::string like = "";
};
// Makes `change`, or in a dry run makes its checks and stops (see host_changes.cc).
Status change_host(HostChange& change);
// A second name `to` for the file at `from`, made without a moment in which `from` is missing:
// a hard link, or, where the file system has none, a flushed copy with its mode and owner.
Status link_or_copy(const std::string& from, const std::string& to);
// The hidden host name of a staged file that is to take the name `final_name`.
std::string staged_host_name(const std::string& final_name);
// Erases the staged leftovers of ended runs of this board in `folder` (see folder_sweep).
void sweep_leftovers(const std::string& folder, bool pid_names);
