// The owner of host changes: the one place that creates, links, renames, erases and flushes
// host files, gives new files their owner, sweeps the leftovers of ended runs and reads the
// run's own hidden files back. The host process (staging and the commit, the generations, the
// lock) makes every change through this header; the folder backend's rows (folder_drive.h) make
// theirs through the same owner. Every function that answers a Status answers the DOS status
// and, where a host call failed, the host file and the host's reason (host_paths.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/drive/dos_status.h"
#include "platform/drive/drive_types.h"

// --- Changes to host folders -----------------------------------------------------------------
// The backend is the one place that creates, links, renames, erases and flushes host files, and
// it keeps its listings right as it does; in a dry run each of these makes its checks and stops.
// Each folder these change, or read the run's own files from, is opened once per run without
// following a link at its last name, a folder below one already open from its parent's handle,
// and every change and look in it is made relative to that handle: a link or anything but a
// folder in the place of one is refused with 5, naming it. A file or folder the run makes new
// takes the owner (under root) and group of its folder, with read and write (and search) for
// that owner whatever the umask; one it makes in place of another takes that one's owner, group
// and mode.

// Host names of the run's own files, which the DOS view never shows: staged files are
// ".veskado-NAME.BOARD.RUN.N"; the record of a commit under way is ".veskado-undo.BOARD.RUN",
// which the sweep of leftovers leaves to the put-back of the next run (a record still being
// written is a staged file like the others). BOARD is the board's id, kept in its lock file
// (directory_lock.h), and RUN a random id of the run, each 16 lower-case hex digits, so that the
// names of two runs differ on any host and in any PID namespace, and a run tells its own
// board's leftovers from another board's that writes lists to one folder. Earlier versions
// named them ".veskado-NAME.PID.N" and ".veskado-undo.PID".
constexpr const char* staged_prefix = ".veskado-";
constexpr const char* undo_record_prefix = ".veskado-undo.";
// The record of the catalogue's commit under way, ".veskado-catalog.BOARD.RUN" in the system
// folder, which the sweep leaves to the next run that writes a catalogue.
constexpr const char* catalogue_record_prefix = ".veskado-catalog.";
// The board the run holds the lock of, from now on: its staged files carry `board_id`, and the
// sweep erases that board's leftovers of other runs. REQUIRES: the run holds the board's lock.
void folder_set_board(const std::string& board_id);
// A new random id of 16 lower-case hex digits, for a board or a run; whether `text` is one.
std::string folder_new_id();
bool folder_is_id(const std::string& text);
// "BOARD.RUN" of the names above; BOARD is sixteen zeros while the run holds no board's lock.
std::string folder_run_tag();

// The steps of a commit, by host path. folder_keep makes a hidden second name `kept` beside
// `target` for the file it holds now; folder_put renames a staged or kept file over `target`;
// folder_erase_host erases one; folder_flush flushes a host folder's entries to the disk;
// folder_write_record makes a new hidden file and writes it whole, leaving it open in `record`
// for the caller to flush and close (an erase is the caller's too); folder_stage_record does
// the same under a staged name beside `path` (`staged_path`), for the caller to flush, close and
// put over `path`, so that `path` only ever holds a whole record. Between two puts nothing else is
// done: the listings learn of them at their next use.
Status folder_keep(const std::string& target, std::string& kept);
Status folder_put(const std::string& from, const std::string& target);
Status folder_erase_host(const std::string& path);
Status folder_flush(const std::string& host_folder);
Status folder_write_record(const std::string& path, const std::string& bytes, DosFile& record);
Status folder_stage_record(const std::string& path, const std::string& bytes, DosFile& record,
                           std::string& staged_path);
// The host file a path names itself (a link is its own file); false when there is none.
bool folder_file_id(const std::string& path, FileId& id);
// Whether the commit may replace `target`: 0, with `exists` and the file it holds, or 5 for a
// directory or a read-only file there, which DOS would not let a file be made over.
Status folder_replaceable(const std::string& target, bool& exists, FileId& id);
// The host paths of the hidden files in a host folder whose names begin with `prefix`, sorted.
std::vector<std::string> folder_own_files(const std::string& host_folder, const char* prefix);
// Reads a hidden file the run wrote with folder_write_record, never through a link; 203 for
// one past 16 MiB, which no run writes.
Status folder_read_record(const std::string& path, std::string& bytes);

// A file an earlier run left for a later one (the record of a commit) as one descriptor shows
// it, opened without following a link and without blocking, so that neither a link nor a fifo
// planted under the name is read through or waited on.
enum class LeftKind : uint8_t { regular, link, folder, fifo, other };
struct LeftFile {
  LeftKind kind = LeftKind::other;
  uint32_t owner = 0;
  uint64_t size = 0;
  std::string bytes;  // the whole file, for a regular one of at most `most` bytes
};
// 0 with what `path` is, its bytes read only when it is a regular file of at most `most`
// (`size` then says when it grew past them); another status when it can be neither opened nor
// read.
Status folder_read_left(const std::string& path, size_t most, LeftFile& found);
// The owner of the folder or file `path` leads to; false when there is none.
bool folder_host_owner(const std::string& path, uint32_t& owner);
// Erases the staged files that ended runs of this board left in a host folder, once per run:
// those that carry the board's id and another run's (which ended, since this run holds the
// board's lock), and those of the earlier form whose process runs no more, a form that names
// no board and so is left alone in a folder that `pid_names` does not admit (a lists folder
// that an area names, where another board may write). Staged files of other boards, of a form
// the sweep cannot read, and commit records stay.
void folder_sweep(const std::string& host_folder, bool pid_names);
// The handle of the host folder `host_folder` as every change there uses it (see the held
// folders in host_changes.cc): 0 with `fd`, which stays the backend's to close, or 5 for a link
// or anything but a folder there, naming it.
Status folder_hold(const std::string& host_folder, int& fd);
// What a dry run knows of making the new file `path` by host path: the status the real create
// would meet first (see change_host).
Status folder_check_create(const std::string& path);

// The most a kept file holds: the SysFile.Dat of a full board (32,767 records, 20 MiB) and
// the Veskado.Imp a sysop may have written in its place, with room to spare.
constexpr size_t kept_file_most = size_t{64} << 20;

// The hidden folders that keep the generations of the area files (generations.h), by host
// path; the DOS view never shows them. folder_make_hidden makes a folder, folder_erase_hidden
// erases an empty one, folder_put_new renames a file or folder to a name nothing holds (5 when
// something does), folder_read_kept reads a kept file whole, never through a link, and refuses
// one longer than kept_file_most with 203 rather than read it cut short.
// folder_second_name gives the file at `from` the new name `to` beside the one it has (a link,
// or a flushed copy where the file system has none).
// folder_host_size and folder_is_hidden_folder only look: false when there is no such regular
// file, or folder (a link is neither).
// folder_check_hidden tells whether a hidden folder is there: 0 with `exists`, or 5 naming a link
// or anything but a folder in its place.
Status folder_make_hidden(const std::string& path);
Status folder_erase_hidden(const std::string& path);
Status folder_put_new(const std::string& from, const std::string& target);
Status folder_second_name(const std::string& from, const std::string& to);
Status folder_read_kept(const std::string& path, std::string& bytes);
bool folder_host_size(const std::string& path, uint64_t& size);
bool folder_is_hidden_folder(const std::string& path);
Status folder_check_hidden(const std::string& path, bool& exists);

// A staged folder, the catalogue's web pages built whole beside the folder they replace.
// folder_make_staged makes a hidden folder under a staged name beside `target` (`staged_path`),
// with the owner, group and mode of the folder at `target` when there is one, else those a new
// folder takes of its folder; folder_create_new makes a new file in a held folder, open for
// writing, with the owner and group of its folder; folder_flush_all flushes the file system of a
// folder (every file written there) and then the folder's entries; folder_exchange makes two
// names trade what they hold in one step (RENAME_EXCHANGE), the status then carrying the host's
// EINVAL or ENOSYS on a file system that cannot;
// folder_erase_tree erases a folder with everything below it, or a file, never following a link
// and never deeper than a few folders; folder_staged_name is a fresh staged name beside `target`.
Status folder_make_staged(const std::string& target, std::string& staged_path);
Status folder_create_new(const std::string& path, DosFile& file);
Status folder_flush_all(const std::string& host_folder);
Status folder_exchange(const std::string& first, const std::string& second);
Status folder_erase_tree(const std::string& path);
std::string folder_staged_name(const std::string& target);
// A web folder that a commit replaced is kept beside the new one under its spare name,
// ".veskado-NAME.BOARD.spare" (folder_spare_name), which the sweep leaves alone, so that the
// next run builds its pages in it over the old ones rather than freeing and taking thousands of
// files anew. folder_rewrite opens the file `path` of such a folder for writing from its start,
// when it is a regular file of its own with no other name, of the owner a new file there would
// get; anything else under the name is erased and a new file made. folder_cut_at_end ends the
// file at what was written. folder_kept_alike tells whether two folders have one owner, group
// and mode.
Status folder_rewrite(const std::string& path, DosFile& file);
Status folder_cut_at_end(DosFile& file);
bool folder_kept_alike(const std::string& first, const std::string& second);
std::string folder_spare_name(const std::string& target);
// The entries of a host folder, sorted, each with what it is itself (a link is a link).
struct FolderEntry {
  std::string name;
  LeftKind kind = LeftKind::other;
};
std::vector<FolderEntry> folder_entries(const std::string& host_folder);
// The staged name `path` stays out of the sweep for the rest of the run: a record of an
// unfinished commit names it as the only copy of something.
void folder_spare(const std::string& path);

// Reads and writes on a file the folder backend opened: two of its services on an open file
// (folder_drive.h), here because the owner writes and reads the run's own files with them.
Status folder_read(DosFile& file, void* buffer, size_t count, size_t& got);
Status folder_write(DosFile& file, const void* data, size_t count);
