// The record of a commit under way: what each name it replaces held, and where the old file is
// kept meanwhile. It is written whole under a staged name, flushed and renamed to its record
// name before the first rename of the commit, and erased once the commit is durable, so a
// record that a later run finds under the record name is whole and tells of a commit cut short
// (a kill, a lost power, a roll-back that failed itself), which that run undoes. A staged
// record a run left is swept like any staged leftover: no name had changed yet.
//
// The format is text, one step a line after the first:
//   "veskado commit 2" LF
//   TARGET TAB KEPT TAB OLD-DEVICE ":" OLD-INODE TAB NEW-DEVICE ":" NEW-INODE
//     TAB KEPT-DEVICE ":" KEPT-INODE LF                                          (each step)
//   "end" LF
// TARGET and KEPT are host paths with "%", TAB and LF written as %25, %09 and %0A; KEPT is
// empty, and OLD and KEPT-ID 0:0, when the name held no file. KEPT-ID is the kept file itself:
// OLD when it is a second link of the old file, another file where the file system has no
// links and it is a copy. Anything but a whole record is no record.
//
// The folders of the board belong to the board's user, who can put a file under a record's
// name as well as the program can; a run acts on a record only when judge_commit_record finds
// it the program's own.
#pragma once

#include <string>
#include <vector>

#include "platform/drive/host_changes.h"

struct CommitStep {
  std::string target;  // the host path of the name replaced
  std::string kept;    // the hidden second name of the file it held; empty when it held none
  FileId old_file;     // what the name held before the commit
  FileId new_file;     // what it holds once the step is done
  FileId kept_file;    // what `kept` holds
};

std::string encode_commit_record(const std::vector<CommitStep>& steps);
// False for bytes that are no whole record.
bool decode_commit_record(const std::string& bytes, std::vector<CommitStep>& steps);

// The most bytes a record of the program's own can hold: a line of a few hundred bytes for each
// of the 32,767 areas' lists and the system folder's five files, with room to spare.
constexpr size_t most_record_bytes = 16 << 20;

// What a file found where the program looks is, for a sentence: "a symbolic link", "a folder",
// "a fifo", "no regular file".
const char* left_kind_words(LeftKind kind);

// Where the board's own files may be, as real host paths.
struct BoardFolders {
  std::string system_folder;             // the folder of the system directory being settled
  std::vector<std::string> drive_roots;  // the folders of the drives the drive table defines
};

// The board of the system folder `system_folder` by the drive table of the run.
BoardFolders board_folders(const std::string& system_folder);

// Whether the host name `name` in the folder whose real path is `real_folder` is a list the
// program writes in a folder on a drive of `board`: its own names (FILES.nnn, FILnnnnn.BBS),
// and outside the system folder the names of the lists a sysop keeps, which --update-lists
// brings up to date (is_kept_list_name).
bool is_board_list(const std::string& name, const std::string& real_folder,
                   const BoardFolders& board);

// Why `step` is no step of a commit this program makes on `board`, as the rest of a sentence
// after "it ..." ("names /etc/victim, outside the board"); empty when it is one. A step names
// one of the system folder's own files (SysFile.Dat, SysFile.Idx, SysFile._Da, SysFile._Id,
// Veskado.Imp) in the system folder, or a list the program writes (is_board_list) in a folder
// on a drive of the drive table, each by a plain absolute path; its kept file has a
// staged name beside it, and goes with an old file. `real_folder` is the real path of the
// folder of the step's target, empty when there is none. Names compare blind to case, as DOS
// names do. Whether the kept file on the disk is the one named is the caller's to look at.
std::string foreign_step(const CommitStep& step, const std::string& real_folder,
                         const BoardFolders& board);

// What a run may do with the file at `record` in the system folder `system_folder`. Status 0
// with its steps for a record of the program's own; 5 for one that is not (a link, a folder,
// a fifo, a file of another owner than this run's user, root or the system folder's owner, a
// file larger than any record, a step outside the board, a kept file that is not the one
// named); 100 for one that cannot be read whole, a record damaged or cut. `trouble` is then
// the line for standard error: the record, what is wrong with it and what to do. Looks only:
// nothing on the disk changes.
struct RecordJudgement {
  int status = 0;
  std::string trouble;
  std::vector<CommitStep> steps;
};
RecordJudgement judge_commit_record(const std::string& record, const std::string& system_folder);

// The catalogue's commit has a record of its own in the system folder (catalogue_record_prefix),
// of the same form, which only a run that writes a catalogue settles: its steps name the
// catalogue's files and its web folder, which only the run's own request tells from anything
// else. A target is one of those: the real path of its host folder and its DOS name; `folder`
// for the web folder.
struct CatalogueTarget {
  std::string real_folder;
  std::string dos_name;
  bool folder = false;
};
// The target of `targets` that `step` replaces, by its plain path, blind to case; -1 for none.
int catalogue_target_of(const CommitStep& step, const std::vector<CatalogueTarget>& targets);
// What a run asking for `targets` may do with the catalogue's record at `record`: as
// judge_commit_record, but a step is the program's own only when it replaces one of `targets`
// and keeps the old file (or folder) under a staged name beside it.
RecordJudgement judge_catalogue_record(const std::string& record, const std::string& system_folder,
                                       const std::vector<CatalogueTarget>& targets);
