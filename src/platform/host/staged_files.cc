// Staged files, the commit that puts them in place, and the put-back of a commit cut short.
// Every change to a host folder is made by the folder backend (host_changes.h); this file
// decides what is changed, in which order, and what a failure undoes.
#include "platform/host/staged_files.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/console.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/dry_run.h"
#include "platform/drive/file_system.h"
#include "platform/drive/host_changes.h"
#include "platform/drive/host_paths.h"
#include "platform/host/commit_record.h"
#include "platform/host/generations.h"
#include "platform/host/process.h"
#include "platform/host/signals.h"

namespace {

// A staged file that is not in place yet. The signal handler reads the list to erase them; the
// list changes only while the ending signals are blocked, so it never sees it half-changed.
struct Staged {
  std::string host_path;
  std::string target;
  std::string dos_path;
  bool shown = false;  // a file list: put in place by the commit without being handed to it
  bool used = false;
  bool unnamed = false;  // a list whose name no area names: a file it replaces is named
};
std::vector<Staged> staged;

void block_ending_signals(bool block) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void register_staged(StagedFile& file, const StagedPlace& place, bool shown, bool unnamed) {
  // The end of the process erases what is listed here and not in place.
  static const bool registered = (at_process_end(end_staged_files), true);
  (void)registered;
  file.slot = static_cast<int>(staged.size());
  staged.push_back(Staged{place.host_path, place.target, file.file.dos_path, shown, true, unnamed});
}

// Makes a staged file and lists it in one step, so that no signal finds it made and unlisted.
Status stage_and_register(const std::string& path, bool shown, bool unnamed, StagedFile& file) {
  file = StagedFile{};
  StagedPlace place;
  block_ending_signals(true);
  const Status status = stage_file(path, shown, file.file, place);
  if (status == status_ok) register_staged(file, place, shown, unnamed);
  block_ending_signals(false);
  return status;
}

void forget_staged(int slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= staged.size()) return;
  block_ending_signals(true);
  staged[static_cast<size_t>(slot)].used = false;
  block_ending_signals(false);
}

// --- The commit ---------------------------------------------------------------------------------

// One name the commit replaces.
struct Move {
  std::string from;        // the staged file
  std::string target;      // the host path of the name
  std::string location;    // for the runtime report
  std::string dos_folder;  // the DOS folder of the name, for a failed flush
  std::string kept;        // a hidden second name of what the name held; empty when it held none
  FileId old_file, new_file, kept_file;
  int slot = -1;
  bool done = false;    // the name holds the staged file
  bool undone = false;  // and has its old file back
  // A staged folder (the catalogue's web pages): `kept` is `from` itself, which takes the old
  // folder when the two trade places.
  bool folder = false;
};

std::string host_folder_part(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

std::string dos_folder_part(const std::string& dos_path) {
  const size_t slash = dos_path.rfind('\\');
  return slash == std::string::npos ? dos_path : dos_path.substr(0, slash + 1);
}

Move move_of(const Staged& file, int slot, const std::string& location) {
  Move move;
  move.from = file.host_path;
  move.target = file.target;
  move.location = location;
  move.dos_folder = dos_folder_part(file.dos_path);
  move.slot = slot;
  return move;
}

// The shown files first, in the order made, then the files handed over, in their order.
// The files handed over, in their order, after `moves`.
void add_handed_moves(const std::vector<StagedFile*>& files,
                      const std::vector<std::string>& locations, std::vector<Move>& moves) {
  for (size_t i = 0; i < files.size(); ++i) {
    StagedFile& file = *files[i];
    const int slot = file.slot;
    if (slot < 0 || !staged[static_cast<size_t>(slot)].used) continue;
    (void)close_file(file.file);
    moves.push_back(move_of(staged[static_cast<size_t>(slot)], slot, locations[i]));
  }
}

std::vector<Move> gather_moves(const std::vector<StagedFile*>& files,
                               const std::vector<std::string>& locations) {
  std::vector<Move> moves;
  for (size_t slot = 0; slot < staged.size(); ++slot)
    if (staged[slot].used && staged[slot].shown)
      moves.push_back(
          move_of(staged[slot], static_cast<int>(slot), "rename " + staged[slot].dos_path));
  add_handed_moves(files, locations, moves);
  return moves;
}

// The folders the commit changes, each once, with the system folder last, and their DOS paths.
struct Folders {
  std::vector<std::string> host;
  std::vector<std::string> dos;
};

Folders folders_of(const std::vector<Move>& moves, const std::string& system_host,
                   const std::string& system_dos) {
  Folders folders;
  for (const Move& move : moves) {
    const std::string host = host_folder_part(move.target);
    if (host == system_host ||
        std::find(folders.host.begin(), folders.host.end(), host) != folders.host.end())
      continue;
    folders.host.push_back(host);
    folders.dos.push_back(move.dos_folder);
  }
  folders.host.push_back(system_host);
  folders.dos.push_back(system_dos);
  return folders;
}

Status flush_folders(const Folders& folders, std::string& where) {
  for (size_t i = 0; i < folders.host.size(); ++i) {
    const Status status =
        repeat_while_busy(folders.dos[i], [&] { return folder_flush(folders.host[i]); });
    if (status != status_ok) {
      where = "flush " + folders.dos[i];
      return status;
    }
  }
  return status_ok;
}

// A folder in place of a folder, or of nothing: its pages on the disk first, then the folder
// they replace looked at, never through a link.
Status prepare_folder(Move& move) {
  if (Status status = folder_flush_all(move.from)) return status;
  bool exists = false;
  if (Status status = folder_check_hidden(move.target, exists)) return status;
  if (exists) {
    folder_file_id(move.target, move.old_file);
    move.kept = move.from;
    move.kept_file = move.old_file;
  }
  folder_file_id(move.from, move.new_file);
  return status_ok;
}

// Every name is checked and every replaced file gets its hidden second name before any name
// changes, so that the renames follow one another with nothing in between.
Status prepare_moves(std::vector<Move>& moves, std::string& where) {
  for (Move& move : moves) {
    if (move.folder) {
      if (Status status = prepare_folder(move)) {
        where = move.location;
        return status;
      }
      continue;
    }
    bool exists = false;
    Status status = folder_replaceable(move.target, exists, move.old_file);
    if (status == status_ok && exists)
      status = repeat_while_busy(move.target, [&] { return folder_keep(move.target, move.kept); });
    if (status != status_ok) {
      where = move.location;
      return status;
    }
    if (exists) folder_file_id(move.kept, move.kept_file);
    folder_file_id(move.from, move.new_file);
  }
  return status_ok;
}

std::vector<CommitStep> steps_of(const std::vector<Move>& moves) {
  std::vector<CommitStep> steps;
  for (const Move& move : moves)
    steps.push_back(
        CommitStep{move.target, move.kept, move.old_file, move.new_file, move.kept_file});
  return steps;
}

// The second names of files whose names never changed, which hold no only copy of anything.
void erase_kept(const std::vector<Move>& moves) {
  for (const Move& move : moves)
    if (!move.kept.empty() && !move.done && !move.folder) (void)folder_erase_host(move.kept);
}

bool exchange_unsupported(const Status& status) {
  return status.error == EINVAL || status.error == ENOSYS || status.error == ENOTSUP;
}

// The folders `first` and `second` trade places: in one step where the file system can, else in
// three renames by a fresh staged name, each moment of which leaves both folders under a name
// the record of the commit knows or a staged name the sweep erases.
Status swap_folders(const std::string& first, const std::string& second) {
  const Status status = folder_exchange(first, second);
  if (status == status_ok || !exchange_unsupported(status)) return status;
  const std::string aside = folder_staged_name(first);
  if (Status moved = folder_put_new(second, aside)) return moved;
  if (Status moved = folder_put_new(first, second)) return moved;
  return folder_put_new(aside, first);
}

// A folder that was new to its name leaves it under a staged name, then goes.
Status take_folder_away(const std::string& target) {
  const std::string aside = folder_staged_name(target);
  if (Status status = folder_put_new(target, aside)) return status;
  return folder_erase_tree(aside);
}

// The folder step of the commit, forth or back: the staged folder trades places with the folder
// there, or takes the name when there was none, or gives it back.
Status move_folder(const Move& move, bool back) {
  return repeat_while_busy(move.target, [&] {
    if (!move.kept.empty()) return swap_folders(move.target, move.from);
    return back ? folder_put_new(move.target, move.from) : folder_put_new(move.from, move.target);
  });
}

Status put_one(Move& move) {
  if (move.folder) {
    const Status status = move_folder(move, false);
    move.done = status == status_ok;
    return status;
  }
  BusyRetry retry{move.location.substr(move.location.find(' ') + 1)};
  // A rename between two links of one file changes nothing and leaves both names: the name
  // holds that file already, so the staged name simply goes.
  const bool same = move.new_file.inode != 0 && move.new_file == move.old_file;
  const Status status = repeat_while_busy(retry, [&] {
    return same ? folder_erase_host(move.from) : folder_put(move.from, move.target);
  });
  move.done = status == status_ok;
  return status;
}

Status undo_one(Move& move) {
  // A folder goes back to its staged name, the new pages with it, for the caller to erase.
  if (move.folder) {
    const Status status = move_folder(move, true);
    move.undone = status == status_ok;
    return status;
  }
  const Status status = repeat_while_busy(move.target, [&] {
    return move.kept.empty() ? folder_erase_host(move.target) : folder_put(move.kept, move.target);
  });
  move.undone = status == status_ok;
  return status;
}

// What each name holds after a roll-back that failed itself, and where the old files wait.
void tell_what_names_hold(const std::vector<Move>& moves, const std::string& record) {
  console_note(
      "the run's changes could not be undone; the next run puts back what each name "
      "held (" +
      record + ")");
  for (const Move& move : moves) {
    if (!move.done || move.undone) {
      console_note(move.target + " holds the file it held before the run");
    } else if (move.kept.empty()) {
      console_note(move.target + " holds this run's new file; it held none before");
    } else {
      console_note(move.target + " holds this run's new file; the file it held is kept as " +
                   move.kept);
    }
  }
}

// Gives every name that changed its old file back, latest first. True when all of them have
// it; otherwise the record and every kept file stay for the next run.
bool roll_back(std::vector<Move>& moves, const Folders& folders, const std::string& record) {
  bool whole = true;
  for (auto it = moves.rbegin(); it != moves.rend(); ++it)
    if (it->done && undo_one(*it) != status_ok) whole = false;
  std::string ignored;
  if (whole) whole = flush_folders(folders, ignored) == status_ok;
  if (whole) {
    (void)folder_erase_host(record);
    erase_kept(moves);
  } else {
    tell_what_names_hold(moves, record);
  }
  return whole;
}

// A signal that came before any name changed, or while a step waited, ends the run with its
// number, after the commit was undone.
[[noreturn]] void end_by_held_signal() {
  end_by_signal(held_signal());
}

// The record is written once, as every write, under a staged name, and flushed and renamed to
// its own name as every step of the commit, each tried again while the file is busy: a record
// under its own name is always whole, and a run cut short while writing it leaves a staged
// leftover, which the sweep erases.
Status write_record(const std::string& record, const std::string& bytes, const std::string& dir) {
  DosFile file;
  std::string staged_path;
  Status status = folder_stage_record(record, bytes, file, staged_path);
  if (status == status_ok) status = repeat_while_busy(dir, [&] { return flush_file(file); });
  (void)close_file(file);
  if (status == status_ok)
    status = repeat_while_busy(dir, [&] { return folder_put(staged_path, record); });
  if (status != status_ok && !staged_path.empty()) (void)folder_erase_host(staged_path);
  return status;
}

// The commit stands once its record is erased and that erase is on the disk. Until then it
// can still be undone: a failure here undoes it like any other, so the exit code never says
// "failed" over files that changed.
Status drop_record(const std::string& record, const Folders& folders, std::string& where) {
  const std::string& dir = folders.dos.back();
  Status status = repeat_while_busy(dir, [&] { return folder_erase_host(record); });
  if (status == status_ok)
    status = repeat_while_busy(dir, [&] { return folder_flush(folders.host.back()); });
  if (status != status_ok) where = "flush " + dir;
  return status;
}

bool is_shown(const Move& move) {
  return move.slot >= 0 && staged[static_cast<size_t>(move.slot)].shown;
}

// A list longer than a generation's file may be could never be read back: it stays out, so
// that the generation can still put back the rest.
bool list_too_long(const Move& move) {
  uint64_t size = 0;
  return folder_host_size(move.kept, size) && size > generation_file_most;
}

// The host file a staged file handed to the commit is to replace; empty for one not staged.
const std::string& target_of(const StagedFile& file) {
  static const std::string none;
  return file.slot < 0 ? none : staged[static_cast<size_t>(file.slot)].target;
}

// The draft of the generation of what the commit replaced, made while its record stands: the
// files the order names, then the lists the shown files replaced.
GenerationDraft draft_replaced(const std::vector<Move>& moves, const GenerationOrder& order,
                               const std::string& system_host) {
  std::vector<KeptFile> kept;
  for (size_t i = 0; i < order.files.size(); ++i)
    for (const Move& move : moves)
      if (!move.kept.empty() && move.target == target_of(*order.files[i]))
        kept.push_back(KeptFile{move.kept, order.names[i], ""});
  size_t lists = 0;
  for (const Move& move : moves)
    if (!move.kept.empty() && is_shown(move) && !list_too_long(move))
      kept.push_back(KeptFile{move.kept, generation_list_name(++lists), move.target});
  return draft_generation(system_host, kept, order.command_line);
}

// What became of the old bytes of each list no area names that the commit replaced.
void note_unnamed_replaced(const std::vector<Move>& moves, int generation) {
  std::string kept;
  if (generation > 0)
    kept = "its old bytes are kept in generation " + std::to_string(generation);
  else if (dry_run() && generations_to_keep() > 0)
    kept = "its old bytes would be kept in the run's generation";
  else
    kept = generations_to_keep() > 0 ? "its old bytes are not kept"
                                     : "its old bytes are not kept (keep is 0)";
  const std::string too_long =
      "its old bytes are not kept (more than " + std::to_string(generation_file_most) + " bytes)";
  for (const Move& move : moves) {
    if (move.slot < 0) continue;
    const Staged& file = staged[static_cast<size_t>(move.slot)];
    if (!move.kept.empty() && file.shown && file.unnamed)
      console_note(file.dos_path + (dry_run() ? " holds" : " held") + " a list no area names; " +
                   (list_too_long(move) ? too_long : kept));
  }
}

void finish_commit(std::vector<Move>& moves, GenerationDraft* draft) {
  const int generation = draft ? keep_generation(*draft) : 0;
  note_unnamed_replaced(moves, generation);
  for (Move& move : moves) {
    if (!move.kept.empty() && !move.folder) (void)folder_erase_host(move.kept);
    forget_staged(move.slot);
  }
}

}  // namespace

Status create_staged(const std::string& path, StagedFile& file) {
  return stage_and_register(path, false, false, file);
}

Status create_shown(const std::string& path, StagedFile& file, bool unnamed) {
  return stage_and_register(path, true, unnamed, file);
}

Status stage_copy(const std::string& path, const std::string& backup, StagedFile& file) {
  file = StagedFile{};
  StagedPlace place;
  block_ending_signals(true);
  const Status status = stage_link(path, backup, file.file, place);
  if (status == status_ok) register_staged(file, place, false, false);
  block_ending_signals(false);
  return status;
}

void discard_staged(StagedFile& file) {
  if (file.file.is_open()) (void)close_file(file.file);
  if (file.slot >= 0 && staged[static_cast<size_t>(file.slot)].used)
    (void)folder_erase_host(staged[static_cast<size_t>(file.slot)].host_path);
  forget_staged(file.slot);
  file.slot = -1;
  file.file.pending.clear();
}

namespace {

// The commit of `moves` under a record named `record_prefix` in the system folder `dir` (host
// folder `system_host`), as put_in_place describes it. REQUIRES: signals are held.
Status commit_moves(std::vector<Move>& moves, const std::string& dir,
                    const std::string& system_host, const char* record_prefix, std::string& where,
                    const GenerationOrder* generation) {
  const Folders folders = folders_of(moves, system_host, dir);
  const std::string record = host_join(system_host, std::string(record_prefix) + folder_run_tag());

  Status status = prepare_moves(moves, where);
  // Written once every second name is made, so that it names them.
  const std::string record_bytes = encode_commit_record(steps_of(moves));
  if (status == status_ok && (status = write_record(record, record_bytes, dir)))
    where = "create " + dir;
  if (status == status_ok) status = flush_folders(folders, where);
  if (status != status_ok || held_signal() != 0) {
    erase_kept(moves);
    (void)folder_erase_host(record);
    if (held_signal() != 0) end_by_held_signal();
    release_signals();
    return status;
  }

  for (Move& move : moves) {
    if ((status = put_one(move))) {
      where = move.location;
      break;
    }
  }
  if (status == status_ok) status = flush_folders(folders, where);
  GenerationDraft draft;
  if (status == status_ok && generation) draft = draft_replaced(moves, *generation, system_host);
  bool record_gone = false;
  if (status == status_ok) {
    status = drop_record(record, folders, where);
    record_gone = true;
  }
  if (status != status_ok) {
    // A roll-back cut short needs the record the next run undoes it by; the draft goes first,
    // so that no moment leaves it beside a commit undone without its record.
    if (record_gone) (void)write_record(record, record_bytes, dir);
    discard_generation(draft);
    roll_back(moves, folders, record);
    if (status == status_critical && held_signal() != 0) end_by_held_signal();
    release_signals();
    return status;
  }
  finish_commit(moves, generation ? &draft : nullptr);
  if (!dry_run()) note_changes_in_place();
  release_signals();
  if (held_signal() != 0)
    console_note(std::string(signal_name(held_signal())) +
                 " came while the run put its files in place; the run's changes are in place");
  return status_ok;
}

}  // namespace

Status put_in_place(const std::vector<StagedFile*>& files,
                    const std::vector<std::string>& locations, const std::string& dir,
                    std::string& where, const GenerationOrder* generation) {
  std::string system_host;
  if (Status status = host_folder_of(dir, system_host)) {
    where = "flush " + dir;
    return status;
  }
  hold_signals();
  std::vector<Move> moves = gather_moves(files, locations);
  return commit_moves(moves, dir, system_host, undo_record_prefix, where, generation);
}

namespace {

// Flushes each of `folders` once, and the system folder `host_folder`.
Status flush_each(std::vector<std::string> folders, const std::string& host_folder) {
  folders.push_back(host_folder);
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const std::string& folder : folders)
    if (Status status = folder_flush(folder)) return status;
  return status_ok;
}

// Undoes the steps of an unfinished commit, latest first, each by `one` (put_back_step or the
// like), saying on standard error, after `note`, what it put back of `what`; the steps whose
// name holds a third file by now go to `left`. Then their folders and the system folder
// `host_folder` are flushed.
Status put_back_steps(const std::vector<CommitStep>& steps, const std::string& host_folder,
                      const std::function<Status(const CommitStep&, bool&, bool&)>& one,
                      const std::string& note, const std::string& what,
                      std::vector<const CommitStep*>& left) {
  std::vector<std::string> folders;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    bool put_back = false, left_kept = false;
    if (Status status = one(*it, put_back, left_kept)) return status;
    if (left_kept) left.push_back(&*it);
    if (put_back)
      console_note(note + "put back " + it->target +
                   " as it was before an earlier run that did not finish putting " + what +
                   " in place");
    folders.push_back(host_folder_part(it->target));
  }
  return flush_each(folders, host_folder);
}

// Undoes one step of an unfinished commit: afterwards the name holds what it held before that
// run, unless it holds a third file by now, which is left alone with the old file kept beside.
// `put_back` tells whether a name changed.
Status put_back_step(const CommitStep& step, bool& put_back, bool& left_kept) {
  FileId now, kept_id;
  const bool has = folder_file_id(step.target, now);
  const bool kept_there = !step.kept.empty() && folder_file_id(step.kept, kept_id);
  if (has && step.new_file.inode != 0 && now == step.new_file) {
    put_back = true;
    return step.kept.empty() ? folder_erase_host(step.target) : folder_put(step.kept, step.target);
  }
  if (!kept_there) return status_ok;
  if (has && now == step.old_file) return folder_erase_host(step.kept);  // it never changed
  if (!has) {
    put_back = true;
    return folder_put(step.kept, step.target);
  }
  left_kept = true;
  return status_ok;
}

// The file a name held before the earlier run, where another file holds the name by now, is
// that state's only copy, which the sweep of leftovers would take for a staged file: a board
// file of the system folder, or a list (every other name a record the run acts on may hold),
// is drafted as a generation, numbered once the record is gone (or by the run after, when this
// one ends before); a list too long for a generation stays where it is kept.
GenerationDraft keep_left_behind(const std::vector<const CommitStep*>& left,
                                 const std::string& host_folder) {
  std::vector<KeptFile> files;
  std::vector<const CommitStep*> kept_as_generation;
  const BoardFolders board = board_folders(host_folder);
  size_t lists = 0;
  for (const CommitStep* step : left) {
    const std::string folder = host_folder_part(step->target);
    const std::string base = step->target.substr(folder.size() + 1);
    const std::string name = folder == host_folder ? generation_file_name(base) : "";
    uint64_t size = 0;
    if (!name.empty())
      files.push_back(KeptFile{step->kept, name, ""});
    else if (is_board_list(base, host_real_path(folder), board) &&
             folder_host_size(step->kept, size) && size <= generation_file_most)
      files.push_back(KeptFile{step->kept, generation_list_name(++lists), step->target});
    else
      continue;
    kept_as_generation.push_back(step);
  }
  GenerationDraft draft = draft_generation(host_folder, files, left_behind_command);
  for (const CommitStep* step : left) {
    const bool in_draft = !draft.making.empty() &&
                          std::find(kept_as_generation.begin(), kept_as_generation.end(), step) !=
                              kept_as_generation.end();
    console_note(step->target +
                 " holds another file than either run left there, so the file it held before "
                 "the earlier run " +
                 (in_draft ? "is kept as generation " + std::to_string(draft.number)
                           : "stays as " + step->kept));
  }
  return draft;
}

Status put_back_record(const std::string& record_path, const std::vector<CommitStep>& steps,
                       const std::string& host_folder) {
  std::vector<const CommitStep*> left;
  if (Status status = put_back_steps(steps, host_folder, put_back_step, "", "its files", left))
    return status;
  // The generation drafted for the commit undone would otherwise be taken for one that stood.
  if (Status status = discard_drafts(host_folder)) return status;
  GenerationDraft draft = keep_left_behind(left, host_folder);
  if (Status status = folder_erase_host(record_path)) return status;
  if (Status status = folder_flush(host_folder)) return status;
  keep_generation(draft);
  return status_ok;
}

// The status a record the run refuses ends the put-back with, its judgement's line as the note;
// 0 when the run refuses none of them.
Status first_refusal(const std::vector<FoundRecord>& records, const std::string& dir) {
  for (const FoundRecord& found : records)
    if (found.judged.status != status_ok) {
      Status refused = at(found.judged.status, "put back " + dir);
      refused.note = found.judged.trouble;
      return refused;
    }
  return status_ok;
}

std::vector<FoundRecord> judge_records(const std::string& host_folder) {
  std::vector<FoundRecord> found;
  for (const std::string& record : folder_own_files(host_folder, undo_record_prefix))
    found.push_back(FoundRecord{record, judge_commit_record(record, host_folder)});
  return found;
}

}  // namespace

Status settle_unfinished_commit(const std::string& dir, const std::string& host_folder) {
  // Every record is judged before any is acted on, so that one the run refuses finds the
  // board as it was.
  const std::vector<FoundRecord> records = judge_records(host_folder);
  if (Status refused = first_refusal(records, dir)) return refused;
  for (const FoundRecord& found : records) {
    if (Status status = put_back_record(found.record, found.judged.steps, host_folder)) {
      console_note("what an earlier run replaced could not all be put back; " + found.record +
                   " and the files it names stay for the next run");
      return at(status, "put back " + dir);
    }
  }
  // A dry run leaves the drafts a put-back erases, which are no generation to number.
  if (!dry_run() || records.empty()) settle_unfinished_generations(host_folder);
  return status_ok;
}

std::vector<FoundRecord> unfinished_commits(const std::string& dir) {
  std::string host_folder;
  if (host_folder_of(dir, host_folder) != status_ok) return {};
  return judge_records(host_folder);
}

// --- The catalogue ------------------------------------------------------------------------------

namespace {

std::string dos_parent_of(const std::string& dos_dir) {
  const std::string bare = dos_dir.back() == '\\' ? dos_dir.substr(0, dos_dir.size() - 1) : dos_dir;
  return bare.substr(0, bare.rfind('\\') + 1);
}

std::string dos_last_name(const std::string& dos_dir) {
  const std::string bare = dos_dir.back() == '\\' ? dos_dir.substr(0, dos_dir.size() - 1) : dos_dir;
  return bare.substr(bare.rfind('\\') + 1);
}

Move folder_move(const StagedFolder& folder) {
  Move move;
  move.from = folder.host_path;
  move.target = folder.target;
  move.location = "rename " + folder.dos_path;
  move.dos_folder = dos_parent_of(folder.dos_path);
  move.folder = true;
  return move;
}

}  // namespace

Status staged_folder_for(const std::string& dos_dir, StagedFolder& folder) {
  folder = StagedFolder{};
  std::string parent;
  if (Status status = host_folder_of(dos_parent_of(dos_dir), parent)) return status;
  std::string target;
  if (host_folder_of(dos_dir, target) != status_ok)
    target = host_join(parent, dos_last_name(dos_dir));
  folder.target = target;
  folder.dos_path = dos_dir;
  return status_ok;
}

Status create_staged_folder(StagedFolder& folder) {
  const std::string spare = folder_spare_name(folder.target);
  bool exists = false, replaced = false;
  if (folder_check_hidden(spare, exists) == status_ok && exists &&
      folder_check_hidden(folder.target, replaced) == status_ok && replaced &&
      folder_kept_alike(spare, folder.target)) {
    folder.host_path = folder_staged_name(folder.target);
    if (folder_put_new(spare, folder.host_path) == status_ok) {
      folder.reused = true;
      for (const FolderEntry& entry : folder_entries(folder.host_path))
        folder.left.insert(entry.name);
      return status_ok;
    }
  }
  // A spare that cannot serve goes: it is a leftover like any other.
  if (exists) (void)folder_erase_tree(spare);
  return folder_make_staged(folder.target, folder.host_path);
}

Status create_in_staged_folder(StagedFolder& folder, const std::string& name, DosFile& file) {
  file = DosFile{};
  const std::string path = host_join(folder.host_path, name);
  const Status status = folder.reused && folder.left.erase(name) > 0
                            ? folder_rewrite(path, file)
                            : folder_create_new(path, file);
  file.dos_path = folder.dos_path + name;
  return status;
}

Status close_in_staged_folder(const StagedFolder& folder, DosFile& file) {
  Status status = flush_buffer(file);
  if (status == status_ok && folder.reused) status = folder_cut_at_end(file);
  const Status closed = close_file(file);
  return status != status_ok ? status : closed;
}

bool replaces_folder(const StagedFolder& folder) {
  bool exists = false;
  return folder_check_hidden(folder.target, exists) == status_ok && exists;
}

std::vector<FolderEntry> entries_replaced(const StagedFolder& folder) {
  bool exists = false;
  if (folder_check_hidden(folder.target, exists) != status_ok || !exists) return {};
  return folder_entries(folder.target);
}

Status carry_into_staged_folder(StagedFolder& folder, const std::string& name) {
  const std::string path = host_join(folder.host_path, name);
  if (folder.reused && folder.left.erase(name) > 0)
    if (Status status = folder_erase_tree(path)) return status;
  return folder_second_name(host_join(folder.target, name), path);
}

namespace {

// What a spare folder taken for the staged one held that the run did not write: the pages of
// areas no longer shown, the old second links, anything planted there.
Status clear_left(StagedFolder& folder) {
  for (const std::string& name : folder.left)
    if (Status status = folder_erase_tree(host_join(folder.host_path, name))) return status;
  folder.left.clear();
  return status_ok;
}

// A staged folder no longer wanted, or the old folder at the staged name once the commit stands,
// waits under its spare name for the next run; where it cannot, it goes.
void keep_as_spare(const StagedFolder& folder) {
  const std::string spare = folder_spare_name(folder.target);
  bool exists = false;
  if (folder_check_hidden(spare, exists) == status_ok && exists) (void)folder_erase_tree(spare);
  if (folder_put_new(folder.host_path, spare) != status_ok)
    (void)folder_erase_tree(folder.host_path);
}

}  // namespace

void discard_staged_folder(StagedFolder& folder) {
  if (!folder.host_path.empty()) keep_as_spare(folder);
  folder.host_path.clear();
}

Status put_catalogue_in_place(const std::vector<StagedFile*>& files, StagedFolder* folder,
                              const std::string& dir, std::string& where) {
  std::string system_host;
  if (Status status = host_folder_of(dir, system_host)) {
    where = "flush " + dir;
    return status;
  }
  const bool with_folder = folder != nullptr && !folder->host_path.empty();
  if (with_folder)
    if (Status status = clear_left(*folder)) {
      where = "erase " + folder->dos_path;
      discard_staged_folder(*folder);
      return status;
    }
  hold_signals();
  std::vector<Move> moves;
  if (with_folder) moves.push_back(folder_move(*folder));
  std::vector<std::string> locations;
  for (const StagedFile* file : files) locations.push_back("rename " + file->file.dos_path);
  add_handed_moves(files, locations, moves);
  const Status status =
      commit_moves(moves, dir, system_host, catalogue_record_prefix, where, nullptr);
  if (with_folder) {
    // The staged name holds the old folder once the commit stands, the new one when it was
    // undone or never began; a roll-back that failed leaves it to the record.
    const Move& swapped = moves.front();
    if (status == status_ok ? !swapped.kept.empty() : !swapped.done || swapped.undone)
      keep_as_spare(*folder);
    folder->host_path.clear();
  }
  return status;
}

namespace {

// Undoes the step of an unfinished catalogue commit that swapped its web folder in: afterwards
// the folder's name holds what it held before that run, unless it holds a third thing by now,
// which is left alone; the new pages go. `put_back` tells whether the name changed.
Status put_back_folder(const CommitStep& step, bool& put_back) {
  FileId now, kept;
  const bool has = folder_file_id(step.target, now);
  const bool has_kept = !step.kept.empty() && folder_file_id(step.kept, kept);
  const bool held = !(step.old_file == FileId{});
  if (has && now == step.new_file) {
    if (!held) {
      put_back = true;
      return take_folder_away(step.target);
    }
    if (!has_kept || !(kept == step.old_file)) {
      console_note("catalogue: " + step.target +
                   " holds the new pages of an earlier run, and the folder it replaced is gone; "
                   "it stays as it is");
      return status_ok;
    }
    put_back = true;
    if (Status status = swap_folders(step.target, step.kept)) return status;
    return folder_erase_tree(step.kept);
  }
  if (has_kept && kept == step.new_file) return folder_erase_tree(step.kept);  // never swapped
  if (!has && has_kept && kept == step.old_file) {
    put_back = true;
    return folder_put_new(step.kept, step.target);
  }
  return status_ok;
}

Status put_back_catalogue(const FoundRecord& found, const std::vector<CatalogueTarget>& targets,
                          const std::string& host_folder) {
  const auto one = [&](const CommitStep& step, bool& put_back, bool& left_kept) {
    return targets[static_cast<size_t>(catalogue_target_of(step, targets))].folder
               ? put_back_folder(step, put_back)
               : put_back_step(step, put_back, left_kept);
  };
  std::vector<const CommitStep*> left;
  if (Status status = put_back_steps(found.judged.steps, host_folder, one,
                                     "catalogue: ", "the catalogue", left))
    return status;
  // The catalogue is written afresh right after: an old file that a third one replaced by now
  // is no state of the board's to keep.
  for (const CommitStep* step : left) {
    console_note("catalogue: " + step->target +
                 " holds another file than either run left there; it stays, and the old one goes");
    (void)folder_erase_host(step->kept);
  }
  if (Status status = folder_erase_host(found.record)) return status;
  return folder_flush(host_folder);
}

}  // namespace

Status settle_unfinished_catalogue(const std::string& dir,
                                   const std::vector<CatalogueTarget>& targets) {
  std::string host_folder;
  if (Status status = host_folder_of(dir, host_folder)) return at(status, "put back " + dir);
  std::vector<FoundRecord> records;
  for (const std::string& record : folder_own_files(host_folder, catalogue_record_prefix))
    records.push_back(FoundRecord{record, judge_catalogue_record(record, host_folder, targets)});
  if (Status refused = first_refusal(records, dir)) return refused;
  for (const FoundRecord& found : records) {
    if (dry_run()) {
      console_note("catalogue: would put back what " + found.record +
                   " names, the catalogue an earlier run did not finish putting in place");
      continue;
    }
    if (Status status = put_back_catalogue(found, targets, host_folder)) {
      Status failed = at(status, "put back " + dir);
      failed.note = "what an earlier run replaced of the catalogue could not all be put back; " +
                    found.record + " and the files it names stay for the next run";
      return failed;
    }
  }
  return status_ok;
}

CatalogueTarget catalogue_target_at(const std::string& path, bool folder) {
  const std::string dos_folder = folder ? dos_parent_of(path) : dos_folder_part(path);
  const std::string name = folder ? dos_last_name(path) : path.substr(path.rfind('\\') + 1);
  std::string host;
  CatalogueTarget target;
  if (host_folder_of(dos_folder, host) == status_ok) target.real_folder = host_real_path(host);
  target.dos_name = dos_upper(name);
  target.folder = folder;
  // The web folder may stand under a host name of another spelling than its DOS path's.
  std::string found;
  if (folder && host_folder_of(path, found) == status_ok)
    target.dos_name = dos_upper(found.substr(found.rfind('/') + 1));
  return target;
}

void spare_catalogue_leftovers(const std::string& host_folder) {
  for (const std::string& record : folder_own_files(host_folder, catalogue_record_prefix)) {
    LeftFile found;
    std::vector<CommitStep> steps;
    if (folder_read_left(record, most_record_bytes, found) != status_ok ||
        !decode_commit_record(found.bytes, steps))
      continue;
    for (const CommitStep& step : steps)
      if (!step.kept.empty()) folder_spare(step.kept);
  }
}

// The one change to a host folder made outside the folder backend: a signal handler may call
// nothing that allocates or takes a lock.
void end_staged_files() {
  for (const Staged& file : staged)
    if (file.used) unlink(file.host_path.c_str());
}
