/*
 * Turns area records into rows of text cells, joins them as an aligned table or as CSV, and reads
 * the records from the live SysFile.Dat. Both formats build on rows_of, which puts the header row
 * first and escapes cells on request, so they differ only in padding, quoting and line ends.
 * print_area_table does no reading itself: its records must be loaded beforehand, as
 * read_area_file does.
 */
#include "areas/area_table.h"

#include <algorithm>

#include "areas/area_store.h"
#include "areas/levels.h"
#include "platform/base/console.h"
#include "platform/host/process.h"

namespace {

// The table is read on a Linux shell (less, awk, grep), so its lines end with LF; CSV keeps
// CR LF, the line end of its standard (RFC 4180), which spreadsheets expect.
const char* const table_line_end = "\n";
const char* const csv_line_end = "\r\n";
// The headers, the alignments and the cells of row_of match by position, so a new column goes into
// all three at the same place and raises this count.
constexpr size_t column_count = 6;
const char* const headers[column_count] = {"Number", "Level",         "Group",
                                           "Name",   "Download path", "File list"};
const bool right_aligned[column_count] = {true, false, true, false, false, false};

using Row = std::vector<std::string>;

Row row_of(const AreaRecord& record) {
  return {std::to_string(record.number),    level_name(record.level),
          std::to_string(record.group),     field_text(record.name),
          field_text(record.download_path), field_text(record.file_list)};
}

// The cells are escaped before anything measures them, so widths and quoting see the text
// the terminal will show.
std::vector<Row> rows_of(const std::vector<AreaRecord>& records, bool for_terminal) {
  std::vector<Row> rows{Row(headers, headers + column_count)};
  for (const AreaRecord& record : records) rows.push_back(row_of(record));
  if (for_terminal)
    for (Row& row : rows)
      for (std::string& cell : row) cell = control_escaped(cell);
  return rows;
}

std::string padded(const std::string& text, size_t width, bool right) {
  // The test keeps the unsigned subtraction from wrapping round when the text is wider than the
  // column. Width 6 and text "12" give four spaces.
  std::string fill(width > text.size() ? width - text.size() : 0, ' ');
  return right ? fill + text : text + fill;
}

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  // A name such as 5" disks, new comes out as "5"" disks, new".
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

std::string area_table_text(const std::vector<AreaRecord>& records, bool for_terminal) {
  const std::vector<Row> rows = rows_of(records, for_terminal);
  size_t widths[column_count] = {};
  for (const Row& row : rows)
    for (size_t i = 0; i < column_count; ++i) widths[i] = std::max(widths[i], row[i].size());
  std::string text;
  for (const Row& row : rows) {
    std::string out;
    for (size_t i = 0; i < column_count; ++i)
      out += (i ? "  " : "") + padded(row[i], widths[i], right_aligned[i]);
    // The last column is padded like the others, so an empty file list leaves at least nine
    // spaces, the width of its header, to be cut here.
    out.erase(out.find_last_not_of(' ') + 1);
    text += out + table_line_end;
  }
  return text;
}

std::string area_csv_text(const std::vector<AreaRecord>& records, bool for_terminal) {
  std::string text;
  for (const Row& row : rows_of(records, for_terminal)) {
    std::string out;
    for (size_t i = 0; i < column_count; ++i) out += (i ? "," : "") + csv_field(row[i]);
    text += out + csv_line_end;
  }
  return text;
}

void print_area_table(const std::vector<AreaRecord>& records, bool csv) {
  const bool terminal = stdout_is_terminal();
  if (csv)
    console_write_utf8(area_csv_text(records, terminal));
  else if (locale_is_utf8())
    console_write_utf8(area_table_text(records, terminal));
  else
    console_write(area_table_text(records, terminal));
}

Status read_area_file(const std::string& system_dir, std::vector<AreaRecord>& records) {
  const std::string path = system_dir + data_file_name;
  DosFile file;
  const Status opened = open_own_repeating(path, file);
  // Only a missing file counts as a board without areas; a missing folder is reported as a
  // failure.
  if (opened == status_file_not_found) return status_ok;
  if (opened) return at(opened, "open " + path);
  AreaRecord record;
  for (;;) {
    bool got = false;
    // On a failure the records read so far stay in `records`.
    if (Status status = read_area(file, record, got)) return status;
    if (!got) break;
    records.push_back(record);
  }
  (void)close_file(file);
  return status_ok;
}
