#include "report/catalogue.h"

#include <algorithm>
#include <cstdio>

void sink_write(const ByteSink& sink, const std::string& bytes) {
  if (!bytes.empty()) sink.write(sink.context, bytes.data(), bytes.size());
}

std::string shown_text(const std::string& bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\t')
      shown += ' ';
    else if (byte >= 32 && byte != 127)
      shown += c;
  }
  return shown;
}

std::string iso_date(const CatalogueDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year % 10000, date.month % 100,
                date.day % 100);
  return text;
}

void count_area(CatalogueTotals& totals, const std::vector<const CatalogueFile*>& files) {
  totals.areas++;
  for (const CatalogueFile* file : files) {
    totals.files++;
    if (file->present)
      totals.bytes += file->size;
    else
      totals.offline++;
  }
}

CatalogueTotals count_whole_area(CatalogueTotals& totals, const CatalogueArea& area) {
  std::vector<const CatalogueFile*> files;
  for (const CatalogueFile& file : area.files) files.push_back(&file);
  CatalogueTotals own;
  count_area(own, files);
  count_area(totals, files);
  return own;
}

std::string count_text(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::vector<std::string> wrapped_lines(const std::string& text, size_t room) {
  std::vector<std::string> lines;
  std::string rest = text.substr(0, text.find_last_not_of(' ') + 1);
  while (rest.size() > room) {
    // The last blank within the room that has text before it on the piece.
    size_t cut = std::string::npos;
    for (size_t i = room; i > 0; --i) {
      if (rest[i] == ' ' && rest.find_first_not_of(' ') < i) {
        cut = i;
        break;
      }
    }
    size_t next = cut == std::string::npos ? room : cut;
    std::string piece = rest.substr(0, next);
    lines.push_back(piece.substr(0, piece.find_last_not_of(' ') + 1));
    next = rest.find_first_not_of(' ', next);
    rest = next == std::string::npos ? std::string() : rest.substr(next);
  }
  lines.push_back(rest);
  return lines;
}

namespace {

const std::string line_end = "\r\n";

std::string rule(char c) {
  return std::string(list_width, c) + line_end;
}

// A line with the blanks at its end taken off, cut to the list's width, and its line end.
std::string list_line_of(const std::string& text) {
  std::string line = text.substr(0, std::min(list_width, text.size()));
  return line.substr(0, line.find_last_not_of(' ') + 1) + line_end;
}

std::string size_field(const CatalogueFile& file) {
  if (!file.present) return "offline";
  if (file.size <= 9999999999ULL) return std::to_string(file.size);
  return std::to_string((file.size + 1023) / 1024) + "K";
}

std::string dos_date(const CatalogueDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", date.month % 100, date.day % 100,
                date.year % 100);
  return text;
}

std::string padded_left(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The columns before the description: name, size, date and the mark, 34 bytes.
std::string file_fields(const CatalogueFile& file, const std::string& name) {
  std::string fields = name;
  fields.resize(12, ' ');
  fields += ' ' + padded_left(size_field(file), 10) + ' ';
  fields += file.present ? dos_date(file.date) : std::string(8, ' ');
  fields += file.duplicate ? "* " : "  ";
  return fields;
}

std::string file_text(const CatalogueFile& file) {
  const size_t room = list_width - list_description_column;
  const std::string indent(list_description_column, ' ');
  std::string name = shown_text(file.name);
  std::string text;
  if (name.size() > 12) {
    text += list_line_of(name);
    name.clear();
  }
  bool first = true;
  auto add = [&](const std::string& description) {
    for (const std::string& piece : wrapped_lines(shown_text(description), room)) {
      text += list_line_of((first ? file_fields(file, name) : indent) + piece);
      first = false;
    }
  };
  add(file.description);
  for (const std::string& line : file.more) add(line);
  return text;
}

std::string header_text(const FileListWriter& writer) {
  const std::string as_of = "as of " + iso_date(writer.board.date);
  std::string text = rule('=');
  text += list_line_of(" " + shown_text(writer.board.name));
  text += list_line_of(writer.new_only ? " Files new since " + iso_date(writer.since) + ", " + as_of
                                       : " Every file, " + as_of);
  text +=
      list_line_of(" * after the date: also in another area.  offline: listed, not on the disk.");
  return text + rule('=');
}

std::string area_heading(const CatalogueArea& area) {
  std::string title = "Area " + std::to_string(area.number) + ": " + shown_text(area.name);
  const std::string label = shown_text(area.label);
  if (!label.empty()) title += "  [" + label + "]";
  std::string text = line_end;
  for (const std::string& piece : wrapped_lines(title, list_width)) text += list_line_of(piece);
  return text + rule('-');
}

// The files of the area the writer shows, in the order it shows them.
std::vector<const CatalogueFile*> shown_files(const FileListWriter& writer,
                                              const CatalogueArea& area) {
  std::vector<const CatalogueFile*> files;
  for (const CatalogueFile& file : area.files) {
    if (!writer.new_only || (file.present && date_key(file.date) >= date_key(writer.since)))
      files.push_back(&file);
  }
  if (writer.new_only) {
    std::stable_sort(files.begin(), files.end(),
                     [](const CatalogueFile* a, const CatalogueFile* b) {
                       return date_key(a->date) > date_key(b->date);
                     });
  }
  return files;
}

}  // namespace

FileListWriter begin_master_list(const ByteSink& out, const CatalogueBoard& board) {
  FileListWriter writer{out, board, false, {}};
  writer.board.totals = {};
  sink_write(out, header_text(writer));
  return writer;
}

FileListWriter begin_new_list(const ByteSink& out, const CatalogueBoard& board,
                              const CatalogueDate& since) {
  FileListWriter writer{out, board, true, since};
  writer.board.totals = {};
  sink_write(out, header_text(writer));
  return writer;
}

void list_area(FileListWriter& writer, const CatalogueArea& area) {
  const std::vector<const CatalogueFile*> files = shown_files(writer, area);
  if (writer.new_only && files.empty()) return;
  count_area(writer.board.totals, files);
  sink_write(writer.out, area_heading(area));
  if (files.empty()) sink_write(writer.out, list_line_of("  No files."));
  for (const CatalogueFile* file : files) sink_write(writer.out, file_text(*file));
}

void end_list(FileListWriter& writer) {
  const CatalogueTotals& totals = writer.board.totals;
  std::string text = line_end + rule('=');
  text += list_line_of(" " + count_text(totals.areas, "area", "areas") + ", " +
                       count_text(totals.files, "file", "files") + ", " +
                       count_text(static_cast<int64_t>(totals.bytes), "byte", "bytes") + ", " +
                       std::to_string(totals.offline) + " offline");
  text += list_line_of(" " + shown_text(writer.board.name) + ", " + iso_date(writer.board.date));
  sink_write(writer.out, text + rule('='));
}
