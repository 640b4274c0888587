// The area files of one run, and the operations every phase appends areas through.
//
// A run never edits the area files in place, and never leaves them half-written: the new
// SysFile.Dat and SysFile.Idx are built beside the live ones as staged files, the old areas are
// read from the live SysFile.Dat, and only once every phase has finished does
// commit_area_files make the back-ups SysFile._Da and SysFile._Id and rename the new files over
// the live names. A run that ends before (a runtime report, a signal) leaves all four files as
// they were. Every area of the run goes through write_area. A failure is returned as a Status,
// for the run sequence to report.
#pragma once

#include <cstdint>
#include <string>

#include "areas/area_record.h"
#include "areas/held_areas.h"
#include "platform/drive/file_system.h"
#include "platform/host/staged_files.h"

struct AreaStore {
  std::string system_dir;    // ends with a backslash
  StagedFile data;           // the new SysFile.Dat, staged, read and write
  StagedFile index;          // the new SysFile.Idx, staged
  DosFile backup;            // the live SysFile.Dat while the copy-forward reads it
  StagedFile area_list;      // the new Veskado.Imp, staged, when the export ran
  Status data_created;       // the create of SysFile.Dat, and of SysFile.Idx: a failed create is
  Status index_created;      // reported at the first later operation on that file
  bool sorted = false;       // the sort ran: a leftover _LLST_.Tmp goes at the commit
  std::string command_line;  // the run's, for the generation the commit keeps
  uint64_t backup_position = 0;
  uint64_t backup_length = 0;
  HeldAreas held;  // the areas of a run that sorts, until the sort writes them
};

// Names of the area files and the sort's temporary copy in the system directory.
inline const char* const data_file_name = "SysFile.Dat";
inline const char* const index_file_name = "SysFile.Idx";
inline const char* const data_backup_name = "SysFile._Da";
inline const char* const index_backup_name = "SysFile._Id";
inline const char* const sort_temp_name = "_LLST_.Tmp";

// The start of the area files of a run: new, empty SysFile.Dat and SysFile.Idx are created as
// staged files, and the live SysFile.Dat is opened for the copy-forward. Answers whether it
// opened (`backup_open`). A failed create is reported by the first later use of that file.
// REQUIRES: store.system_dir is set, and the run holds the lock of the system directory.
Status recreate_area_files(AreaStore& store, bool& backup_open);

// The next 640-byte record of the live SysFile.Dat; `got_record` is false at its end. A file
// whose length is no multiple of 640 fails at its incomplete last record.
Status read_backup_area(AreaStore& store, AreaRecord& record, bool& got_record);
void close_backup(AreaStore& store);

// Reads the next whole 640-byte record of an open area file; `got_record` is false at the end
// of the file. A failing read, or a record cut short by the end of the file, is a failure.
Status read_area(DosFile& file, AreaRecord& record, bool& got_record);

// Appends the record to SysFile.Dat and its index entry to SysFile.Idx. The record is written
// unchanged. While the store holds areas for
// the sort, the record is held instead (a failed create is still reported here). The folder
// its file list lies in is swept of this board's leftovers once per run (sweep_list_folder).
Status write_area(AreaStore& store, const AreaRecord& record);

// From here on write_area holds the areas for the sort rather than writing them, when both
// staged files were made; held records that pass held_areas_budget go to the staged files after
// all, and so does every later one.
void hold_areas_for_sort(AreaStore& store);

// Ends the appending to SysFile.Idx; a failed create or write is reported here.
Status close_index(AreaStore& store);

// Puts the run's files in place, the last step of a run: flushes every staged file to the disk,
// makes the back-ups (SysFile._Da and SysFile._Id become the live files as they were; a live
// file that did not exist erases its back-up), renames the new SysFile.Dat, SysFile.Idx and
// Veskado.Imp over the live names and flushes the system directory. Signals wait meanwhile. The
// files the new ones replace are kept as a generation (generations.h).
Status commit_area_files(AreaStore& store);

// Replaces the run's staged area files by new empty ones, for the sort, which writes the areas
// again from `input` (the run's SysFile.Dat so far). The live files are untouched, whether the
// creates fail or not.
Status restart_area_files(AreaStore& store, StagedFile& input);

// Repeats an erase, or the open of one of the board's own files (never through a link, see
// open_own_file), while it reports 162 and answers the status left, with no location yet.
Status erase_repeating(const std::string& path);
Status open_own_repeating(const std::string& path, DosFile& file);

// Area numbers stay within 0..32767 (the index entry holds them signed), and a board holds at
// most that many areas.
constexpr int max_area_number = 32767;

// Sets `next` to last_number + 1, or fails with a range check (201) at `what` when that passes
// 32767, before anything of the area is written.
Status next_area_number(int last_number, const char* what, int& next);
