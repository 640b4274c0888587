// The DOS drive view: the file and directory services the rest of the program relies on,
// spoken in DOS terms (drive letters, backslashes, 8.3 names, attribute bytes, status numbers).
// Nothing outside src/platform knows that the files live on a Linux host.
//
// Every service that can fail answers a Status (see dos_status.h): its code is 0 for success, 18
// for no more entries, otherwise an error number of the runtime report, and a failure of a host
// call carries the host file and the host's reason for the line after that report. Paths are DOS
// paths: "E:\GAMES\DOOM", "\LISTS",
// "..", "CD\DISK1", "E:" — a "/" counts as "\". Names match without regard to letter case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/drive/dos_status.h"
#include "platform/drive/drive_types.h"

// What stands behind the drive of a DOS path (its letter, or the current drive), for the
// decisions and notes that must tell a drive the table leaves out from one without its disk:
// `undefined` for a letter the drive table does not name (C: as the host root by default
// included), `not_ready` for a drive whose folder or image is missing or unreadable, with
// `why` the host's side of it ("/srv/cd/games.iso does not exist").
enum class DriveState : uint8_t { undefined, not_ready, ready };
DriveState drive_state(const std::string& path, std::string& why);
// Whether the settings name a drive table at all: VESKADO_DRIVES set, or `drives` or `dosbox`
// in the configuration file (cron, for one, starts with an empty environment).
bool drive_table_given();
// The drive table's source as messages name it after "not in" or "any drive of": the
// DriveTableSetting's `source` ("VESKADO_DRIVES" when it names none), or "the drive table" when
// no source named one.
std::string drive_table_source();

// Adds the entries of a list in the VESKADO_DRIVES form ("X=HOSTPATH|LABEL;..."; empty entries
// skipped) to `drives`. False with `fault` for a malformed entry, a relative host folder or a
// letter named twice, the text beginning with `name` ("VESKADO_DRIVES entry ...").
bool parse_drive_list(const std::string& list, const std::string& name, DriveTableSetting& drives,
                      std::string& fault);

// The drive of `letter` (either case) as the table holds it; the backend of no drive for one it
// lacks.
// REQUIRES: start_file_system has succeeded.
const Drive& drive_of_letter(char letter);
// The drive's label as its settings give it, before DOS cuts it to 11 characters: the one
// VESKADO_DRIVES gives, else what the drive itself holds (an image's volume identifier).
Status drive_label(const Drive& drive, std::string& label);
// The pairs of drives whose host folders are one folder by device and inode, or lie one within
// the other, by their real paths or through a bind mount or a second mount of one file system:
// "C: /srv/bbs and D: /srv/bbs/files; ...", empty when none do.
std::string overlapping_drives();
// Whether this user may create and rename files in the host folder of the DOS directory `dir`:
// empty when it may, else why not ("/srv/bbs: Permission denied").
std::string directory_write_trouble(const std::string& dir);

// What a note to the sysop says of the drive of `letter` (either case): whether the drive table
// names it (C: as the host root by default is not named), whether a host folder backs it or a
// read-only disc, the host folder or image file for the note, and what kind of drive it is ("a
// folder", "an ISO 9660 image").
struct DriveReport {
  bool named = false;
  bool folder = false;
  bool read_only = false;
  std::string host_text;
  std::string kind_text;
};
DriveReport drive_report(char letter);

// Sets up the drives from the settings' table and places the host working directory on its
// drive. REQUIRES: called before any other service; calling it again starts afresh (tests do).
// On false, `message` is a one-line text naming what is wrong (a working folder on no drive or
// not expressible), which working_folder_trouble answers from then on; the drives are set up
// all the same, with C:\ as the current directory until a change of directory gives another.
bool start_file_system(const DriveTableSetting& drives, std::string& message);
// The same over a list in the VESKADO_DRIVES form, for callers that hold the table as text (the
// tests and fuzz targets); a malformed list is refused with parse_drive_list's fault.
bool start_file_system(const std::string& list, std::string& message);

// Full DOS path of the current directory of the current drive: "C:\" at a root, else
// "C:\BBS\FILES" with no closing backslash.
std::string current_directory();
// Why the working folder has no DOS path, as start_file_system said; empty when it has one.
const std::string& working_folder_trouble();

// Change of directory: to a full path (its drive becomes current), to a drive alone ("E:",
// which makes E current and keeps its directory), to "\", "..", or a path relative to the
// current directory. ".." at a drive's root fails with 3.
Status change_directory(const std::string& path);

// Directory search for a pattern (a directory part and a name with the wildcards * and ?,
// "*.*" matching every name) with an attribute mask. 0 and the first entry; 18 when nothing
// matches; 3 when the directory is missing; 152 when the drive is not ready.
Status find_first(const std::string& pattern, uint8_t mask, DirSearch& search, DirEntry& entry);
Status find_next(DirSearch& search, DirEntry& entry);
// Whether a search for `pattern` with mask_files finds an entry: 0 when it does, else what
// find_first answers. Nothing is gathered, and on a folder drive the files' details (size,
// read-only bit) are not looked at, which a folder of thousands of files makes worth having.
Status find_any_file(const std::string& pattern);
// The names of the current directory's subdirectories, in ascending byte order, as a search
// with mask_directories shows them (and with the same notes on standard error), without the
// files beside them, whose details are then never looked at.
Status list_subdirectories(std::vector<std::string>& names);

// File services. open_file opens an existing file for reading; create_file creates or empties
// one for reading and writing (a host file of the same name in another case keeps its spelling).
Status open_file(const std::string& path, DosFile& file);
Status create_file(const std::string& path, DosFile& file);
// Reads up to `count` bytes; `got` falls short of `count` only at the end of the file, and is 0
// there.
Status read_bytes(DosFile& file, void* buffer, size_t count, size_t& got);
Status write_bytes(DosFile& file, const void* data, size_t count);
Status seek_file(DosFile& file, uint64_t offset);
Status file_size(DosFile& file, uint64_t& size);
Status close_file(DosFile& file);
// A fault found in what an open file holds (a record cut short), which the host reported as no
// failure: `status`, with the host file and `reason` for the line after the runtime report.
Status file_fault(const DosFile& file, const std::string& reason, int status);
Status erase_file(const std::string& path);
// Rename within one directory; fails with 5 when a file of the new name exists.
Status rename_file(const std::string& from, const std::string& to);
// The full DOS path that `path` names, in capitals, with "." and ".." resolved and "/" read as
// "\"; empty when it names nothing (no drive letter, ".." above a root). The file need not exist.
std::string full_path(const std::string& path);
// True when both paths name one existing file, whichever drive, spelling or link leads to it.
bool same_file(const std::string& first, const std::string& second);
// A text that stands for the file `path` names, which need not exist yet, for comparing: the
// device and inode of the file, or of its folder with the name it would take there, so one file
// reached through two drives (a bind mount among them), two spellings, a link or a second name
// gives one text, and two files never give the same. Where the file's folder cannot be placed
// (a missing folder, a CD, a drive that is not ready) the text is its full_path, which matches
// only the same DOS path. It is no path to open.
std::string file_identity(const std::string& path);

// Buffered reading and writing. read_buffered fills the buffer 64 KiB at a time and answers
// `got` short only at the end of the file; seek_buffered moves within the buffer when it can.
// write_buffered passes the bytes on in blocks of 64 KiB; flush_buffer writes what is left.
// A write failure may so surface at a later write or at flush_buffer.
Status read_buffered(DosFile& file, void* buffer, size_t count, size_t& got);
Status seek_buffered(DosFile& file, uint64_t offset);
Status write_buffered(DosFile& file, const void* data, size_t count);
Status flush_buffer(DosFile& file);
// Makes what was written to the file durable on the disk (after flush_buffer).
Status flush_file(DosFile& file);

// The board's own files in the system directory (SysFile.Dat, SysFile.Idx, Veskado.Imp) are
// never read or replaced through a link. check_own_file: 0 for a regular file, 2 when nothing
// holds the name, 5 for a link (a dangling one included) or any other kind of file in its
// place, the host line of the runtime report then saying which. open_own_file opens one for
// reading, with the same answers.
Status check_own_file(const std::string& path);
Status open_own_file(const std::string& path, DosFile& file);

// Erases, once per run and folder, the staged files that ended runs of this board left in the
// folder of the file list `list_path` (an area's list field), so that a run sweeps every lists
// folder its areas name and not only those it writes lists to; nothing when the path leads to
// no host folder. Leftovers of another board, or of a form that names no board, stay.
void sweep_list_folder(const std::string& list_path);

// From here on nothing is created, written, renamed or erased anywhere, while every service
// answers as it would have: a new or staged file is a file in memory that reads back what was
// written to it, and an erase, a rename, the putting in place of a staged file and the flush
// of a directory make every check of the real operation and stop there.
void start_dry_run();
// Whether start_dry_run was called: a phase words what it would do ("would put back") by it.
bool dry_run();

// Text file reading: a line ends at CR LF, at CR or at LF, so that a file from a DOS editor and
// one from a Linux editor read as the same lines; the text ends at the end of the file or at
// the first Ctrl-Z. Only the first 255 characters of a line are kept; the rest is skipped.
// Veskado.Imp, Descript.Ion and the file lists are read in blocks of this many bytes.
constexpr size_t text_block_size = 65536;
struct TextReader {
  DosFile file;
  // The block read last, text_block_size bytes of room made at the first read and never
  // cleared, of which `filled` hold the file's bytes.
  std::unique_ptr<char[]> block;
  size_t filled = 0;
  size_t position = 0;
  bool at_end = false;   // end of file or Ctrl-Z reached
  bool drained = false;  // the last read was short: the file has nothing after `block`
};
// A reader opened again keeps its block, so that one reader takes many files in turn without
// the making of its room for each.
Status open_text(const std::string& path, TextReader& reader);
// 0 with a line; 18 when the text has ended; another status on a read failure.
Status read_line(TextReader& reader, std::string& line);
// The most characters read_line keeps of a line.
constexpr size_t text_line_max = 255;
Status close_text(TextReader& reader);

// The value of an environment variable looked up by its name; empty when not set.
std::string environment_value(const std::string& name);

// For notes to the sysop only, never for file access: the host folder that the DOS directory
// `dos_dir` stands for, empty when it has none.
std::string host_folder_text(const std::string& dos_dir);
// The host files of a DOS directory that its DOS view leaves out, each as "HOSTPATH: why".
std::vector<std::string> files_left_out(const std::string& dos_dir);

// --- For the host process -------------------------------------------------------------------

// "C:\" for the root, else "C:\BBS\SysFile.Dat".
std::string dos_path_text(const DosLocation& where);

// The DOS path of an existing host path (a real path) on the drive whose root is its longest
// prefix; false when it lies on no drive or has no DOS form there.
bool dos_path_of_host(const std::string& host_path, std::string& dos_path);

// The host folder of the DOS directory `dir`, for the staged files and the lock.
Status host_folder_of(const std::string& dir, std::string& host_folder);

// Forgets what the drive view has read of every folder, so that what it shows from here on is
// read afresh; the host process calls it once the run holds the lock.
void forget_folder_listings();

// Staged files, for the commit of the host process: stage_file makes an empty staged file that
// is to replace `path` (a CD refuses with 150), open in `file`, with `place` saying where it lies
// and what it replaces; stage_link a staged second name of the live file `live` that is to
// become `backup`, which is not open. With `shown`, the drive shows the staged file under
// `path` from then on.
Status stage_file(const std::string& path, bool shown, DosFile& file, StagedPlace& place);
Status stage_link(const std::string& live, const std::string& backup, DosFile& file,
                  StagedPlace& place);

// Makes the image file `host_path` (a real path) a drive of its own for the run, on the first
// free letter from D: on, unless a drive is that image already. True with the drive's root
// ("D:\"), and `added` when the drive is new; false when the file is no readable image or no
// letter is free.
bool image_drive_of(const std::string& host_path, std::string& root, bool& added);

// The bytes of the description that the archive `path` carries for itself, its first
// FILE_ID.DIZ or DESC.SDI (at most 64 KiB of it; archive_reader.h gives the bounds); empty when
// the file is no archive, holds neither, or is damaged or too big to look into. The status is
// that of opening the file: 0 whatever the file holds.
Status read_archive_description(const std::string& path, std::string& description);
