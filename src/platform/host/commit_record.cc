#include "platform/host/commit_record.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/drive/dos_names.h"
#include "platform/drive/dos_status.h"
#include "platform/drive/file_system.h"
#include "platform/drive/host_paths.h"
#include "platform/drive/text_fields.h"

namespace {

const char* const first_line = "veskado commit 2";
// Records of the earlier form have no field for the kept file: it was a second link of the
// old file, so its id is the old file's. A run of this version still puts such a record back.
const char* const first_line_before = "veskado commit 1";
const char* const last_line = "end";

std::string escaped(const std::string& path) {
  std::string out;
  for (char c : path) {
    // The percent sign is escaped too, so a path that really holds "%09" is written "%2509" and
    // reads back as itself, not as a tab.
    if (c == '%')
      out += "%25";
    else if (c == '\t')
      out += "%09";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

bool unescaped(const std::string& text, std::string& path) {
  path.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      path += text[i];
      continue;
    }
    // A "%" at or next to the end yields fewer than two characters, which match none of the codes
    // and fail.
    const std::string code = text.substr(i + 1, 2);
    if (code == "25")
      path += '%';
    else if (code == "09")
      path += '\t';
    else if (code == "0A")
      path += '\n';
    else
      return false;
    i += 2;
  }
  return true;
}

std::string id_text(const FileId& id) {
  return std::to_string(id.device) + ":" + std::to_string(id.inode);
}

bool parse_number(const std::string& text, uint64_t& value) {
  if (!all_digits(text)) return false;
  char* end = nullptr;
  value = std::strtoull(text.c_str(), &end, 10);
  return *end == '\0';
}

bool parse_id(const std::string& text, FileId& id) {
  const size_t colon = text.find(':');
  return colon != std::string::npos && parse_number(text.substr(0, colon), id.device) &&
         parse_number(text.substr(colon + 1), id.inode);
}

bool parse_step(const std::string& line, bool earlier_form, CommitStep& step) {
  const std::vector<std::string> fields = split_text(line, '\t');
  if (fields.size() != (earlier_form ? 4u : 5u) || !unescaped(fields[0], step.target) ||
      step.target.empty() || !unescaped(fields[1], step.kept) ||
      !parse_id(fields[2], step.old_file) || !parse_id(fields[3], step.new_file))
    return false;
  if (earlier_form) {
    step.kept_file = step.kept.empty() ? FileId{} : step.old_file;
    return true;
  }
  return parse_id(fields[4], step.kept_file);
}

}  // namespace

std::string encode_commit_record(const std::vector<CommitStep>& steps) {
  std::string text = std::string(first_line) + "\n";
  for (const CommitStep& step : steps)
    text += escaped(step.target) + "\t" + escaped(step.kept) + "\t" + id_text(step.old_file) +
            "\t" + id_text(step.new_file) + "\t" + id_text(step.kept_file) + "\n";
  return text + last_line + "\n";
}

bool decode_commit_record(const std::string& bytes, std::vector<CommitStep>& steps) {
  steps.clear();
  if (bytes.empty() || bytes.back() != '\n') return false;
  std::vector<std::string> lines = split_text(bytes.substr(0, bytes.size() - 1), '\n');
  if (lines.size() < 2 || lines.back() != last_line) return false;
  const bool earlier_form = lines.front() == first_line_before;
  if (lines.front() != first_line && !earlier_form) return false;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    CommitStep step;
    if (!parse_step(lines[i], earlier_form, step)) return false;
    steps.push_back(step);
  }
  return true;
}

namespace {

// No "." or ".." and no empty name on the way: the path says plainly which folder it is in.
bool plain_path(const std::string& path) {
  if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
  const std::string ended = path + "/";
  return ended.find("//") == std::string::npos && ended.find("/./") == std::string::npos &&
         ended.find("/../") == std::string::npos;
}

std::string folder_part(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_part(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// The area files, their back-ups and the export list.
bool is_system_name(const std::string& upper) {
  for (const char* name :
       {"SYSFILE.DAT", "SYSFILE.IDX", "SYSFILE._DA", "SYSFILE._ID", "VESKADO.IMP"})
    if (upper == name) return true;
  return false;
}

// FILES. with up to three digits, or FIL, five digits and .BBS: the lists the scan writes.
bool is_list_name(const std::string& upper) {
  if (upper.compare(0, 6, "FILES.") == 0 && upper.size() <= 9)
    return upper.size() == 6 || all_digits(upper.substr(6));
  return upper.size() == 12 && upper.compare(0, 3, "FIL") == 0 && all_digits(upper.substr(3, 5)) &&
         upper.compare(8, 4, ".BBS") == 0;
}

bool on_a_drive(const std::string& real_folder, const BoardFolders& board) {
  for (const std::string& root : board.drive_roots)
    if (host_is_within(real_folder, root)) return true;
  return false;
}

std::string placement_trouble(const CommitStep& step, const std::string& real_folder,
                              const BoardFolders& board) {
  const std::string upper = dos_upper(name_part(step.target));
  if (real_folder.empty()) return "names " + step.target + ", in a folder that is not there";
  if (is_system_name(upper) && real_folder == board.system_folder) return "";
  if (is_board_list(upper, real_folder, board)) return "";
  return "names " + step.target + ", outside the board";
}

std::string kept_trouble(const CommitStep& step) {
  const bool held = !(step.old_file == FileId{});
  if (held != !step.kept.empty() || step.kept.empty() != (step.kept_file == FileId{}))
    return "names " + step.target + " with a kept file that does not go with what it held";
  if (step.kept.empty()) return "";
  if (!plain_path(step.kept)) return "names " + step.kept + ", which is no plain absolute path";
  const std::string name = name_part(step.kept);
  if (folder_part(step.kept) != folder_part(step.target) ||
      name.compare(0, std::strlen(staged_prefix), staged_prefix) != 0 ||
      name.compare(0, std::strlen(undo_record_prefix), undo_record_prefix) == 0 ||
      name.compare(0, std::strlen(catalogue_record_prefix), catalogue_record_prefix) == 0)
    return "keeps what " + step.target + " held as " + step.kept +
           ", which is no hidden name of this program's beside it";
  return "";
}

}  // namespace

const char* left_kind_words(LeftKind kind) {
  switch (kind) {
    case LeftKind::link:
      return "a symbolic link";
    case LeftKind::folder:
      return "a folder";
    case LeftKind::fifo:
      return "a fifo";
    case LeftKind::regular:
    case LeftKind::other:
      break;
  }
  return "no regular file";
}

BoardFolders board_folders(const std::string& system_folder) {
  BoardFolders board;
  board.system_folder = host_real_path(system_folder);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const DriveReport drive = drive_report(letter);
    if (drive.named && drive.folder) board.drive_roots.push_back(drive.host_text);
  }
  return board;
}

bool is_board_list(const std::string& name, const std::string& real_folder,
                   const BoardFolders& board) {
  if (real_folder.empty() || !on_a_drive(real_folder, board)) return false;
  // The lists a sysop keeps, which --update-lists writes, lie in the download and lists
  // folders; in the system folder only the program's own names are the board's lists.
  return is_list_name(dos_upper(name)) ||
         (real_folder != board.system_folder && is_kept_list_name(name));
}

std::string foreign_step(const CommitStep& step, const std::string& real_folder,
                         const BoardFolders& board) {
  if (!plain_path(step.target)) return "names " + step.target + ", which is no plain absolute path";
  std::string trouble = placement_trouble(step, real_folder, board);
  if (trouble.empty()) trouble = kept_trouble(step);
  return trouble;
}

namespace {

// Why the file found under a record's name is none the program wrote, before a byte of it is
// taken for a record; empty when it may be one.
std::string file_trouble(const LeftFile& found, const std::string& system_folder) {
  if (found.kind != LeftKind::regular) return std::string("is ") + left_kind_words(found.kind);
  // A run of root's that was cut short leaves a record of root's, which no other user can
  // have made, so a run of the board's user may act on it too.
  uint32_t folder_owner = 0;
  const bool folder_known = folder_host_owner(system_folder, folder_owner);
  if (found.owner != geteuid() && found.owner != 0 &&
      !(folder_known && found.owner == folder_owner))
    return "belongs to user " + std::to_string(found.owner) +
           ", neither the user of this run nor the owner of " + system_folder;
  if (found.size > most_record_bytes)
    return "holds " + std::to_string(found.size) + " bytes, more than any record of a commit";
  return "";
}

// The kept file a step names, when it is there, is the one the record says it is.
std::string kept_file_trouble(const CommitStep& step) {
  FileId id;
  uint64_t size = 0;
  if (step.kept.empty() || !folder_file_id(step.kept, id)) return "";
  if (folder_host_size(step.kept, size) && id == step.kept_file) return "";
  return "names " + step.kept + " as what " + step.target + " held, but it is another file";
}

std::string steps_trouble(const std::vector<CommitStep>& steps, const std::string& system_folder) {
  const BoardFolders board = board_folders(system_folder);
  for (const CommitStep& step : steps) {
    const std::string real_folder =
        plain_path(step.target) ? host_real_path(folder_part(step.target)) : "";
    std::string trouble = foreign_step(step, real_folder, board);
    if (trouble.empty()) trouble = kept_file_trouble(step);
    if (!trouble.empty()) return trouble;
  }
  return "";
}

RecordJudgement refused(const std::string& record, const std::string& why) {
  return RecordJudgement{status_access_denied,
                         record + " is not this program's record of a commit: it " + why +
                             "; look at it and erase it by hand",
                         {}};
}

RecordJudgement unreadable(const std::string& record, const std::string& why) {
  return RecordJudgement{status_read_fault,
                         record + " cannot be read whole as the record of a commit (" + why +
                             "), so a commit an earlier run began may be half done and the old "
                             "files it kept stay; look at it, put back what it names by hand "
                             "if need be, and erase it",
                         {}};
}

// The steps of the record at `record` when it is a whole record in a file the program may have
// written; otherwise the judgement that refuses it.
RecordJudgement read_record(const std::string& record, const std::string& system_folder) {
  LeftFile found;
  if (const Status read = folder_read_left(record, most_record_bytes, found))
    return unreadable(record, host_failure_text(read));
  std::string trouble = file_trouble(found, system_folder);
  if (!trouble.empty()) return refused(record, trouble);
  RecordJudgement judged;
  if (!decode_commit_record(found.bytes, judged.steps))
    return unreadable(record, "it is damaged or cut short");
  return judged;
}

// Why a step of the catalogue's record is none the run asking for `targets` makes; empty when
// it is one.
std::string catalogue_step_trouble(const CommitStep& step,
                                   const std::vector<CatalogueTarget>& targets) {
  const int target = catalogue_target_of(step, targets);
  if (target < 0)
    return "names " + step.target + ", which is none of the catalogue's files this run writes";
  std::string trouble = kept_trouble(step);
  // A staged folder holds the old pages or the new ones as the swap goes: the put-back tells
  // them apart by what the record says of each.
  if (trouble.empty() && !targets[static_cast<size_t>(target)].folder)
    trouble = kept_file_trouble(step);
  return trouble;
}

}  // namespace

RecordJudgement judge_commit_record(const std::string& record, const std::string& system_folder) {
  RecordJudgement judged = read_record(record, system_folder);
  if (judged.status != status_ok) return judged;
  const std::string trouble = steps_trouble(judged.steps, system_folder);
  if (!trouble.empty()) return refused(record, trouble);
  return judged;
}

int catalogue_target_of(const CommitStep& step, const std::vector<CatalogueTarget>& targets) {
  if (!plain_path(step.target)) return -1;
  const std::string real_folder = host_real_path(folder_part(step.target));
  const std::string name = dos_upper(name_part(step.target));
  for (size_t i = 0; i < targets.size(); ++i)
    if (!real_folder.empty() && real_folder == targets[i].real_folder &&
        name == targets[i].dos_name)
      return static_cast<int>(i);
  return -1;
}

RecordJudgement judge_catalogue_record(const std::string& record, const std::string& system_folder,
                                       const std::vector<CatalogueTarget>& targets) {
  RecordJudgement judged = read_record(record, system_folder);
  if (judged.status != status_ok) return judged;
  for (const CommitStep& step : judged.steps) {
    const std::string trouble = catalogue_step_trouble(step, targets);
    if (!trouble.empty()) return refused(record, trouble);
  }
  return judged;
}
