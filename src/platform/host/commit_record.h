// The record of a commit under way: what each name it replaces held, and where the old file is
// kept meanwhile. It is written whole and flushed before the first rename and erased once the
// commit is durable, so a record that a later run finds tells of a commit cut short (a kill, a
// lost power, a roll-back that failed itself), which that run undoes.
//
// The format is text, one step a line after the first:
//   "veskado commit 1" LF
//   TARGET TAB KEPT TAB OLD-DEVICE ":" OLD-INODE TAB NEW-DEVICE ":" NEW-INODE LF   (each step)
//   "end" LF
// TARGET and KEPT are host paths with "%", TAB and LF written as %25, %09 and %0A; KEPT is
// empty, and OLD 0:0, when the name held no file. A record without its last line is no record:
// it was cut short before any name changed.
#pragma once

#include <string>
#include <vector>

#include "platform/drive/folder_drive.h"

struct CommitStep {
  std::string target;  // the host path of the name replaced
  std::string kept;    // the hidden second name of the file it held; empty when it held none
  FileId old_file;     // what the name held before the commit
  FileId new_file;     // what it holds once the step is done
};

std::string encode_commit_record(const std::vector<CommitStep>& steps);
// False for bytes that are no whole record.
bool decode_commit_record(const std::string& bytes, std::vector<CommitStep>& steps);
