#include "scan/naming.h"

#include "platform/base/code_page.h"
#include "platform/base/console.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/file_system.h"
#include "platform/host/process.h"

namespace {

constexpr size_t label_max = 11;
constexpr size_t description_max = 69;
// Drive letter, colon and backslash in front of every full path.
constexpr size_t drive_prefix_length = 3;

const char* const description_file = "..\\Descript.Ion";

bool is_capital(char c) {
  return c >= 'A' && c <= 'Z';
}

std::string without_first_dot(std::string label) {
  size_t dot = label.find('.');
  if (dot != std::string::npos) label.erase(dot, 1);
  return label;
}

// The label of the current drive as its settings give it, before DOS cuts it.
std::string given_label() {
  const std::string dir = current_directory();
  std::string label;
  if (dir.empty() || drive_label(drive_of_letter(dir[0]), label) != status_ok) return "";
  return label;
}

// The description of a line that names `own_name`, whole; empty when the line does not.
std::string whole_description(const std::string& line, const std::string& own_name) {
  std::string text = line;
  size_t first_space = text.find(' ');
  size_t word_end = first_space == std::string::npos ? text.size() : first_space;
  text.replace(0, word_end, dos_upper(text.substr(0, word_end)));

  std::string prefix = own_name + " ";
  if (text.compare(0, prefix.size(), prefix) != 0) return "";
  size_t start = prefix.size();
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

// `text` under the case rule.
std::string in_title_case(std::string text) {
  // The closing zero takes part in the rule (it can be stepped over) but never changes.
  text.push_back('\0');
  apply_case_rule(text);
  text.pop_back();
  return text;
}

void note_title(const ParentTitles& parent, const DescriptionTitle& title) {
  const std::string place = parent.where + " line " + std::to_string(title.line_number) + ": ";
  if (!title.missing.empty()) console_note(place + code_page_note(title.missing));
  if (title.given != title.text) console_note(place + cut_note("title", title.given, title.text));
}

}  // namespace

std::string drive_label_text(const std::string& drive) {
  // The label belongs to the drive, so it is asked for at the drive's root.
  DirSearch search;
  DirEntry entry;
  if (find_first(drive + "\\*.*", mask_label, search, entry) != status_ok) return "";
  return cut_to(without_first_dot(entry.name), label_max);
}

std::string read_disk_label(bool add_label) {
  if (!add_label) return "";
  const std::string label = drive_label_text("");
  const std::string note = label_cut_note(given_label(), label);
  if (!note.empty()) console_note(note);
  return label;
}

std::string label_cut_note(const std::string& given, const std::string& kept) {
  if (without_first_dot(dos_upper(given)).size() <= kept.size()) return "";
  return cut_note("label", given, kept);
}

void apply_case_rule(std::string& text) {
  size_t position = 1;  // the first character is never changed
  while (position < text.size()) {
    char& c = text[position];
    if (c == '\\') {
      c = ' ';
      position += 2;
    } else if (c == ' ' || c == '_' || c == '-') {
      position += 2;
    } else {
      if (is_capital(c)) c = static_cast<char>(c + 32);
      position += 1;
    }
  }
}

std::string name_from_path(const std::string& path, const std::string& label) {
  std::string title = path.size() > drive_prefix_length ? path.substr(drive_prefix_length) : "";
  if (!label.empty()) title = label + " " + title;
  return in_title_case(title);
}

bool title_holds_label(const std::string& title, const std::string& label) {
  // The rule changes a character by what comes before it alone, so the label and its blank
  // come out of it as they do at the front of the whole title.
  return !label.empty() && title.starts_with(in_title_case(label + " "));
}

std::string description_from_line(const std::string& line, const std::string& own_name) {
  return cut_to(whole_description(line, own_name), description_max);
}

Status read_parent_titles(ParentTitles& parent) {
  if (parent.read) return status_ok;
  parent.read = true;
  TextReader reader;
  if (repeat_while_busy(description_file, [&] {
        reader = TextReader{};
        return open_text(description_file, reader);
      }))
    return status_ok;

  const std::string where = reader.file.dos_path.empty() ? description_file : reader.file.dos_path;
  parent.where = where;
  std::string raw;
  int line_number = 0;
  Status status;
  while ((status = read_line(reader, raw)) == status_ok) {
    ++line_number;
    const BoardText board = board_text(raw, raw.size() >= text_line_max);
    const std::string& line = board.bytes;
    // A line describes the entry its first word names, in capitals, once a space follows it.
    const size_t first_space = line.find(' ');
    if (first_space == std::string::npos) continue;
    const std::string own_name = dos_upper(line.substr(0, first_space));
    std::string given = whole_description(line, own_name);
    if (given.empty()) continue;
    std::string text = cut_to(given, description_max);
    parent.titles[own_name].push_back(
        DescriptionTitle{std::move(text), std::move(given), line_number, board.missing});
  }
  if (status != status_no_more_entries) return at(status, "read " + where);
  if ((status = close_text(reader))) return at(status, "close " + where);
  return status_ok;
}

bool apply_description(AreaRecord& record, const std::string& own_name,
                       const ParentTitles& parent) {
  // Only a drive's root has an empty own name, and a root has no parent to describe it.
  if (own_name.empty()) return false;
  const auto titles = parent.titles.find(own_name);
  if (titles == parent.titles.end()) return false;
  // Each matching line is stored in turn, as a line-by-line reading does: a shorter title
  // leaves the bytes of a longer one behind its zero.
  for (const DescriptionTitle& title : titles->second) set_field_text(record.name, title.text);
  note_title(parent, titles->second.back());
  return true;
}

Status apply_description(AreaRecord& record, const std::string& own_name, bool& changed) {
  ParentTitles parent;
  changed = false;
  if (own_name.empty()) return status_ok;
  if (Status status = read_parent_titles(parent)) return status;
  changed = apply_description(record, own_name, parent);
  return status_ok;
}
