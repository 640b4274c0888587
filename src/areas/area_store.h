// The area files of one run, and the operations every phase appends areas through.
//
// A run never edits the area files in place, and never leaves them half-written: the new
// SysFile.Dat and SysFile.Idx are built beside the live ones as staged files, the old areas are
// read from the live SysFile.Dat, and only once every phase has finished does
// commit_area_files make the back-ups SysFile._Da and SysFile._Id and rename the new files over
// the live names. A run that ends before (a runtime report, a signal) leaves all four files as
// they were. Every area of the run goes through write_area.
#pragma once

#include <cstdint>
#include <string>

#include "areas/area_record.h"
#include "areas/held_areas.h"
#include "platform/drive/file_system.h"
#include "platform/host/staged_files.h"

struct AreaStore {
  std::string system_dir;  // ends with a backslash
  StagedFile data;         // the new SysFile.Dat, staged, read and write
  StagedFile index;        // the new SysFile.Idx, staged
  DosFile backup;          // the live SysFile.Dat while the copy-forward reads it
  StagedFile area_list;    // the new Veskado.Imp, staged, when the export ran
  int data_status = 0;     // status of the create of SysFile.Dat: a failed create is reported
  int index_status = 0;    // at the first later operation on that file,
  std::string data_note;   // with what the host said of it then
  std::string index_note;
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
// opened. A failed create is reported by the first later use of that file.
// REQUIRES: store.system_dir is set, and the run holds the lock of the system directory.
bool recreate_area_files(AreaStore& store);

// The next 640-byte record of the live SysFile.Dat, or false at its end. A file whose length is
// no multiple of 640 ends the run with the runtime report at its incomplete last record.
bool read_backup_area(AreaStore& store, AreaRecord& record);
void close_backup(AreaStore& store);

// Reads the next whole 640-byte record of an open area file; false at the end of the file. A
// failing read, or a record cut short by the end of the file, ends the run with the runtime
// report.
bool read_area(DosFile& file, AreaRecord& record);

// Appends the record to SysFile.Dat and its index entry to SysFile.Idx; a failure ends the run
// with the runtime report. The record is written unchanged. While the store holds areas for
// the sort, the record is held instead (a failed create is still reported here). The folder
// its file list lies in is swept of this board's leftovers once per run (sweep_list_folder).
void write_area(AreaStore& store, const AreaRecord& record);

// From here on write_area holds the areas for the sort rather than writing them, when both
// staged files were made; held records that pass held_areas_budget go to the staged files after
// all, and so does every later one.
void hold_areas_for_sort(AreaStore& store);

// Ends the appending to SysFile.Idx; a failed create or write is reported here.
void close_index(AreaStore& store);

// Puts the run's files in place, the last step of a run: flushes every staged file to the disk,
// makes the back-ups (SysFile._Da and SysFile._Id become the live files as they were; a live
// file that did not exist erases its back-up), renames the new SysFile.Dat, SysFile.Idx and
// Veskado.Imp over the live names and flushes the system directory. Signals wait meanwhile. A
// failure ends the run with the runtime report. The files the new ones replace are kept as a
// generation (generations.h).
void commit_area_files(AreaStore& store);

// Replaces the run's staged area files by new empty ones, for the sort, which writes the areas
// again from `input` (the run's SysFile.Dat so far). A failed create ends the run with the
// runtime report; the live files are untouched either way.
void restart_area_files(AreaStore& store, StagedFile& input);

// Repeats an erase, or the open of one of the board's own files (never through a link, see
// open_own_file), while it reports 162 and answers the status left.
int erase_repeating(const std::string& path);
int open_own_repeating(const std::string& path, DosFile& file);

// Area numbers stay within 0..32767 (the index entry holds them signed), and a board holds at
// most that many areas.
constexpr int max_area_number = 32767;

// Answers last_number + 1, or ends the run with the runtime report for a range check (201)
// when that passes 32767, before anything of the area is written.
int next_area_number(int last_number, const char* what);
