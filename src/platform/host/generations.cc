// The generation folder: drafting a generation during a commit and numbering it once the
// commit stands, numbering the whole drafts of killed runs, letting old ones go, reading them
// back. Every change to a host folder is a call of the folder backend.
#include "platform/host/generations.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/console.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/dos_status.h"
#include "platform/drive/dry_run.h"
#include "platform/drive/file_system.h"
#include "platform/drive/host_changes.h"
#include "platform/drive/host_paths.h"
#include "platform/drive/text_fields.h"
#include "platform/host/commit_record.h"
#include "platform/host/settings.h"

namespace {

// "HOSTFILE: reason" of a failure, for the notes of generations not kept or not read.
std::string failure_text(const Status& failure) {
  const std::string why = host_failure_text(failure);
  return failure.host_path.empty() ? why : failure.host_path + ": " + why;
}

// Without a slash, rfind answers npos, and npos + 1 wraps to 0, so a bare name comes back whole.
std::string name_part(const std::string& host_path) {
  return host_path.substr(host_path.rfind('/') + 1);
}

// The entries of a hidden folder, without "." and "..".
std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> entries;
  for (const std::string& path : folder_own_files(folder, "")) {
    const std::string name = name_part(path);
    // Callers erase what this answers, so "." or ".." let through would aim an erase at the folder
    // itself or at its parent.
    if (name != "." && name != "..") entries.push_back(path);
  }
  return entries;
}

// Erases a generation's folder and what it holds; the name it has is one no listing shows.
Status erase_generation_folder(const std::string& folder) {
  // The contents go first and the folder last. The first failure stops the work and is returned,
  // with the remaining files and the folder left in place.
  for (const std::string& path : entries_of(folder))
    if (Status status = folder_erase_host(path)) return status;
  return folder_erase_hidden(folder);
}

// The numbers of the generations in `top`. A link or a file under a generation's name is no
// generation and is left alone; with `name_others`, standard error says so.
std::vector<int> whole_numbers(const std::string& top, bool name_others = false) {
  std::vector<int> numbers;
  for (const std::string& path : entries_of(top)) {
    const int number = generation_number_of(name_part(path));
    bool is_folder = false;
    // Drafts, ".gone-" folders and names such as "012" give 0 here and are passed over before the
    // check, so they never cause a note.
    if (number <= 0) continue;
    const Status checked = folder_check_hidden(path, is_folder);
    if (checked && name_others)
      console_note("generation " + std::to_string(number) + " is not read (" +
                   failure_text(checked) + ")");
    if (is_folder) numbers.push_back(number);
  }
  return numbers;
}

// Whether the generations folder `top` is there to be read; a link or anything but a folder in
// its place is named and never read through.
bool generations_readable(const std::string& top) {
  bool exists = false;
  const Status checked = folder_check_hidden(top, exists);
  // A check without failure leaves the answer to `exists`: a folder that is simply not there gives
  // false without a note.
  if (!checked) return exists;
  console_note("no generation is read (" + failure_text(checked) + ")");
  return false;
}

// The hidden folder of a draft begins so; what follows it is the number it is to get.
constexpr const char* draft_prefix = ".new-";

bool is_draft(const std::string& name) {
  // A match searched for from position 0 backwards can only lie at the start, so this tests the
  // prefix and nothing further in.
  return name.rfind(draft_prefix, 0) == 0;
}

// The number a draft's name gives it, 0 when it gives none.
int draft_number(const std::string& name) {
  const size_t from = std::strlen(draft_prefix);
  // For ".new-13.4711" the digits start at 5 and the next dot is at 7, which cuts out "13".
  // Without a second dot the count runs past the end and substr stops at the end of the name. The
  // name must have passed is_draft, since substr throws when it starts beyond the end.
  return generation_number_of(name.substr(from, name.find('.', from) - from));
}

int next_number(const std::string& top) {
  const std::vector<int> numbers = whole_numbers(top);
  // Gaps are not filled: 3, 5 and 6 give 7, so a higher number is a later generation. With none
  // left the count starts at 1.
  return numbers.empty() ? 1 : *std::max_element(numbers.begin(), numbers.end()) + 1;
}

// The oldest generations beyond the number kept. Each is renamed away before it is erased.
void drop_old(const std::string& top) {
  for (int number : generations_to_drop(whole_numbers(top), generations_to_keep())) {
    const std::string folder = host_join(top, std::to_string(number));
    // The leading dot makes generation_number_of answer 0, so from the rename on the folder is no
    // longer listed. If the run dies during the erase, settle_unfinished_generations finds the dot
    // name and erases the rest.
    const std::string going =
        host_join(top, ".gone-" + std::to_string(number) + "." + std::to_string(getpid()));
    Status status = folder_put_new(folder, going);
    if (!status) status = erase_generation_folder(going);
    // A failure is only noted; the loop goes on with the next number.
    if (status)
      console_note("generation " + std::to_string(number) + " in " + top +
                   " could not be erased (" + failure_text(status) + ")");
  }
}

std::string local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  // The format gives 19 characters for a four-digit year, which fits the buffer with its
  // terminator.
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

long areas_in(const std::vector<KeptFile>& files) {
  for (const KeptFile& file : files) {
    uint64_t size = 0;
    // A record takes 640 bytes and the division drops a partial one: 6400 bytes give 10 areas, and
    // so do 6500. Without a SysFile.Dat whose size can be read the answer is 0.
    if (file.name == "SysFile.Dat" && folder_host_size(file.kept, size))
      return static_cast<long>(size / 640);
  }
  return 0;
}

std::vector<std::string> lists_in(const std::vector<KeptFile>& files) {
  std::vector<std::string> lists;
  // The order is kept because about_text numbers the paths by their position. The lists must
  // therefore stand in `files` in the order of their List.N names.
  for (const KeptFile& file : files)
    if (!file.list_at.empty()) lists.push_back(file.list_at);
  return lists;
}

// A host path on one line of the about file, and back.
std::string escaped_path(const std::string& path) {
  std::string out;
  // "%" is escaped as well as LF, so that a path that really contains "%0A" is written "%250A" and
  // does not come back as a line break.
  for (char c : path) out += c == '%' ? "%25" : c == '\n' ? "%0A" : std::string(1, c);
  return out;
}

std::string unescaped_path(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The comparison succeeds only when all three characters are there, so text[i + 2] is in
    // range. The scan never looks again at what it wrote: "%250A" becomes "%0A" and stays so. Any
    // other "%" is copied as it stands.
    if (text.compare(i, 3, "%25") == 0 || text.compare(i, 3, "%0A") == 0) {
      out += text[i + 2] == '5' ? '%' : '\n';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

Status write_about(const std::string& path, const std::string& bytes) {
  DosFile about;
  Status status = folder_write_record(path, bytes, about);
  if (status == status_ok) status = flush_file(about);
  // The file is closed even when the write or the flush failed, and the status of that earlier
  // step is the one returned.
  if (about.is_open()) (void)close_file(about);
  return status;
}

// The second names of the kept files and the about file, each on the disk, and the draft's
// own entry in the generations folder.
Status fill_draft(const GenerationDraft& draft, const std::vector<KeptFile>& files,
                  const std::string& command_line) {
  const long areas = areas_in(files);
  Status status = folder_make_hidden(draft.making);
  for (const KeptFile& file : files) {
    // This catches a failure of the folder's making or of the file before; a failure at the last
    // file is caught by the checks after the loop.
    if (status != status_ok) return status;
    if (!file.kept.empty())
      status = folder_second_name(file.kept, host_join(draft.making, file.name));
  }
  // The about file comes last: a draft that holds one holds every file.
  if (status == status_ok)
    status = write_about(host_join(draft.making, generation_about_name),
                         about_text(local_time_now(), command_line, areas, lists_in(files)));
  // The draft's own names are flushed before its entry in the generations folder.
  if (status == status_ok) status = folder_flush(draft.making);
  if (status == status_ok) status = folder_flush(draft.top);
  return status;
}

void note_not_kept(const std::string& top, int number, const Status& failure) {
  console_note("the files this run replaced could not be kept as generation " +
               std::to_string(number) + " in " + top + " (" + failure_text(failure) + ")");
}

// A draft an earlier run left whole gets the next number.
void finish_draft(const std::string& top, const std::string& making) {
  // The number is reckoned afresh, not taken from the draft's name, because each draft numbered
  // before this one moves it on. With 12 the highest, drafts 13 and 14 become 13 and 14; if the
  // first cannot be renamed, the second becomes 13.
  const int number = next_number(top);
  Status status = folder_put_new(making, host_join(top, std::to_string(number)));
  if (status == status_ok) status = folder_flush(top);
  if (status != status_ok) {
    console_note("the files an earlier run replaced could not be kept as generation " +
                 std::to_string(number) + " in " + top + " (" + failure_text(status) +
                 "); the next run tries again");
    return;
  }
  console_note(std::string(dry_run() ? "would keep" : "kept") + " as generation " +
               std::to_string(number) + " in " + top +
               " the files an earlier run replaced, which it did not finish keeping");
}

bool any_kept(const std::vector<KeptFile>& files) {
  uint64_t size = 0;
  // One file that is still there is enough for a generation; an empty `kept` stands for nothing to
  // keep.
  for (const KeptFile& file : files)
    if (!file.kept.empty() && folder_host_size(file.kept, size)) return true;
  return false;
}

std::string generations_top(const std::string& dir, bool& found) {
  std::string host;
  found = host_folder_of(dir, host) == status_ok;
  return found ? host_join(host, generations_folder_name) : "";
}

// Whether the generations folder `top` is there, without a word: a link or anything but a
// folder in its place is no folder of drafts.
bool generations_there(const std::string& top) {
  bool exists = false;
  // Unlike generations_readable, this treats a failed check as "not there" and writes no note.
  return folder_check_hidden(top, exists) == status_ok && exists;
}

}  // namespace

int generations_to_keep() {
  return run_settings().keep;
}

GenerationDraft draft_generation(const std::string& system_host, const std::vector<KeptFile>& files,
                                 const std::string& command_line) {
  GenerationDraft draft;
  draft.top = host_join(system_host, generations_folder_name);
  bool exists = false;
  if (const Status checked = folder_check_hidden(draft.top, exists)) {
    console_note("the files this run replaced could not be kept in " + draft.top + " (" +
                 failure_text(checked) + ")");
    // With `top` cleared, the draft no longer carries the path of the refused place, so
    // keep_generation cannot drop old generations through it.
    draft.top.clear();
    return draft;
  }
  // `top` stays set although no draft is made, so keep_generation still drops old generations,
  // also when the keep setting was lowered to 0.
  if (generations_to_keep() <= 0 || !any_kept(files)) return draft;
  const Status made = exists ? Status{} : folder_make_hidden(draft.top);
  if (made) {
    console_note("the files this run replaced could not be kept in " + draft.top + " (" +
                 failure_text(made) + ")");
    return draft;
  }
  draft.number = next_number(draft.top);
  // For number 13 in process 4711 the name is ".new-13.4711". The process id keeps it apart from a
  // draft for the same number that another process left.
  draft.making = host_join(
      draft.top, draft_prefix + std::to_string(draft.number) + "." + std::to_string(getpid()));
  // fill_draft may stop halfway, so whatever it made is erased. The caller gets a draft with an
  // empty `making`, which keep_generation does not number.
  if (const Status filled = fill_draft(draft, files, command_line)) {
    note_not_kept(draft.top, draft.number, filled);
    discard_generation(draft);
  }
  return draft;
}

int keep_generation(GenerationDraft& draft) {
  int kept = 0;
  if (!draft.making.empty()) {
    // This rename is the moment the generation becomes listed; until then its dot name hides it
    // from whole_numbers.
    Status status =
        folder_put_new(draft.making, host_join(draft.top, std::to_string(draft.number)));
    if (status == status_ok) status = folder_flush(draft.top);
    if (status != status_ok) {
      note_not_kept(draft.top, draft.number, status);
      (void)erase_generation_folder(draft.making);
    } else {
      kept = draft.number;
    }
    // With `making` empty, a later discard_generation has nothing to erase.
    draft.making.clear();
  }
  // This runs whether or not a draft was numbered, and after the numbering, so that the new
  // generation counts among those that stay.
  if (folder_is_hidden_folder(draft.top)) drop_old(draft.top);
  return kept;
}

void discard_generation(GenerationDraft& draft) {
  if (!draft.making.empty()) (void)erase_generation_folder(draft.making);
  draft.making.clear();
}

Status discard_drafts(const std::string& system_host) {
  const std::string top = host_join(system_host, generations_folder_name);
  if (!generations_there(top)) return status_ok;
  // Only drafts go here. A ".gone-" folder is left for settle_unfinished_generations, and numbered
  // generations are not touched.
  for (const std::string& path : entries_of(top))
    if (is_draft(name_part(path)) && folder_is_hidden_folder(path))
      if (Status status = erase_generation_folder(path)) return status;
  return status_ok;
}

void settle_unfinished_generations(const std::string& system_host) {
  const std::string top = host_join(system_host, generations_folder_name);
  if (!generations_there(top)) return;
  std::vector<std::pair<int, std::string>> whole;
  for (const std::string& path : entries_of(top)) {
    const std::string name = name_part(path);
    // Numbered generations have no leading dot and are passed over; so is a dot name that is not a
    // real folder.
    if (name[0] != '.' || !folder_is_hidden_folder(path)) continue;
    uint64_t size = 0;
    // fill_draft writes the about file last, so its presence marks a whole draft. A draft without
    // one, or a ".gone-" folder, is erased.
    if (is_draft(name) && folder_host_size(host_join(path, generation_about_name), size))
      whole.emplace_back(draft_number(name), path);
    else
      (void)erase_generation_folder(path);
  }
  // Pairs compare by number first, so 9 comes before 10, which a sort of the names would reverse.
  // Older drafts thus get the lower new numbers.
  std::sort(whole.begin(), whole.end());
  for (const auto& draft : whole) finish_draft(top, draft.second);
  if (!whole.empty()) drop_old(top);
}

std::vector<GenerationInfo> list_generations(const std::string& dir) {
  std::vector<GenerationInfo> found;
  bool on_drive = false;
  const std::string top = generations_top(dir, on_drive);
  if (!on_drive || !generations_readable(top)) return found;
  std::vector<int> numbers = whole_numbers(top, true);
  std::sort(numbers.rbegin(), numbers.rend());
  for (int number : numbers) {
    // The status of the read is ignored, so a generation is listed even when its about file cannot
    // be read. From an empty text parse_about takes nothing, and `areas` stays -1.
    std::string text;
    (void)folder_read_record(
        host_join(host_join(top, std::to_string(number)), generation_about_name), text);
    found.push_back(parse_about(number, text));
  }
  return found;
}

Status read_generation_file(const std::string& dir, int number, const std::string& name,
                            std::string& bytes) {
  bool on_drive = false;
  const std::string top = generations_top(dir, on_drive);
  const std::string folder = host_join(top, std::to_string(number));
  if (!on_drive || number <= 0 || !generations_readable(top)) return status_no_more_entries;
  bool exists = false;
  if (const Status checked = folder_check_hidden(folder, exists))
    console_note("generation " + std::to_string(number) + " is not read (" + failure_text(checked) +
                 ")");
  if (!exists) return status_no_more_entries;
  const std::string path = host_join(folder, name);
  uint64_t size = 0;
  FileId id;
  // No size means no regular file to read. If something still holds the name, such as a link, the
  // answer is 5; if nothing does, it is 2.
  if (!folder_host_size(path, size))
    return folder_file_id(path, id) ? status_access_denied : status_file_not_found;
  if (size > generation_file_most) return status_heap_overflow;
  return folder_read_kept(path, bytes);
}

std::string generation_list_name(size_t slot) {
  return "List." + std::to_string(slot);
}

Status generation_list_place(const std::string& host_path, const std::string& system_dir,
                             std::string& dos_path) {
  std::string system_host;
  if (Status status = host_folder_of(system_dir, system_host)) return status;
  const size_t slash = host_path.rfind('/');
  // The path needs a folder part: a bare name has none, and for a file directly under "/" it would
  // be empty.
  if (slash == std::string::npos || slash == 0) return status_access_denied;
  // The folder is resolved first, so the test below judges the place a link leads to and not the
  // path as it was written down.
  const std::string real_folder = host_real_path(host_path.substr(0, slash));
  const std::string name = host_path.substr(slash + 1);
  if (real_folder.empty()) return status_path_not_found;
  std::string dos_folder;
  if (!is_board_list(name, real_folder, board_folders(system_host)) ||
      !dos_path_of_host(real_folder, dos_folder))
    return status_access_denied;
  // A drive's root already ends in a backslash: "C:\" and "FILES.1" join to "C:\FILES.1", while
  // "C:\BBS" needs one put between.
  dos_path = dos_folder + (dos_folder.back() == '\\' ? "" : "\\") + dos_upper(name);
  return status_ok;
}

std::string generation_file_name(const std::string& host_name) {
  // The spelling in this list is what is returned, and areas_in looks for exactly "SysFile.Dat",
  // so the two must stay alike.
  for (const char* name : {"SysFile.Dat", "SysFile.Idx", "Veskado.Imp"})
    if (dos_upper(host_name) == dos_upper(name)) return name;
  return "";
}

int generation_number_of(const std::string& host_name) {
  // A leading zero is refused because callers rebuild the folder name from the number: "012" would
  // turn into "12", another folder. The largest number of nine digits still fits an int.
  if (!all_digits(host_name, 9) || host_name[0] == '0') return 0;
  return std::atoi(host_name.c_str());
}

std::string about_text(const std::string& time, const std::string& command_line, long areas,
                       const std::vector<std::string>& lists) {
  std::string line = command_line;
  // parse_about splits at LF, so a line break in the command would start a line of its own and
  // could pass for another key. The blanks put in are not turned back on reading.
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::replace(line.begin(), line.end(), '\r', ' ');
  std::string text =
      "time " + time + "\ncommand " + line + "\nareas " + std::to_string(areas) + "\n";
  for (size_t k = 0; k < lists.size(); ++k)
    text += "list " + std::to_string(k + 1) + " " + escaped_path(lists[k]) + "\n";
  return text;
}

GenerationInfo parse_about(int number, const std::string& text) {
  GenerationInfo info;
  info.number = number;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without its LF is still read.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    // Only the first blank divides, so a time, a command or a path keeps its own blanks. When
    // "time", "command" or "areas" comes twice, the later line wins.
    const std::string key = line.substr(0, space), value = line.substr(space + 1);
    if (key == "time") info.time = value;
    if (key == "command") info.command_line = value;
    if (key == "areas" && all_digits(value, 9)) info.areas = std::atol(value.c_str());
    // The line must carry the next number due: with one list read the slot is "2 ", so "list 2 /x"
    // is taken and "list 3 /y" is passed over. A line with no path after the number is passed over
    // too.
    const std::string slot = std::to_string(info.lists.size() + 1) + " ";
    if (key == "list" && value.compare(0, slot.size(), slot) == 0 && value.size() > slot.size())
      info.lists.push_back(unescaped_path(value.substr(slot.size())));
  }
  return info;
}

std::vector<int> generations_to_drop(std::vector<int> numbers, int keep) {
  std::sort(numbers.rbegin(), numbers.rend());
  // Cast to size_t, a negative `keep` would become huge and nothing would be dropped; as 0 it
  // drops them all.
  if (keep < 0) keep = 0;
  if (numbers.size() <= static_cast<size_t>(keep)) return {};
  // The numbers now run downwards, so the first `keep` of them stay: of 3, 5, 6 and 9 with `keep`
  // 2, the answer is 5 and 3.
  return std::vector<int>(numbers.begin() + keep, numbers.end());
}
