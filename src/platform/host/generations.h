// Generations of the area files: every commit that replaces SysFile.Dat and SysFile.Idx (and
// Veskado.Imp when the run exported, and the file lists that CREATEFBBS and COPYFBBS wrote over)
// keeps the files it replaced as one generation, so that a bad night can be undone
// (veskado --history, veskado --restore N).
//
// The generations live in a folder of the system directory's host folder that the DOS view
// never shows, one folder per generation named by its number in decimal (numbers only grow):
//   .veskado.generations/12/SysFile.Dat    the files as they were before run 12 replaced them,
//   .veskado.generations/12/SysFile.Idx    second links of them where the file system has
//   .veskado.generations/12/Veskado.Imp    links, copies where not
//   .veskado.generations/12/List.1         the file lists the run replaced, wherever they
//   .veskado.generations/12/List.2         were, numbered from 1 in the order of the commit
//   .veskado.generations/12/Generation     text, LF line ends: "time YYYY-MM-DD HH:MM:SS",
//                                          "command " and the command line of the run,
//                                          "areas " and the number of records it holds, then
//                                          for each List.N "list N " and the host path it
//                                          was replaced at ("%" and LF written %25 and %0A)
// A generation without lists is laid out as generations always were, and a program that knows
// no lists reads the rest of one with lists as before. A list is put back only to a place that
// is still one of the board's (generation_list_place).
// A generation is made whole under a name beginning with a dot and then renamed to its number,
// and one that goes is first renamed away, so that a kill at any moment never leaves a listed
// generation half made or half erased. The draft, named ".new-" and the number it is to get,
// is made whole while the commit's record still stands, after its renames, so that wherever a
// run is killed the state before it is where the next run knows to look: the put-back of a
// commit undone takes its draft with it, and a whole draft whose record is gone was made for a
// commit that stood, which the next run numbers as that commit's generation. The folder's name
// is one of the run's lasting hidden names, as ".veskado.lock" is, never ".veskado-" and a
// name: the sweep of staged leftovers erases those.
#pragma once

#include <string>
#include <vector>

#include "platform/drive/file_system.h"
#include "platform/drive/host_changes.h"

constexpr const char* generations_folder_name = ".veskado.generations";
constexpr const char* generation_about_name = "Generation";

// What a commit keeps of the files it replaces: `files[i]` (a staged file handed to the
// commit) is kept under `names[i]`, when its name held a file before; every shown staged file
// (a list) that replaced one is kept as a list.
struct StagedFile;  // staged_files.h
struct GenerationOrder {
  std::vector<const StagedFile*> files;
  std::vector<std::string> names;
  std::string command_line;
};

// One file the commit replaced: `kept` is the host path of its hidden second name, which
// draft_generation gives a name in the draft too; the commit erases `kept` itself. A list is
// named List.N and says in `list_at` the host path it was replaced at.
struct KeptFile {
  std::string kept;
  std::string name;
  std::string list_at = {};
};

// A generation made whole under a hidden name, numbered once the commit stands.
struct GenerationDraft {
  std::string top;     // the generations folder; empty when no commit asked for one
  std::string making;  // the hidden folder of the draft; empty when there is none
  int number = 0;      // the number it is to get
};

// How many generations stay: the keep setting (settings.h); 0 keeps none.
int generations_to_keep();

// Drafts the generation of the kept files that exist: each gets a second name in a hidden
// folder of the generations folder of `system_host`, the about file follows, and all of it is
// on the disk before the call returns. None when generations_to_keep() is 0. A failure erases
// the draft and loses only the generation, which standard error names.
// REQUIRES: the lock of the system directory; the commit's renames made and flushed, its record
// not yet erased.
GenerationDraft draft_generation(const std::string& system_host, const std::vector<KeptFile>& files,
                                 const std::string& command_line);
// Once the commit stands: gives the draft its number, then lets go of the oldest generations
// beyond generations_to_keep(). A failure loses only the generation; the files the run put in
// place stay. Answers the number the generation got, 0 when none was kept.
int keep_generation(GenerationDraft& draft);
// The draft of a commit that is undone goes.
void discard_generation(GenerationDraft& draft);
// The drafts in the generations folder of `system_host`, which belong to the commit the
// put-back undoes: they go before its record does. 0, or the status of the erase that failed.
Status discard_drafts(const std::string& system_host);
// What runs cut short left in the generations folder of `system_host`: a whole draft (its
// about file written) was made for a commit that stood and becomes the next generation;
// whatever else was half made or half erased goes. REQUIRES: the lock, the put-back done.
void settle_unfinished_generations(const std::string& system_host);

struct GenerationInfo {
  int number = 0;
  std::string time;  // as the about file says it, "" when it says nothing
  std::string command_line;
  long areas = -1;  // -1 when the about file does not say
  // The host path each kept list was replaced at, List.1's first; a line whose number does
  // not follow on the one before is passed over.
  std::vector<std::string> lists;
};

// The whole generations of the system directory `dir` (a DOS path), newest first. Only real
// folders count: a link in place of the generations folder or of a generation is none, and
// standard error names it.
std::vector<GenerationInfo> list_generations(const std::string& dir);

// The most bytes one file of a generation holds: a full board's SysFile.Dat (32,767 records,
// 20 MiB) and whatever Veskado.Imp an export replaced, with room to spare.
constexpr size_t generation_file_most = kept_file_most;

// The bytes of the file `name` of generation `number` in `dir`, read whole: 0; 2 when the
// generation holds no such file, 18 when there is no such generation; 5 when something other
// than a regular file holds the name (a link, a folder, a fifo), which is never opened, or
// when this user may not open it; 203 for a file longer than generation_file_most, never read
// cut short; another status when the read fails.
Status read_generation_file(const std::string& dir, int number, const std::string& name,
                            std::string& bytes);

// The name a generation keeps its list `slot` (from 1) under: "List.1".
std::string generation_list_name(size_t slot);

// Where a restore may put back the list a generation kept from `host_path`: 0 with its DOS
// path when the name is one of the lists the program writes (FILES.nnn, FILnnnnn.BBS) in a
// folder on a drive of the drive table, by the rules a commit record's steps are held to
// (commit_record.h); 3 when its folder is gone; 5 when it is no such place.
Status generation_list_place(const std::string& host_path, const std::string& system_dir,
                             std::string& dos_path);

// The command line the about file names for the files a put-back found replaced by a third
// file, which no record says the run of.
constexpr const char* left_behind_command = "(a run cut short; its files were replaced since)";

// Decisions kept apart from the disk, for the tests.
// The name a generation keeps the board file `host_name` under ("SysFile.Dat" for
// "SYSFILE.DAT"), "" for a file no generation keeps.
std::string generation_file_name(const std::string& host_name);
// A whole generation's folder name: its number, or 0 for any other name.
int generation_number_of(const std::string& host_name);
// The about file of a generation and the reading of it back.
std::string about_text(const std::string& time, const std::string& command_line, long areas,
                       const std::vector<std::string>& lists = {});
GenerationInfo parse_about(int number, const std::string& text);
// The numbers of the generations that go when `keep` stay, of `numbers` in any order.
std::vector<int> generations_to_drop(std::vector<int> numbers, int keep);
