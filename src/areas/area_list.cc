#include "areas/area_list.h"

#include <cstdint>
#include <string>
#include <vector>

#include "areas/area_store.h"
#include "areas/known_paths.h"
#include "areas/run_state.h"
#include "platform/base/code_page.h"
#include "platform/base/console.h"
#include "platform/drive/file_system.h"
#include "platform/host/process.h"
#include "platform/host/staged_files.h"
#include "report/progress_report.h"

namespace {

// Longest texts the record's fields hold, one byte being kept for the closing zero.
constexpr size_t longest_path = 39;
constexpr size_t longest_file_list = 49;

std::string area_list_path(const RunState& state) {
  return state.system_dir + area_list_name;
}
std::string data_path(const RunState& state) {
  return state.system_dir + data_file_name;
}

// The record of an imported area: the line's three texts and the settings for new areas.
// The name is cut to what its field holds (and the run says so); path and file list were
// checked to fit.
AreaRecord imported_area(const RunOptions& options, const ImportLine& line, int number) {
  AreaRecord record;
  record.number = static_cast<uint16_t>(number);
  record.group = static_cast<int16_t>(options.new_group);
  set_field_text(record.download_path, line.path);
  set_field_text(record.name, line.name);
  record.level = options.new_level;
  record.upload_level = options.new_upload_level;
  record.download_level = options.new_download_level;
  record.attributes = options.new_attributes;
  record.c_attribute = options.new_c_attribute;
  if (!line.file_list.empty()) set_field_text(record.file_list, line.file_list);
  if (!options.upload_dir.empty()) set_field_text(record.upload_path, options.upload_dir);
  return record;
}

std::string line_place(int line_number) {
  return std::string(area_list_name) + " line " + std::to_string(line_number) + ": ";
}

void note_line(int line_number, const std::string& why) {
  console_note(line_place(line_number) + why + "; no area created");
}

// What the area kept of its line that is not what the line said: the characters the code page
// lacks, and each text its field cut.
void note_changes(int line_number, const BoardText& text, const ImportLine& line,
                  const AreaRecord& record) {
  if (!text.missing.empty()) console_note(line_place(line_number) + code_page_note(text.missing));
  const struct {
    const char* what;
    const std::string& given;
    std::string kept;
  } texts[] = {
      {"name", line.name, field_text(record.name)},
      {"download path", line.path, field_text(record.download_path)},
      {"file list", line.file_list, line.file_list.empty() ? "" : field_text(record.file_list)},
  };
  for (const auto& t : texts)
    if (t.kept != t.given)
      console_note(line_place(line_number) + cut_note(t.what, t.given, t.kept));
}

// A file list holds a path or a file name, so one with blanks and neither a dot nor a
// backslash is most likely the end of a name that held a comma ("D:\MUSIK\,Music, rock").
bool file_list_looks_like_path(const std::string& file_list) {
  return file_list.empty() || file_list.find(' ') == std::string::npos ||
         file_list.find_first_of(".\\") != std::string::npos;
}

void note_odd_file_list(int line_number, const ImportLine& line) {
  if (file_list_looks_like_path(line.file_list)) return;
  console_note(line_place(line_number) + "the file list \"" + cp437_to_utf8(line.file_list) +
               "\" does not look like a path, and is stored as it is; a comma ends a name, so "
               "write one in a name as \"*\", as EXPORT does");
}

// One line of Veskado.Imp; `listed` says whether it became an area.
Status import_line(RunState& state, const std::string& raw, int line_number, bool& listed) {
  listed = false;
  const BoardText text = board_text(raw, raw.size() >= text_line_max);
  ImportLine line = split_import_line(text.bytes);
  std::string problem = import_line_problem(line);
  if (!problem.empty()) {
    note_line(line_number, problem);
    return status_ok;
  }
  problem = known_path_problem(state.known_paths, line.path);
  if (!problem.empty()) {
    if (state.host.verbose) note_line(line_number, problem);
    return status_ok;
  }

  int number = 0;
  if (Status status = next_area_number(state.last_number, "number of imported area", number))
    return status;
  bool known = false;
  if (Status status = test_and_insert(state.known_paths, line.path, known, number)) return status;
  AreaRecord record = imported_area(state.options, line, number);
  if (Status status = write_area(state.store, record)) return status;
  register_list(state.list_names, record, state.start_dir);
  remember_area_list(state, record);
  state.last_number = number;
  note_changes(line_number, text, line, record);
  note_odd_file_list(line_number, line);
  if (!state.options.quiet) tree_line(state.report, number, field_text(record.name), false);
  ++state.area_count;
  listed = true;
  return status_ok;
}

// Opening the list repeats while the platform reports the critical-error status, as the other
// programs of the board may hold the file for a moment.
// The list is one of the board's own files: a link or a fifo in its place, which could lead to
// any file the run may read or hold the run up, ends the run rather than becoming areas; so does
// one put there between the look and the open: those fail. A regular file that cannot be
// opened is answered in `opened`.
Status open_area_list(const std::string& path, TextReader& reader, Status& opened) {
  BusyRetry retry{path};
  const Status checked = repeat_while_busy(retry, [&] { return check_own_file(path); });
  if (checked == status_access_denied) return at(checked, "open " + path);
  opened = repeat_while_busy(retry, [&] {
    reader = TextReader{};
    return open_own_file(path, reader.file);
  });
  if (opened != status_access_denied) return status_ok;
  // What stands there now says why the open was refused.
  if (Status again = check_own_file(path); again == status_access_denied)
    return at(again, "open " + path);
  return status_ok;
}

// Names shown in the note on names with commas; past them the rest are counted.
constexpr size_t comma_names_shown = 3;

// The export writes a name's commas as "*", as the list's format needs, and an import of the
// list stores the stars: the sysop hears once, not per area, which names come back changed.
void note_commas(const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::string text = count_text(static_cast<long long>(names.size()), "area name") +
                     (names.size() == 1 ? " holds" : " hold") +
                     " a comma, written as \"*\" in Veskado.Imp (an IMPORT keeps the \"*\"): ";
  for (size_t i = 0; i < names.size() && i < comma_names_shown; ++i)
    text += (i > 0 ? ", \"" : "\"") + cp437_to_utf8(names[i]) + "\"";
  if (names.size() > comma_names_shown)
    text += " and " + std::to_string(names.size() - comma_names_shown) + " more";
  console_note(text);
}

}  // namespace

ImportLine split_import_line(const std::string& text) {
  ImportLine line;
  size_t comma = text.find(',');
  std::string rest = text;
  line.no_comma = comma == std::string::npos;
  if (comma != std::string::npos) {
    line.path = text.substr(0, comma);
    rest = text.substr(comma + 1);
  }
  if (line.path.empty() || line.path.back() != '\\') line.path += '\\';

  comma = rest.find(',');
  if (comma == std::string::npos) {
    line.name = rest;
  } else {
    line.name = rest.substr(0, comma);
    line.file_list = rest.substr(comma + 1);
  }
  return line;
}

std::string import_line_problem(const ImportLine& line) {
  if (line.no_comma) return "no comma";
  // A record's text ends at its first zero byte, so a zero in the line would leave the area
  // pointing at the folder or list before it.
  if (line.path.find('\0') != std::string::npos) return "zero byte in the download path";
  if (line.file_list.find('\0') != std::string::npos) return "zero byte in the file list";
  if (line.path.size() > longest_path)
    return "download path of " + std::to_string(line.path.size()) + " characters (at most " +
           std::to_string(longest_path) + ")";
  if (line.file_list.size() > longest_file_list)
    return "file list of " + std::to_string(line.file_list.size()) + " characters (at most " +
           std::to_string(longest_file_list) + ")";
  return "";
}

std::string known_path_problem(const KnownPaths& known, const std::string& path) {
  int number = no_area_number;
  if (!known_in_any_case(known, path, number)) return "";
  if (number == no_area_number) return "the download path " + path + " is known already";
  return "area " + std::to_string(number) + " has the download path " + path + " already";
}

std::string export_line(const AreaRecord& record) {
  std::string name = field_text(record.name);
  for (char& c : name)
    if (c == ',') c = '*';
  std::string line = field_text(record.download_path) + "," + name;
  std::string file_list = field_text(record.file_list);
  if (!file_list.empty()) line += "," + file_list;
  return line;
}

Status import_areas(RunState& state) {
  std::string path = area_list_path(state);
  TextReader reader;
  Status opened;
  if (Status status = open_area_list(path, reader, opened)) return status;
  if (opened) {
    // The import is skipped, as when there is no list; a list that is there is named.
    if (opened != status_file_not_found && opened != status_path_not_found)
      note_file_failure(path + " could not be opened, so nothing was imported", opened);
    return status_ok;
  }

  print_line(import_heading);
  start_tree(state.report);
  bool listed = false;
  int line_number = 0;
  std::string text;
  for (;;) {
    const Status status = read_line(reader, text);
    if (status == status_no_more_entries) break;
    if (status != 0) return at(status, "read " + path);
    bool became_area = false;
    if (Status failed = import_line(state, text, ++line_number, became_area)) return failed;
    if (became_area) listed = true;
  }
  if (!state.options.quiet && listed) end_tree();
  (void)close_text(reader);
  return status_ok;
}

Status export_areas(RunState& state) {
  print_line(export_heading);
  // The new list is staged and put in place with the area files, so a run that fails leaves
  // the old list as it was.
  AreaStore& store = state.store;
  std::string list_path = area_list_path(state);
  Status status = check_own_file(list_path);
  if (status != status_ok && status != status_file_not_found)
    return at(status, "create " + list_path);
  status = create_staged(list_path, store.area_list);
  if (status != 0) return at(status, "create " + list_path);

  // The records come from the run's own new data file, where every area of the run stands.
  DosFile& data = store.data.file;
  if (!data.is_open()) return at(store.data_created, "open " + data_path(state));
  status = flush_buffer(data);
  if (status == 0) status = seek_buffered(data, 0);
  if (status != 0) return at(status, "open " + data_path(state));

  AreaRecord record;
  std::vector<std::string> names_with_commas;
  for (;;) {
    bool got = false;
    if (Status failed = read_area(data, record, got)) return failed;
    if (!got) break;
    const std::string name = field_text(record.name);
    if (name.find(',') != std::string::npos) names_with_commas.push_back(name);
    std::string line = export_line(record) + "\r\n";
    status = write_buffered(store.area_list.file, line.data(), line.size());
    if (status != 0) return at(status, "write " + list_path);
  }
  status = flush_buffer(store.area_list.file);
  if (status != 0) return at(status, "write " + list_path);
  note_commas(names_with_commas);
  return status_ok;
}
