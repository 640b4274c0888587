// Generations of the area files: every commit that replaces SysFile.Dat and SysFile.Idx (and
// Veskado.Imp when the run exported) keeps the files it replaced as one generation, so that a
// bad night can be undone (veskado --history, veskado --restore N).
//
// The generations live in a folder of the system directory's host folder that the DOS view
// never shows, one folder per generation named by its number in decimal (numbers only grow):
//   .veskado.generations/12/SysFile.Dat    the files as they were before run 12 replaced them,
//   .veskado.generations/12/SysFile.Idx    second links of them where the file system has
//   .veskado.generations/12/Veskado.Imp    links, copies where not
//   .veskado.generations/12/Generation     text, LF line ends: "time YYYY-MM-DD HH:MM:SS",
//                                          "command " and the command line of the run,
//                                          "areas " and the number of records it holds
// A generation is made whole under a name beginning with a dot and then renamed to its number,
// and one that goes is first renamed away, so that a kill at any moment never leaves a listed
// generation half made or half erased. The folder's name is one of the run's lasting hidden
// names, as ".veskado.lock" is, never ".veskado-" and a name: the sweep of staged leftovers
// erases those.
#pragma once

#include <string>
#include <vector>

#include "platform/drive/file_system.h"

constexpr const char* generations_folder_name = ".veskado.generations";
constexpr const char* generation_about_name = "Generation";

// What a commit keeps of the files it replaces: `files[i]` (a staged file handed to the
// commit) is kept under `names[i]`, when its name held a file before.
struct GenerationOrder {
  std::vector<const DosFile*> files;
  std::vector<std::string> names;
  std::string command_line;
};

// One file the commit replaced: `kept` is the host path of its hidden second name, which
// keep_generation moves into the generation and then clears.
struct KeptFile {
  std::string kept;
  std::string name;
};

// How many generations stay: the keep setting (settings.h); 0 keeps none.
int generations_to_keep();

// Called once the commit stands: makes a generation of the kept files that exist, then lets
// go of the oldest ones beyond generations_to_keep(), and of what a run cut short left
// half made. A failure loses only the generation, which standard error names; the files the
// run put in place stay. REQUIRES: the run holds the lock of the system directory.
void keep_generation(const std::string& system_host, std::vector<KeptFile>& files,
                     const std::string& command_line);

struct GenerationInfo {
  int number = 0;
  std::string time;  // as the about file says it, "" when it says nothing
  std::string command_line;
  long areas = -1;  // -1 when the about file does not say
};

// The whole generations of the system directory `dir` (a DOS path), newest first.
std::vector<GenerationInfo> list_generations(const std::string& dir);

// The bytes of the file `name` of generation `number` in `dir`: 0, 2 when the generation
// holds no such file, 18 when there is no such generation.
int read_generation_file(const std::string& dir, int number, const std::string& name,
                         std::string& bytes);

// Decisions kept apart from the disk, for the tests.
// A whole generation's folder name: its number, or 0 for any other name.
int generation_number_of(const std::string& host_name);
// The about file of a generation and the reading of it back.
std::string about_text(const std::string& time, const std::string& command_line, long areas);
GenerationInfo parse_about(int number, const std::string& text);
// The numbers of the generations that go when `keep` stay, of `numbers` in any order.
std::vector<int> generations_to_drop(std::vector<int> numbers, int keep);
