// The open area files of one run, and the operations every phase appends areas through.
//
// A run never edits the area files in place: recreate_area_files turns SysFile.Dat and
// SysFile.Idx into the back-ups SysFile._Da and SysFile._Id and creates new, empty files that
// stay open for appending. Every area of the run then goes through write_area. All writes to
// the area files pass through this store, so that a later store can write beside the live
// files and put them in place at the end.
#pragma once

#include <cstdint>
#include <string>

#include "areas/area_record.h"
#include "platform/file_system.h"

struct AreaStore {
  std::string system_dir;  // ends with a backslash
  DosFile data;            // SysFile.Dat, read and write
  DosFile index;           // SysFile.Idx, write
  DosFile backup;          // SysFile._Da while the copy-forward reads it
  int data_status = 0;     // status of the create of SysFile.Dat: a failed create is reported
  int index_status = 0;    // at the first later operation on that file
  uint64_t backup_position = 0;
  uint64_t backup_length = 0;
};

// Names of the area files and the sort's temporary copy in the system directory.
inline const char* const data_file_name = "SysFile.Dat";
inline const char* const index_file_name = "SysFile.Idx";
inline const char* const data_backup_name = "SysFile._Da";
inline const char* const index_backup_name = "SysFile._Id";
inline const char* const sort_temp_name = "_LLST_.Tmp";

// The back-up-and-recreate step: erase the old back-ups, rename the area files to them,
// create both files empty, open the back-up of the data file. Answers whether the back-up
// reader opened. Each operation repeats while the platform reports 162. A rename that fails
// while its source exists ends the run with the runtime report, so an area file is never
// replaced by an empty one whose back-up was not made.
// REQUIRES: store.system_dir is set.
bool recreate_area_files(AreaStore& store);

// The next 640-byte record of the back-up, or false at its end. A back-up whose length is no
// multiple of 640 ends the run with the runtime report at its incomplete last record.
bool read_backup_area(AreaStore& store, AreaRecord& record);
void close_backup(AreaStore& store);

// Reads the next whole 640-byte record of an open area file; false at the end of the file. A
// failing read, or a record cut short by the end of the file, ends the run with the runtime
// report.
bool read_area(DosFile& file, AreaRecord& record);

// Appends the record to SysFile.Dat and its index entry to SysFile.Idx; a failure ends the run
// with the runtime report. The record is written unchanged.
void write_area(AreaStore& store, const AreaRecord& record);

void close_index(AreaStore& store);

// Repeats an erase, rename, open or create while it reports 162 and answers the status left.
int erase_repeating(const std::string& path);
int rename_repeating(const std::string& from, const std::string& to);
int open_repeating(const std::string& path, DosFile& file);
int create_repeating(const std::string& path, DosFile& file);

// Area numbers stay within 0..32767 (the index entry holds them signed). Answers
// last_number + 1, or ends the run with the runtime report for a range check (201) when that
// passes 32767, before anything of the area is written.
int next_area_number(int last_number, const char* what);
