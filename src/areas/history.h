// The history of the area files, from the generations each commit keeps (generations.h):
// what each run changed, and the restore of an older state as a run of its own.
#pragma once

#include <string>
#include <vector>

#include "areas/area_record.h"
#include "areas/area_store.h"

// What turned one state of SysFile.Dat into another. Areas are the same area when their
// download paths are, case-blind; the first record of a path stands for it.
struct AreaChanges {
  int added = 0;
  int dropped = 0;
  int hidden = 0;  // at the hidden level now, and not before
  int shown = 0;   // the other way round
  int renamed = 0;
  int renumbered = 0;
};

AreaChanges compare_areas(const std::vector<AreaRecord>& older,
                          const std::vector<AreaRecord>& newer);

// "2 added, 1 dropped", or "no change to the areas".
std::string changes_text(const AreaChanges& changes);

// The whole 640-byte records of SysFile.Dat bytes; a piece at the end is no record.
std::vector<AreaRecord> records_of(const std::string& bytes);

// Why the bytes `data` of a SysFile.Dat, with the bytes `index` of its SysFile.Idx when given,
// cannot stand as a board's area files, or "" when they can: whole 640-byte records, at most
// max_area_number of them, and one 22-byte entry per record, each the one index_entry_for
// builds of its record, as every run writes them. Said of a generation's files ("its
// SysFile.Dat is 1000 bytes, not whole records of 640").
std::string area_files_fault(const std::string& data, const std::string* index);

// --history: the generations of `system_dir`, newest first, two lines each (LF): its number,
// time, areas (", 2 lists" after them when it kept lists) and the command line of the run that
// replaced it, then what that run changed,
// against the next newer generation or, for the newest, the whole records of the SysFile.Dat
// of now (a piece at its end is named on standard error and left out). A generation
// that could not be put back says "damaged: " and why in place of the changes. What the
// about file says shows its control characters escaped when standard output is a terminal.
Status history_text(const std::string& system_dir, std::string& text);

// --restore N: puts generation `number` back through the commit of an ordinary run, which
// keeps what it replaces as a generation of its own. Says on standard error what changes,
// against the SysFile.Dat of now as --history compares with it, so a cut one is replaced too.
// Sets the exit code: 0, or 1 when there is no such generation or it is damaged (its files
// are read whole and checked as area_files_fault does, a Veskado.Imp and each list must read
// whole), which one line on standard error says; then nothing changed. The kept lists go back
// through the same commit, each to the place generation_list_place allows; one it allows none
// is named on standard error and left out.
// REQUIRES: store.system_dir and store.command_line are set; the run holds the lock.
Status restore_generation(AreaStore& store, int number, int& exit_code);
