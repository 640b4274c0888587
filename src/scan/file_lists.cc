#include "scan/file_lists.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "areas/list_names.h"
#include "areas/run_state.h"
#include "platform/base/code_page.h"
#include "platform/base/console.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/file_system.h"
#include "platform/host/process.h"
#include "platform/host/staged_files.h"

namespace {

constexpr size_t suffix_digits = 3;
constexpr size_t copy_block_size = 65536;

const char* const default_list_name = "FILES.BBS";

// "FILES." and the suffix in `dir`: the name of every list this program writes.
std::string list_path(const std::string& dir, int number) {
  return join_dos_path(dir, "FILES." + list_suffix(number));
}

// Past a thousand numbers the three-digit suffixes come round again.
constexpr int list_names_per_dir = 1000;

// A directory's first few lists that take a name other than their own are named one by one;
// past them a big disk would give a line per area, so the rest are only counted.
constexpr int renamings_noted = 3;

constexpr size_t whole_number_digits = 5;

// "FIL", the whole area number in five digits and ".BBS": where a list goes once all thousand
// FILES names of its directory are taken. An 8.3 name that no FILES name can be, and one per
// area, since new areas are numbered below 32768.
std::string whole_number_path(const std::string& dir, int number) {
  std::string digits = std::to_string(number);
  if (digits.size() < whole_number_digits)
    digits.insert(0, whole_number_digits - digits.size(), '0');
  return join_dos_path(dir, "FIL" + digits + ".BBS");
}

// The number of the area whose list `path` is, or -1.
int owner_of(const ListNames& named, const std::string& start_dir, const std::string& path) {
  return area_naming(named, list_file_key(path, start_dir));
}

// The FILES name of the first number above `number` whose file no area names; empty when
// every FILES name of `dir` is named. REQUIRES: the name of `number` itself is named.
std::string next_free_files_path(ListNames& named, const std::string& start_dir,
                                 const std::string& dir, int number) {
  // A number of three digits or more tries the thousand names of three digits, whichever it is;
  // below 100 the first names tried are shorter, and differ from number to number.
  const bool three_digit_names = list_suffix(number).size() == suffix_digits;
  if (three_digit_names && named.full_dirs.contains(dir)) return "";
  for (int step = 1; step < list_names_per_dir; ++step) {
    std::string other = list_path(dir, number + step);
    if (owner_of(named, start_dir, other) < 0) return other;
  }
  if (three_digit_names) named.full_dirs.insert(dir);
  return "";
}

void note_renamed(ListNames& named, const std::string& dir, const std::string& line) {
  if (++named.renamed_in[dir] <= renamings_noted) console_note(line);
}

// A generated list is written a line at a time into a 64 KiB buffer; a failed write is
// reported as the write of the list, whichever line's bytes it held.
Status write_line(DosFile& file, const std::string& line, const std::string& where) {
  return at(write_buffered(file, line.data(), line.size()), "write " + where);
}

constexpr size_t list_name_columns = 12;
constexpr char ctrl_d = 4;
constexpr char ctrl_z = 26;
const char* const folder_descriptions = "DESCRIPT.ION";

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_control(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127;
}

// The list being written, for telling it from the files it lists: it is listed under its own
// name when it is written into the folder it lists.
struct ListItself {
  std::string name;      // its last part, in capitals
  std::string identity;  // file_identity of its path
};

ListItself list_itself(const std::string& target) {
  const size_t slash = target.find_last_of('\\');
  return {dos_upper(slash == std::string::npos ? target : target.substr(slash + 1)),
          file_identity(target)};
}

// The list itself is named bare, as in an undescribed list.
bool listed_bare(const std::string& name, const ListItself& list) {
  return name == list.name && file_identity(name) == list.identity;
}

// DESCRIPT.ION is the folder's own description file, never a file a caller downloads, so a
// generated list leaves it out.
bool listed(const DirEntry& entry) {
  return entry.name != folder_descriptions;
}

// The first ordinary file of the current directory that a list names.
Status find_first_listed(DirSearch& search, DirEntry& entry) {
  Status status = find_first("*.*", mask_files, search, entry);
  while (status == status_ok && !listed(entry)) status = find_next(search, entry);
  return status;
}

}  // namespace

Status finish_list(DosFile& file, const std::string& where) {
  // A list another program holds for a moment is flushed again, as the area files are.
  if (Status status =
          at(repeat_while_busy(where, [&] { return flush_file(file); }), "write " + where))
    return status;
  return at(close_file(file), "close " + where);
}

std::string list_suffix(int number) {
  std::string digits = std::to_string(number);
  if (digits.size() > suffix_digits) digits.erase(0, digits.size() - suffix_digits);
  return digits;
}

std::string list_path_for(ListNames& named, const std::string& start_dir, const std::string& dir,
                          int number) {
  const std::string own = list_path(dir, number);
  const int owner = owner_of(named, start_dir, own);
  if (owner < 0) return own;
  const std::string area = "area " + std::to_string(number) + ": ";
  const std::string other = next_free_files_path(named, start_dir, dir, number);
  if (!other.empty()) {
    note_renamed(named, dir,
                 area + own + " is the list of area " + std::to_string(owner) +
                     ", so this area's list is " + other);
    return other;
  }
  const std::string whole = whole_number_path(dir, number);
  if (owner_of(named, start_dir, whole) < 0) {
    note_renamed(named, dir,
                 area + "every FILES name in " + dir +
                     " is another area's list, so this area's list is " + whole);
    return whole;
  }
  console_note(area + "every FILES name in " + dir + " and " + whole +
               " are lists of other areas; " + own + " replaces the list of area " +
               std::to_string(owner));
  return own;
}

void note_lists_renamed(const ListNames& named) {
  for (const auto& [dir, count] : named.renamed_in) {
    const int more = count - renamings_noted;
    if (more == 1) console_note("1 more list took another name in " + dir);
    if (more > 1) console_note(std::to_string(more) + " more lists took other names in " + dir);
  }
}

namespace {

// The list of the current directory that `list_name` names, as a search shows its name. A name
// without wildcards is asked for alone, which spares looking at the file's details.
bool has_list(const std::string& list_name, std::string& found) {
  if (list_name.find_first_of("*?") == std::string::npos) {
    if (find_any_file(list_name) != status_ok) return false;
    found = dos_upper(list_name);
    return true;
  }
  DirSearch search;
  DirEntry entry;
  if (find_first(list_name, mask_files, search, entry) != status_ok) return false;
  found = dos_upper(entry.name);
  return true;
}

}  // namespace

Status find_file_list(const RunOptions& options, ListNames& named, const std::string& start_dir,
                      int number, FoundList& list, bool describe) {
  list = FoundList{};
  if (!has_list(options.list_name, list.name) && !options.create_dir.empty()) {
    if (Status status = generate_file_list(options, named, start_dir, number, list.name, describe))
      return status;
    list.generated = true;
    DirSearch search;
    DirEntry entry;
    list.descriptions_only = list.name.empty() && find_first(folder_descriptions, mask_files,
                                                             search, entry) == status_ok;
  }
  return status_ok;
}

Status generate_file_list(const RunOptions& options, ListNames& named, const std::string& start_dir,
                          int number, std::string& path, bool describe) {
  path.clear();
  DirSearch search;
  DirEntry entry;
  if (find_first_listed(search, entry) != status_ok) return status_ok;

  const std::string list_path = list_path_for(named, start_dir, options.create_dir, number);
  std::string target = make_absolute(list_path, start_dir);
  StagedFile staged;
  Status status = create_shown(target, staged, owner_of(named, start_dir, list_path) < 0);
  DosFile& list = staged.file;
  if (status != status_ok) return at(status, "create " + target);

  std::map<std::string, std::string> descriptions;
  if (describe)
    if (Status failed = read_folder_descriptions("", descriptions)) return failed;
  const ListItself itself = list_itself(target);
  // Searched afresh once the list exists, so the listing is the directory as it now stands.
  for (status = find_first("*.*", mask_files, search, entry); status == status_ok;
       status = find_next(search, entry)) {
    if (!listed(entry)) continue;
    std::string line = entry.name;
    if (describe && !listed_bare(entry.name, itself))
      line = list_line(entry.name, description_of("", entry.name, descriptions));
    if (Status failed = write_line(list, line + "\r\n", target)) return failed;
  }
  if (Status failed = finish_list(list, target)) return failed;
  path = list_path;
  return status_ok;
}

Status read_folder_descriptions(const std::string& dir,
                                std::map<std::string, std::string>& descriptions) {
  TextReader reader;
  if (open_text(dir + folder_descriptions, reader) != status_ok) return status_ok;
  const std::string where = reader.file.dos_path;
  std::string line;
  std::string name;
  std::string text;
  Status status;
  while ((status = read_line(reader, line)) == status_ok) {
    if (!descript_ion_entry(line, name, text)) continue;
    text = one_line_description(text);
    if (!text.empty()) descriptions.emplace(name, text);
  }
  if (status != status_no_more_entries) return at(status, "read " + where);
  return at(close_file(reader.file), "close " + where);
}

std::string description_of(const std::string& dir, const std::string& name,
                           const std::map<std::string, std::string>& descriptions) {
  const auto found = descriptions.find(name);
  if (found != descriptions.end()) return found->second;
  std::string bytes;
  // A file that cannot be opened has nothing to say; the list still names it.
  if (read_archive_description(dir + name, bytes) != status_ok) return "";
  return one_line_description(bytes);
}

void note_files_left_out(const std::string& list_path) {
  const std::string where = "left out of " + list_path + ": ";
  for (const std::string& note : files_left_out(current_directory())) console_note(where + note);
  DirSearch search;
  DirEntry entry;
  const uint8_t with_hidden = mask_files | attr_hidden | attr_system;
  for (Status status = find_first("*.*", with_hidden, search, entry); status == status_ok;
       status = find_next(search, entry)) {
    if (entry.attributes & (attr_hidden | attr_system))
      console_note(where + entry.name + ": a hidden or system file");
  }
}

Status copy_file_list(const RunOptions& options, ListNames& named, const std::string& start_dir,
                      const std::string& source, int number, std::string& path) {
  path = list_path_for(named, start_dir, options.copy_dir, number);
  std::string target_path = make_absolute(path, start_dir);

  DosFile from;
  Status status = open_file(source, from);
  if (status != status_ok) return at(status, "open " + source);
  // Creating the target would empty a list that is already its own copy.
  if (same_file(source, target_path)) return at(close_file(from), "close " + source);
  StagedFile staged;
  status = create_shown(target_path, staged, owner_of(named, start_dir, path) < 0);
  DosFile& to = staged.file;
  if (status != status_ok) return at(status, "create " + target_path);

  std::vector<char> block(copy_block_size);
  for (;;) {
    size_t got = 0;
    status = read_bytes(from, block.data(), block.size(), got);
    if (status != status_ok) return at(status, "read " + source);
    if (got == 0) break;
    if ((status = write_bytes(to, block.data(), got))) return at(status, "write " + target_path);
  }
  if ((status = close_file(from))) return at(status, "close " + source);
  return finish_list(to, target_path);
}

Status set_file_list(const RunOptions& options, ListNames& named, const std::string& start_dir,
                     const FoundList& list, const std::string& download_path, int number,
                     std::string& text) {
  // A generated list is named by its path already and is never copied.
  text.clear();
  if (list.generated) {
    text = list.name;
    return status_ok;
  }
  if (!options.copy_dir.empty())
    return copy_file_list(options, named, start_dir, download_path + list.name, number, text);
  // The board looks for FILES.BBS in the download directory by itself.
  if (list.name != default_list_name) text = download_path + list.name;
  return status_ok;
}

namespace {

// Code page 437's shades, box drawing and blocks: they draw a frame or a picture, never a word.
bool is_box_byte(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte >= 0xB0 && byte <= 0xDF;
}

// The ASCII characters a frame or a rule is drawn with.
bool is_ascii_frame(char c) {
  return c == '|' || c == '+' || c == '-' || c == '=' || c == '*' || c == '~' || c == '_';
}

// A letter or a digit: ASCII, or one of code page 437's accented and Greek letters.
bool is_letter_or_digit(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  if (byte < 0x80) return std::isalnum(byte) != 0;
  return byte <= 0x9A || (byte >= 0xA0 && byte <= 0xA5) || (byte >= 0xE0 && byte <= 0xEB) ||
         byte == 0xED || byte == 0xEE;
}

// `line` without the frame around its text: blanks and box bytes at either end go, and a run of
// ASCII frame characters there goes when a blank or the other end parts it from the text, so
// that "| INVADERS |" gives "INVADERS" and "for C++" keeps its pluses.
std::string without_frame(const std::string& line) {
  size_t begin = 0, end = line.size();
  for (bool changed = true; changed;) {
    changed = false;
    while (begin < end && (line[begin] == ' ' || is_box_byte(line[begin]))) begin++;
    while (end > begin && (line[end - 1] == ' ' || is_box_byte(line[end - 1]))) end--;
    size_t run = begin;
    while (run < end && is_ascii_frame(line[run])) run++;
    if (run > begin && (run == end || line[run] == ' ')) {
      begin = run;
      changed = true;
    }
    size_t back = end;
    while (back > begin && is_ascii_frame(line[back - 1])) back--;
    if (back < end && (back == begin || line[back - 1] == ' ')) {
      end = back;
      changed = true;
    }
  }
  return line.substr(begin, end - begin);
}

// One line of a description's text as it is shown: control characters dropped, a tab a blank,
// each run of blanks one space, the frame gone; empty when no letter or digit is left.
std::string shown_line(const std::string& raw) {
  std::string line;
  for (const char c : raw) {
    if (is_blank(c)) {
      if (!line.empty() && line.back() != ' ') line.push_back(' ');
    } else if (!is_control(c)) {
      line.push_back(c);
    }
  }
  line = without_frame(line);
  for (const char c : line)
    if (is_letter_or_digit(c)) return line;
  return "";
}

// The lines of a description's text that carry text (shown_line), up to a Ctrl-Z, and only as
// many as it takes to fill more than list_description_max when joined.
std::vector<std::string> text_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t joined = 0;
  size_t start = 0;
  const size_t text_end = std::min(bytes.find(ctrl_z), bytes.size());
  while (start < text_end && joined <= list_description_max) {
    const size_t line_end = std::min(bytes.find_first_of("\r\n", start), text_end);
    std::string line = shown_line(bytes.substr(start, line_end - start));
    if (!line.empty()) {
      joined += (lines.empty() ? 0 : 1) + line.size();
      lines.push_back(std::move(line));
    }
    start = line_end + 1;
  }
  return lines;
}

// `text` cut to list_description_max at the last blank that lets it fit, with any frame
// character left at the new end; a first word wider than the whole room is cut inside, as
// nothing of it could be shown whole.
std::string cut_at_word(const std::string& text) {
  if (text.size() <= list_description_max) return text;
  const size_t blank = text.rfind(' ', list_description_max);
  if (blank == std::string::npos) return cut_to(text, list_description_max);
  return without_frame(text.substr(0, blank));
}

// The first sentence of `line`, when it ends within the room (at a '.', '!' or '?' before a
// blank); else the line cut at a word.
std::string first_sentence(const std::string& line) {
  for (size_t i = 0; i + 1 < line.size() && i < list_description_max; ++i)
    if ((line[i] == '.' || line[i] == '!' || line[i] == '?') && line[i + 1] == ' ')
      return line.substr(0, i + 1);
  return cut_at_word(line);
}

}  // namespace

std::string one_line_description(const std::string& bytes) {
  const std::vector<std::string> lines = text_lines(bytes);
  if (lines.empty()) return "";
  // A first line too wide for the room would lose its end anyway: its first sentence says more.
  if (lines[0].size() > list_description_max) return first_sentence(lines[0]);
  std::string text = lines[0];
  for (size_t i = 1; i < lines.size(); ++i) text += " " + lines[i];
  return cut_at_word(text);
}

std::string own_text(const std::string& line) {
  return std::string(own_part(line));
}

std::string_view own_part(std::string_view line) {
  return line.substr(0, line.find(ctrl_d));
}

bool descript_ion_entry(const std::string& line, std::string& name, std::string& text) {
  const std::string own = own_text(line);
  size_t name_end;
  size_t rest;
  if (!own.empty() && own[0] == '"') {
    name_end = own.find('"', 1);
    if (name_end == std::string::npos) return false;
    name = own.substr(1, name_end - 1);
    rest = name_end + 1;
  } else {
    name_end = own.find_first_of(" \t");
    if (name_end == std::string::npos) return false;
    name = own.substr(0, name_end);
    rest = name_end;
  }
  const size_t start = own.find_first_not_of(" \t", rest);
  // A quoted name needs a blank after it like a plain one.
  if (name.empty() || start == std::string::npos || start == rest) return false;
  name = dos_upper(name);
  text = own.substr(start);
  return true;
}

std::string list_line(const std::string& name, const std::string& description) {
  if (description.empty()) return name;
  std::string line = name;
  if (line.size() < list_name_columns) line.resize(list_name_columns, ' ');
  return line + " " + description;
}
