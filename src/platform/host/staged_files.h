// Putting files in place whole. A new version of a file is built beside it as a staged file and
// renamed over it at the commit, the last step of a run, so that at every moment each name holds
// either its old or its new contents entirely. A staged file has a host name that the DOS view
// never shows. When the process ends before the commit (a runtime report, a signal), the staged
// files are erased; a commit that fails gives every name its old file back.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/drive/file_system.h"
#include "platform/host/commit_record.h"
#include "platform/host/generations.h"

// A staged file as the phase that writes it holds it: the open file, and its place in the list
// of staged files that are not in place yet, which knows where it lies on the host.
struct StagedFile {
  DosFile file;
  int slot = -1;
};

// Creates an empty staged file that is to replace `path`, open for reading and writing; the
// commit puts it in place when it is handed to put_in_place. 5 when a read-only file or a
// directory holds the name. REQUIRES: the directory of `path` exists.
Status create_staged(const std::string& path, StagedFile& file);
// The same for a file the drive shows under `path` for the rest of the run (a file list, which
// later searches of the run must find where it will be). Closed with close_file after its last
// write and flush_file (of its `file`), it is put in place by the next put_in_place, before the
// files handed to that, in the order the lists were made; a file it replaces there is kept as a
// list of the run's generation. With `unnamed` (no area names the file under `path`), the commit
// says on standard error of a file it replaces there that it held a list no area names, and whether
// and where its old bytes are kept.
Status create_shown(const std::string& path, StagedFile& file, bool unnamed = false);
// A staged file holding what `path` holds now, made without a moment in which `path` is missing:
// a second link to the same file, or a copy where the file system has no links. It is to become
// `backup`. 2 when `path` does not exist.
Status stage_copy(const std::string& path, const std::string& backup, StagedFile& file);
// Closes and erases a staged file that is no longer wanted.
void discard_staged(StagedFile& file);

// The commit: renames the shown staged files and then `files`, in the order given, over the
// names they stand for (each name keeps the host spelling it has), then flushes their folders,
// `dir` last: all of them or none. First every name is checked (a read-only file or a
// directory refuses with 5), each replaced file gets a hidden second name, and a record of the
// commit is written in `dir`, so that a commit that is cut short (a kill, a lost power, a
// roll-back that fails itself) is undone by the next run (settle_unfinished_commit).
// When a step fails, the names already replaced get their old files back, and `where` is the
// report's location: `locations[i]` for files[i], "rename" and the DOS path for a shown file,
// "flush" and the folder for a flush. Each step repeats while it reports 162. Signals are held
// meanwhile: one that comes while a step waits on 162 undoes the commit and ends the run with
// 128 plus its number; one that comes at any other moment is acted on after it: the run goes
// on to its end, and standard error says that its changes are in place.
// The files that `generation` names (when given) and those the shown staged files replace are
// kept as they were before the commit as a new generation: drafted once the renames are on the
// disk, while the record still stands (draft_generation), and numbered once the commit stands
// (keep_generation), when the oldest generations beyond the number kept go; a failure there
// loses the generation alone.
// REQUIRES: each staged file was flushed (flush_file). Files that are not staged are passed over.
Status put_in_place(const std::vector<StagedFile*>& files,
                    const std::vector<std::string>& locations, const std::string& dir,
                    std::string& where, const GenerationOrder* generation = nullptr);

// --- The catalogue --------------------------------------------------------------------------
// The catalogue (its lists, their ZIPs, the JSON and the folder of web pages) goes in place as
// one commit of its own, under a record of its own in the system folder
// (catalogue_record_prefix), so that a kill or a failure at any moment leaves the old catalogue
// or the new one whole. The web folder is built whole as a staged folder beside the folder it
// replaces, its pages written plainly and flushed at once, and trades places with that folder in
// one step; the old folder then goes.

// A staged folder: where it lies, the host folder it is to replace (or become) and that
// folder's DOS path ("W:\WEB\").
struct StagedFolder {
  std::string host_path;
  std::string target;
  std::string dos_path;
  // A spare folder taken for the staged one (see folder_spare_name): the names it held that
  // this run has not written yet, which go before the commit.
  bool reused = false;
  std::set<std::string> left;
};
// The staged folder that is to become the DOS folder `dos_dir`, not made yet: where its target
// lies. REQUIRES: the folder above `dos_dir` exists.
Status staged_folder_for(const std::string& dos_dir, StagedFolder& folder);
// Makes the staged folder, with the owner, group and mode of the folder it replaces, or for a
// new one those its parent gives: the spare folder an earlier commit kept beside it, when there
// is one of that owner, group and mode, under the staged name, else a new folder. The process
// end does not erase it: a staged folder left by a run that ended is a leftover the sweep of its
// folder erases.
Status create_staged_folder(StagedFolder& folder);
// The file `name` of the staged folder, open for writing from its start, of the folder's owner
// and group; close_in_staged_folder writes out its buffer, ends it there and closes it.
Status create_in_staged_folder(StagedFolder& folder, const std::string& name, DosFile& file);
Status close_in_staged_folder(const StagedFolder& folder, DosFile& file);
// Whether a folder stands where the staged folder goes, which it is to replace.
bool replaces_folder(const StagedFolder& folder);
// What the folder to be replaced holds (none when there is none), each entry as what it is.
std::vector<FolderEntry> entries_replaced(const StagedFolder& folder);
// The file `name` of the folder to be replaced, as a second name in the staged folder.
Status carry_into_staged_folder(StagedFolder& folder, const std::string& name);
// Lets go of a staged folder that is no longer wanted: it is kept as the spare of the next run
// (see create_staged_folder), or erased with what it holds.
void discard_staged_folder(StagedFolder& folder);
// The catalogue's commit: `folder` (when given) trades places with its target, or takes its
// name when there is none, then `files` are renamed over theirs, as put_in_place does it
// (checks first, every step tried again while busy, signals held, all or none), under the
// catalogue's record, with no generation; once the commit stands the old folder goes, and in
// any case the staged folder is no longer the caller's: what a spare folder held that the run
// did not write goes first, and the old folder is kept as the spare of the next run, or erased.
// `where` names the step that failed.
// REQUIRES: each staged file was flushed (flush_file).
Status put_catalogue_in_place(const std::vector<StagedFile*>& files, StagedFolder* folder,
                              const std::string& dir, std::string& where);
// Undoes what a catalogue commit that did not finish left, for a run that writes a catalogue to
// `targets`, before it writes: every record of the catalogue in the system directory `dir` is
// judged first (judge_catalogue_record), and one that is not the program's own is left alone
// and answers its status at "put back DIR" with the judgement's line as its note; then each
// name the record replaced gets back what it held, unless it holds a third file by now, and
// standard error says what was put back. A put-back that fails answers its status with a note.
// A dry run only says what it would do. REQUIRES: the run holds the lock of `dir`.
Status settle_unfinished_catalogue(const std::string& dir,
                                   const std::vector<CatalogueTarget>& targets);
// The target of the catalogue's file, or with `folder` its web folder, at the DOS path `path`;
// a target no step can name when its folder is not there.
CatalogueTarget catalogue_target_at(const std::string& path, bool folder);
// Keeps out of this run's sweep every staged name that a record of the catalogue in the host
// folder `host_folder` (the system folder) names: the only copy of an old catalogue's file or
// folder, which waits for the next run that writes a catalogue. A record is read only to spare
// names, so even one of another's makes the run erase no more than it would.
void spare_catalogue_leftovers(const std::string& host_folder);

// Undoes what a commit that did not finish left in the system directory `dir` (its host folder
// `host_folder`): every name it replaced gets back the file it held, unless it holds a third
// file by now; then the old file, that state's only copy, is kept as a generation when it is
// SysFile.Dat, SysFile.Idx or Veskado.Imp of the system folder or a list, and otherwise stays
// where it is kept, which standard error names. Says
// on standard error what it put back; the generation drafted for the commit goes with it. Then
// the generation drafted for a commit that stood, whose run ended before numbering it, gets
// its number (settle_unfinished_generations). A put-back that fails answers its status at
// "put back DIR", which ends the run, so that no run works on a board half undone. A record that
// is not the program's own (see judge_commit_record) ends the run before anything changes, with
// 5, or 100 for one that cannot be read whole, at "put back DIR" and the judgement's line for
// standard error as the status's note; it is never acted on and never erased. A dry run only
// says what it would do.
// REQUIRES: the run holds the lock of `dir`.
Status settle_unfinished_commit(const std::string& dir, const std::string& host_folder);

// The records of unfinished commits in the system directory `dir`, each with what a run would
// make of it; nothing changes.
struct FoundRecord {
  std::string record;  // its host path
  RecordJudgement judged;
};
std::vector<FoundRecord> unfinished_commits(const std::string& dir);

// Erases every staged file that was not put in place. Only async-signal-safe calls: the signal
// handler calls this too.
void end_staged_files();
