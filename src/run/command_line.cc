#include "run/command_line.h"

#include <algorithm>

#include "areas/levels.h"
#include "platform/base/code_page.h"
#include "platform/base/console.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/file_system.h"
#include "platform/host/process.h"
#include "platform/host/settings.h"

namespace {

constexpr size_t text_max = 255;  // every text of the command line: values and directories
constexpr size_t scan_path_max = 79;
constexpr size_t list_name_max = 12;
constexpr size_t list_dir_max = 30;    // COPYFBBS and CREATEFBBS, with their backslash
constexpr size_t upload_dir_max = 39;  // with its backslash; the zero makes 40
constexpr int group_max = 255;

bool ends_with_backslash(const std::string& text) {
  return !text.empty() && text.back() == '\\';
}

// The current directory goes back to where the run started; without it no later phase could
// trust its relative paths, so a failure ends the run.
Status return_to(const std::string& start_dir) {
  return at(change_directory(start_dir), "change to " + start_dir);
}

bool drive_relative(const std::string& path) {
  return path.size() > 2 && path[1] == ':' && path[2] != '\\';
}

// A change of directory for the test of argument 1, true when it changed. A drive that answers
// 100 (a damaged CD) has the directory but cannot read it: that is a read fault, which fails
// as any other does, not a sign that the word was meant as a command.
Status tested_change(const std::string& path, bool& changed) {
  const Status status = change_directory(path);
  changed = status == status_ok;
  if (status == status_read_fault) return at(status, "change directory to " + full_path(path));
  return status_ok;
}

// Changes into the path to see whether it is a directory, and sets `result` to it, or empty
// when the change fails. The tested drive keeps its own current directory, as every drive does
// through the run. A path such as E:CD is relative to E:'s current directory; it is answered as
// the full path it reached, so the scan later finds the same folder.
Status tested_directory(const std::string& path, std::string& result) {
  result.clear();
  std::string drive_dir;
  bool changed = false;
  if (path.size() >= 2 && path[1] == ':') {
    if (Status status = tested_change(path.substr(0, 2), changed)) return status;
    if (!changed) return status_ok;
    drive_dir = current_directory();
  }
  if (Status status = tested_change(path, changed)) return status;
  if (changed) result = drive_relative(path) ? cut_to(current_directory(), scan_path_max) : path;
  if (!drive_dir.empty()) (void)change_directory(drive_dir);
  return status_ok;
}

// The part of argument 1 that turns it into a full or relative path, before it is tested.
Status scan_path_text(const std::string& argument, const std::string& start_dir,
                      std::string& path) {
  path = dos_upper(cut_to(argument, scan_path_max));
  if (path == ".") {
    path = start_dir;
  } else if (path == "..") {
    if (change_directory("..") != status_ok) {
      path.clear();
      return status_ok;
    }
    path = cut_to(current_directory(), scan_path_max);
    if (Status status = return_to(start_dir)) return status;
  }
  if (!path.empty() && path[0] == '\\') {
    path = cut_to(start_dir.substr(0, 2) + path, scan_path_max);
  } else if (path.size() >= 2 && path[1] != ':') {
    std::string joined = ends_with_backslash(start_dir) ? start_dir : start_dir + "\\";
    path = cut_to(joined + path, scan_path_max);
  }
  if (ends_with_backslash(path)) path.pop_back();
  return status_ok;
}

// --- Command words -----------------------------------------------------------------------

enum class Command {
  quiet,
  level,
  download_level,
  upload_level,
  group,
  copy_dir,
  upload_dir,
  create_dir,
  look,
  number_f0,
  number_f1,
  number_f00,
  number_f01,
  purge,
  renumber,
  hide,
  dupes,
  label,
  export_list,
  import_list,
  sort_name,
  sort_path,
  flag,
};

struct Keyword {
  const char* word;
  Command command;
  bool takes_value;
};

// Compared in this order; the first equal word applies.
const Keyword keywords[] = {
    {"-Q", Command::quiet, false},
    {"LEV", Command::level, true},
    {"LEVDOWN", Command::download_level, true},
    {"LEVUP", Command::upload_level, true},
    {"GROUP", Command::group, true},
    {"COPYFBBS", Command::copy_dir, true},
    {"UPLOAD", Command::upload_dir, true},
    {"CREATEFBBS", Command::create_dir, true},
    {"LOOK", Command::look, true},
    {"F0", Command::number_f0, false},
    {"F1", Command::number_f1, false},
    {"F00", Command::number_f00, false},
    {"F01", Command::number_f01, false},
    {"PURGE", Command::purge, false},
    {"RENUMBER", Command::renumber, false},
    {"HIDE", Command::hide, false},
    {"DUPES", Command::dupes, false},
    {"LABEL", Command::label, false},
    {"EXPORT", Command::export_list, false},
    {"IMPORT", Command::import_list, false},
    {"SORT:N", Command::sort_name, false},
    {"SORT:D", Command::sort_path, false},
    {"FLAG", Command::flag, true},
};

const Keyword* find_keyword(const std::string& argument) {
  std::string word = dos_upper(argument);
  for (const Keyword& keyword : keywords) {
    if (word == keyword.word) return &keyword;
  }
  return nullptr;
}

bool set_level(const std::string& value, SecurityLevel& level) {
  level = parse_level(value);
  return level != 0;
}

bool set_group(const std::string& value, int& group) {
  long long number = 0;
  if (!parse_whole_number(value, number) || number < 0 || number > group_max) return false;
  group = static_cast<int>(number);
  return true;
}

// FLAG letters and the attribute bits they set; C sets new_c_attribute instead, and no letter
// sets the bit of value 16.
struct FlagLetter {
  char letter;
  uint8_t bit;
};
const FlagLetter flag_letters[] = {
    {'F', 1}, {'N', 2}, {'K', 4}, {'P', 8}, {'S', 32}, {'D', 64}, {'G', 128},
};

bool add_flag(char letter, RunOptions& options) {
  if (letter == 'C') {
    options.new_c_attribute = 1;
    return true;
  }
  for (const FlagLetter& flag : flag_letters) {
    if (flag.letter == letter) {
      options.new_attributes |= flag.bit;
      return true;
    }
  }
  return false;
}

// FLAG letters add to those of earlier FLAG words.
bool add_flags(const std::string& letters, RunOptions& options) {
  for (char letter : dos_upper(letters)) {
    if (!add_flag(letter, options)) return false;
  }
  return true;
}

// False means the usage stop.
bool apply(Command command, const std::string& value, RunOptions& options) {
  switch (command) {
    case Command::quiet:
      options.quiet = true;
      break;
    case Command::level:
      return set_level(value, options.new_level);
    case Command::download_level:
      return set_level(value, options.new_download_level);
    case Command::upload_level:
      return set_level(value, options.new_upload_level);
    case Command::group:
      return set_group(value, options.new_group);
    case Command::copy_dir:
      options.copy_dir = value;
      break;
    case Command::upload_dir:
      options.upload_dir = value;
      break;
    case Command::create_dir:
      options.create_dir = value;
      break;
    case Command::look:
      options.list_name = cut_to(value, list_name_max);
      break;
    case Command::number_f0:
      options.number_mode = 1;
      break;
    case Command::number_f1:
      options.number_mode = 2;
      break;
    case Command::number_f00:
      options.number_mode = 3;
      break;
    case Command::number_f01:
      options.number_mode = 4;
      break;
    case Command::purge:
      options.purge = true;
      break;
    case Command::renumber:
      options.renumber = true;
      break;
    case Command::hide:
      options.hide = true;
      break;
    case Command::dupes:
      options.dupes = true;
      break;
    case Command::label:
      options.add_label = true;
      break;
    case Command::export_list:
      options.export_list = true;
      break;
    case Command::import_list:
      options.import_list = true;
      break;
    case Command::sort_name:
      options.sort_mode = 1;
      break;
    case Command::sort_path:
      options.sort_mode = 2;
      break;
    case Command::flag:
      return add_flags(value, options);
  }
  return true;
}

// The option a command's value is kept in when that value may be cut to fit its field, or
// none for the values that are refused rather than cut.
const std::string* kept_value(Command command, const RunOptions& options) {
  switch (command) {
    case Command::copy_dir:
      return &options.copy_dir;
    case Command::create_dir:
      return &options.create_dir;
    case Command::upload_dir:
      return &options.upload_dir;
    case Command::look:
      return &options.list_name;
    default:
      return nullptr;
  }
}

// The run goes on with a cut value as it always has, but the sysop hears once what was kept:
// a LOOK name cut short looks for another list, a cut directory names another folder.
void note_cut(const Keyword& keyword, const std::string& given, const RunOptions& options) {
  const std::string* kept = kept_value(keyword.command, options);
  if (kept != nullptr && *kept != given) console_note(cut_note(keyword.word, given, *kept));
}

// --- What a usage stop says on standard error ---------------------------------------------

// Argument 1 that looks like a path was meant as the scan path; saying so beats "unknown".
bool looks_like_path(const std::string& word) {
  return word.find_first_of("\\.") != std::string::npos || (word.size() >= 2 && word[1] == ':');
}

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A DOS path that a Unix shell took the backslashes from: a drive and its colon, more after
// them, and no backslash but a closing one (which the directory options add themselves).
// "C:BBSLISTS" is still a path, relative to C:'s current directory, so this is only said of a
// path the run has refused.
bool path_looks_eaten(const std::string& path) {
  if (path.size() < 3 || path[1] != ':' || !is_letter(path[0])) return false;
  std::string rest = path.substr(2);
  if (ends_with_backslash(rest)) rest.pop_back();
  return !rest.empty() && rest.find('\\') == std::string::npos;
}

bool takes_level(Command command) {
  return command == Command::level || command == Command::download_level ||
         command == Command::upload_level;
}

// The commands whose values are often written with "$" (hexadecimal) and so meet the shell.
bool takes_dollar_value(Command command) {
  return takes_level(command) || command == Command::group;
}

// Whether a refused value looks like what a shell made of an unquoted "$" value. A shell reads
// "$40" as its parameter $4 (mostly empty) and a 0, so $10 to $90 arrive as "0" (and $100 as
// "00"): all zeros, never a level. "$C0" or "$FF" is a variable, mostly unset, and the word
// disappears: the command then takes the next word, a command word, as its value (or finds
// none, which the caller sees). Every other refused value is taken as typed; and a value the
// shell turned into one that passes (GROUP "0" from "$10") cannot be told from one typed so.
bool value_looks_eaten(Command command, const std::string& value) {
  if (!takes_dollar_value(command)) return false;
  if (find_keyword(value) != nullptr) return true;
  return takes_level(command) && !value.empty() &&
         value.find_first_not_of('0') == std::string::npos;
}

// Edits that turn `a` into `b`: a character added, dropped or changed, or two neighbours
// swapped (the optimal string alignment distance).
size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// "A", "A or B", "A, B or C".
std::string either(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

// The command words nearest to an unknown word, in table order, for "did you mean": within two
// edits, or one for a word of up to three characters, where two would reach nearly every short
// command word ("XY" is two from "F0"). Empty when none is that near.
std::string nearest_commands(const std::string& word) {
  const std::string upper = dos_upper(word);
  const size_t reach = upper.size() <= 3 ? 1 : 2;
  size_t best = reach;
  std::vector<std::string> nearest;
  for (const Keyword& keyword : keywords) {
    const std::string candidate = keyword.word;
    // Lengths further apart than the reach are further apart in edits too; a word of any
    // length thus costs no table of its size.
    const size_t longer = std::max(upper.size(), candidate.size());
    if (longer - std::min(upper.size(), candidate.size()) > reach) continue;
    const size_t distance = edit_distance(upper, candidate);
    if (distance > best) continue;
    if (distance < best) nearest.clear();
    best = distance;
    nearest.push_back(candidate);
  }
  return either(nearest);
}

std::string unknown_word(const std::string& word, bool meant_as_path) {
  if (meant_as_path) return "\"" + word + "\" is no folder, so it was read as a command";
  std::string problem = "unknown command \"" + word + "\"";
  const std::string nearest = nearest_commands(word);
  if (!nearest.empty()) problem += "; did you mean " + nearest + "?";
  return problem;
}

// Word i as the user typed it, for a message.
const std::string& as_typed(const std::vector<std::string>& args,
                            const std::vector<std::string>& typed, size_t i) {
  return typed.size() == args.size() ? typed[i] : args[i];
}

// A drive letter the drive table leaves out. Without an entry C: is the host root, where a
// path is then looked for: a crontab that does not set VESKADO_DRIVES meets this.
std::string undefined_drive_cause(char letter) {
  const std::string drive = "drive " + dos_upper(std::string(1, letter)) + ":";
  const bool host_root = drive == "drive C:";
  const std::string meaning = host_root ? "C: is the host root /" : drive + " is not defined";
  if (!drive_table_given())
    return "VESKADO_DRIVES is not set (cron starts with an empty environment), so " + meaning;
  return drive + " is not in " + drive_table_source() + (host_root ? ", so " + meaning : "");
}

// The first FLAG letter that sets nothing.
char refused_flag(const std::string& letters) {
  RunOptions scratch;
  for (char letter : dos_upper(letters))
    if (!add_flag(letter, scratch)) return letter;
  return '?';
}

std::string refused_value(const Keyword& keyword, const std::string& value) {
  std::string head = std::string(keyword.word) + " \"" + value + "\": ";
  switch (keyword.command) {
    case Command::group:
      return head + "not 0 to 255";
    case Command::flag:
      return head + "\"" + refused_flag(value) + "\" is not one of F N K P S D G C";
    default:
      return head + "not a level (16 to 192 in steps of 16, or a level name)";
  }
}

// --- Directory options -------------------------------------------------------------------

// A directory exists when a search of it for "*.*" among ordinary files finds one or reports
// that there are none; any other answer (a missing path, a drive not ready) means it does not.
bool directory_exists(const std::string& dir) {
  DirSearch search;
  DirEntry entry;
  Status status = find_first(dir + "*.*", mask_files, search, entry);
  return status == status_ok || status == status_no_more_entries;
}

// Completes `dir` with its backslash and tests it. Empty when it passes, else the message.
std::string check_directory(std::string& dir, const char* invalid, const char* too_long,
                            size_t max_length) {
  if (dir.empty()) return "";
  // A directory of 255 characters has no room for its backslash; it is refused in any case.
  if (!ends_with_backslash(dir)) dir = cut_to(dir + '\\', text_max);
  if (!directory_exists(dir)) return invalid + dir + ")";
  if (dir.size() > max_length) return too_long + dir + ")";
  return "";
}

// Where the system directory came from, for the notes.
std::string system_origin() {
  const Settings& settings = run_settings();
  return settings.system_given ? settings.system_origin : "VEMU";
}

// A system directory that names its drive and its path from the root, the one kind that can be
// entered without a working folder to start from.
bool names_drive_and_root(const std::string& dir) {
  return dir.size() >= 3 && dir[1] == ':' && (dir[2] == '\\' || dir[2] == '/');
}

// Enters the system directory `vemu` in place of a working folder that lies on no drive.
bool enter_system_directory(const std::string& vemu, const std::string& trouble,
                            std::string& problem) {
  if (vemu.empty()) {
    problem = trouble;
    return false;
  }
  const std::string given = "the system directory " + vemu + " from " + system_origin();
  if (!names_drive_and_root(vemu)) {
    problem = trouble + ", and " + given + " is no full DOS path to start in";
    return false;
  }
  if (const Status status = change_directory(vemu)) {
    problem = trouble + ", and " + given + " cannot be entered (error " +
              std::to_string(status.code) + ")";
    return false;
  }
  return true;
}

}  // namespace

bool settle_run_directories(const std::string& who, RunDirectories& dirs, std::string& problem) {
  std::string vemu;
  if (!dos_environment_path("VEMU", vemu, problem)) return false;
  const std::string& trouble = working_folder_trouble();
  if (!trouble.empty() && !enter_system_directory(vemu, trouble, problem)) return false;
  dirs.start_dir = current_directory();
  dirs.system_dir = resolve_system_directory(vemu, dirs.start_dir);
  const std::string system = full_path(dirs.system_dir);
  dirs.note.clear();
  if (!trouble.empty())
    dirs.note = trouble + ", so " + who + " starts in the system directory " + system + ", from " +
                system_origin();
  else if (dos_upper(system) != dos_upper(dirs.start_dir))
    dirs.note = "the system directory is " + (system.empty() ? dirs.system_dir : system) +
                ", from " + system_origin() + ", not the working folder " + dirs.start_dir;
  return true;
}

Status resolve_scan_path(const std::string& argument, const std::string& start_dir,
                         std::string& path) {
  std::string text;
  if (Status status = scan_path_text(argument, start_dir, text)) return status;
  path.clear();
  if (!text.empty())
    if (Status status = tested_directory(text, path)) return status;
  return return_to(start_dir);
}

std::string resolve_system_directory(const std::string& vemu, const std::string& start_dir) {
  // A longer VEMU value is kept whole rather than cut: a cut one would name another folder
  // (possibly a parent of the board's), and the area files would be replaced there. A value
  // of 67 characters thus keeps its closing backslash as the 68th.
  std::string dir = vemu.empty() ? start_dir : vemu;
  if (!ends_with_backslash(dir)) dir += '\\';
  return dir;
}

bool parse_commands(const std::vector<std::string>& args, size_t first, RunOptions& options,
                    UsageStop& stop, const std::vector<std::string>& typed) {
  stop = UsageStop{};
  for (size_t i = first; i < args.size(); ++i) {
    const Keyword* keyword = find_keyword(args[i]);
    if (keyword == nullptr) {
      stop.problem = unknown_word(as_typed(args, typed, i), i == 0 && looks_like_path(args[i]));
      stop.quote_hint = path_looks_eaten(args[i]);
      return false;
    }
    std::string value;
    if (keyword->takes_value) {
      if (i + 1 >= args.size()) {
        stop.problem = std::string(keyword->word) + " needs a value";
        stop.quote_hint = takes_dollar_value(keyword->command);
        return false;
      }
      value = cut_to(args[++i], text_max);
    }
    if (!apply(keyword->command, value, options)) {
      stop.problem = refused_value(*keyword, cut_to(as_typed(args, typed, i), text_max));
      stop.quote_hint = value_looks_eaten(keyword->command, value);
      return false;
    }
    if (keyword->takes_value) note_cut(*keyword, args[i], options);
  }
  return true;
}

std::string no_folder_cause(const std::string& argument, const std::string& typed) {
  if (!looks_like_path(argument)) return "";
  if (!typed.empty() && typed[0] == '/') return host_word_trouble(typed);
  if (argument.size() < 2 || argument[1] != ':') return "";
  std::string why;
  switch (drive_state(argument, why)) {
    case DriveState::undefined:
      return undefined_drive_cause(argument[0]);
    case DriveState::not_ready:
      return "drive " + dos_upper(argument.substr(0, 2)) + " is not ready (" + why + ")";
    case DriveState::ready:
      break;
  }
  return "";
}

bool directories_look_eaten(const RunOptions& options) {
  return path_looks_eaten(options.copy_dir) || path_looks_eaten(options.create_dir) ||
         path_looks_eaten(options.upload_dir);
}

std::string validate_options(RunOptions& options) {
  std::string message =
      check_directory(options.copy_dir, "Invalid COPYFBBS (", "Too long COPYFBBS (", list_dir_max);
  if (message.empty()) {
    message = check_directory(options.create_dir, "Invalid CREATEFBBS (", "Too long CREATEFBBS (",
                              list_dir_max);
  }
  if (message.empty()) {
    message = check_directory(options.upload_dir, "Invalid UPLOAD (", "Too long UPLOAD (",
                              upload_dir_max);
    if (message.empty() && !options.upload_dir.empty()) options.upload_dir += '\0';
  }
  if (!message.empty()) return message;
  options.list_name = dos_upper(options.list_name);
  if (options.list_name.find('\\') != std::string::npos) {
    return "Invalid LOOK (" + options.list_name + ")";
  }
  return "";
}
