/*
 * Builds the plain-text file lists of a catalogue in lines of limited width ending in CR LF, and
 * hands the bytes to the caller's ByteSink. A list is started with begin_master_list or
 * begin_new_list, which write the header; list_area then follows for each area, and end_list
 * closes it. The writer carries the running totals between these calls: list_area adds what it
 * shows and end_list prints the sums. Text from the catalogue goes through shown_text or
 * shown_form, so control bytes cannot break the layout.
 */
#include "report/catalogue.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

void sink_write(const ByteSink& sink, const std::string& bytes) {
  if (!bytes.empty()) sink.write(sink.context, bytes.data(), bytes.size());
}

// No error check is needed: the largest 64-bit value has 20 digits and the buffer holds 24.
void append_digits(std::string& out, uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// Anything shorter than one piece stays in `pending`, so the caller must write the rest itself
// after its last call, as list_area does.
void sink_when_full(const ByteSink& sink, std::string& pending) {
  constexpr size_t piece = 16384;
  if (pending.size() < piece) return;
  sink_write(sink, pending);
  pending.clear();
}

// A tab becomes one blank; other bytes below 32 and byte 127 are dropped. Bytes from 128 up stay,
// which needs the unsigned cast: as signed chars they would compare below 32.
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

namespace {

// `value` in `width` digits, zeros in front. REQUIRES: 0 <= value < 10^width.
void put_digits(char* at, int value, int width) {
  // Filled from the right, so 7 in 2 digits gives "07". No terminator is written.
  for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string iso_date(const CatalogueDate& date) {
  // put_digits cannot take a negative value, so these dates go through snprintf. The longest
  // result, "-9999--99--99", has 13 characters and fits.
  if (date.year < 0 || date.month < 0 || date.day < 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year % 10000, date.month % 100,
                  date.day % 100);
    return text;
  }
  char text[] = "0000-00-00";
  put_digits(text, date.year % 10000, 4);
  put_digits(text + 5, date.month % 100, 2);
  put_digits(text + 8, date.day % 100, 2);
  return text;
}

// An offline file counts among the files, but its size stays out of the bytes. An area without
// files still counts as an area.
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

// Adds the area to the running `totals` and returns the area's own count, taken from a fresh set.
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

namespace {

// Calls `piece` with each line `text` takes in `room` columns, by the cut rule of the lists.
template <class Piece>
void each_wrapped(std::string_view text, size_t room, Piece piece) {
  // For empty or all-blank text find_last_not_of gives npos, and npos + 1 is 0, so `rest` is empty
  // and `piece` is still called once, with an empty line. REQUIRES: room > 0, or a cut would take
  // nothing off `rest`.
  std::string_view rest = text.substr(0, text.find_last_not_of(' ') + 1);
  while (rest.size() > room) {
    // The last blank within the room that has text before it on the piece.
    const size_t lead = rest.find_first_not_of(' ');
    size_t cut = std::string_view::npos;
    // The search starts at `room` itself, one past the last column, so that a word filling the
    // room exactly stays whole: "abcde fgh" in 5 columns gives "abcde" and "fgh". The test against
    // `lead` keeps a cut out of the leading blanks.
    for (size_t i = room; i > 0; --i) {
      if (rest[i] == ' ' && lead < i) {
        cut = i;
        break;
      }
    }
    // With no usable blank the text is cut hard at the room: "abcdefgh" in 5 columns gives "abcde"
    // and "fgh".
    size_t next = cut == std::string_view::npos ? room : cut;
    const std::string_view line = rest.substr(0, next);
    piece(line.substr(0, line.find_last_not_of(' ') + 1));
    // The blanks at the cut are skipped, so only the first piece can begin with blanks.
    next = rest.find_first_not_of(' ', next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
  }
  piece(rest);
}

}  // namespace

std::vector<std::string> wrapped_lines(const std::string& text, size_t room) {
  std::vector<std::string> lines;
  each_wrapped(text, room, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

namespace {

const std::string line_end = "\r\n";

std::string rule(char c) {
  return std::string(list_width, c) + line_end;
}

// A line with the blanks at its end taken off, cut to the list's width, and its line end.
std::string list_line_of(const std::string& text) {
  // The cut comes before the trim, so blanks that the cut leaves at the end go too.
  std::string line = text.substr(0, std::min(list_width, text.size()));
  return line.substr(0, line.find_last_not_of(' ') + 1) + line_end;
}

// The line begun at `start` of `out` ended: cut to the list's width, the blanks at its end
// taken off, and its line end.
void end_line(std::string& out, size_t start) {
  if (out.size() - start > list_width) out.resize(start + list_width);
  while (out.size() > start && out.back() == ' ') out.pop_back();
  out += line_end;
}

// The size field, right-aligned in 10 columns.
void append_size(std::string& out, const CatalogueFile& file) {
  // Sizes of up to 10 digits are shown in bytes, larger ones in units of 1024 rounded up:
  // 10000000001 becomes "9765626K".
  std::string size;
  if (!file.present)
    size = "offline";
  else if (file.size <= 9999999999ULL)
    append_digits(size, file.size);
  else
    append_digits(size, (file.size + 1023) / 1024), size += 'K';
  // The test also keeps the unsigned subtraction from wrapping when the text is wider than the
  // field.
  if (size.size() < 10) out.append(10 - size.size(), ' ');
  out += size;
}

// The columns before the description: name, size, date and the mark, 34 bytes.
// REQUIRES: `name` has 12 bytes at the most.
void append_fields(std::string& out, const CatalogueFile& file, std::string_view name) {
  out += name;
  out.append(12 - name.size(), ' ');
  out += ' ';
  append_size(out, file);
  out += ' ';
  if (file.present) {
    // MM-DD-YY
    char date[] = "00-00-00";
    put_digits(date, file.date.month % 100, 2);
    put_digits(date + 3, file.date.day % 100, 2);
    put_digits(date + 6, file.date.year % 100, 2);
    out += date;
  } else {
    // Blanks in place of the date keep the mark in its column.
    out.append(8, ' ');
  }
  out += file.duplicate ? "* " : "  ";
}

// `bytes` as shown: itself when no byte of it is a control byte, else shown_text's copy of it
// in `copy`.
const std::string& shown_form(const std::string& bytes, std::string& copy) {
  // The result refers to `bytes` or to `copy`, so both must outlive it, and using `copy` again
  // overwrites an earlier result.
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) return copy = shown_text(bytes);
  }
  return bytes;
}

// A name over 12 bytes gets a line of its own, and the fields follow on the next line with the
// name column blank. The fields appear once, before the first piece of the description; later
// pieces are indented to the description column. As each_wrapped yields at least one piece, a file
// without a description still gets its fields.
void append_file(std::string& out, const CatalogueFile& file) {
  const size_t room = list_width - list_description_column;
  std::string copy;
  std::string_view name = shown_form(file.name, copy);
  if (name.size() > 12) {
    const size_t start = out.size();
    out += name;
    end_line(out, start);
    name = {};
  }
  bool first = true;
  // Separate from `copy`, which `name` may still point into while the descriptions are added.
  std::string shown;
  const auto add = [&](const std::string& description) {
    each_wrapped(shown_form(description, shown), room, [&](std::string_view piece) {
      const size_t start = out.size();
      if (first)
        append_fields(out, file, name);
      else
        out.append(list_description_column, ' ');
      out += piece;
      end_line(out, start);
      first = false;
    });
  };
  add(file.description);
  // Each further line starts on a new line of the list and is wrapped by itself, not joined to the
  // text before it.
  for (const std::string& line : file.more) add(line);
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

// A long title is wrapped, not cut as the header's lines are. A label with nothing left to show
// leaves out its brackets too.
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
  // The pointers lead into `area.files`, so the area must stay unchanged while they are used. A
  // new list takes present files only, those dated on `since` included.
  std::vector<const CatalogueFile*> files;
  for (const CatalogueFile& file : area.files) {
    if (!writer.new_only || (file.present && date_key(file.date) >= date_key(writer.since)))
      files.push_back(&file);
  }
  if (writer.new_only) {
    // Highest date_key first; the stable sort leaves files of equal key in the area's order.
    std::stable_sort(files.begin(), files.end(),
                     [](const CatalogueFile* a, const CatalogueFile* b) {
                       return date_key(a->date) > date_key(b->date);
                     });
  }
  return files;
}

}  // namespace

FileListWriter begin_master_list(const ByteSink& out, const CatalogueBoard& board) {
  FileListWriter writer{out, board, false, {}, {}};
  // Counting starts from zero whatever totals `board` brings, as end_list prints what list_area
  // has added.
  writer.board.totals = {};
  sink_write(out, header_text(writer));
  return writer;
}

FileListWriter begin_new_list(const ByteSink& out, const CatalogueBoard& board,
                              const CatalogueDate& since) {
  FileListWriter writer{out, board, true, since, {}};
  writer.board.totals = {};
  sink_write(out, header_text(writer));
  return writer;
}

void list_area(FileListWriter& writer, const CatalogueArea& area) {
  const std::vector<const CatalogueFile*> files = shown_files(writer, area);
  // Leaving before count_area keeps an area with nothing new out of the totals as well. A master
  // list shows and counts an empty area, with "No files." under its heading.
  if (writer.new_only && files.empty()) return;
  count_area(writer.board.totals, files);
  std::string& text = writer.text;  // empty between areas
  text += area_heading(area);
  if (files.empty()) text += list_line_of("  No files.");
  for (const CatalogueFile* file : files) {
    append_file(text, *file);
    // Writing within the loop keeps a large area from piling up in memory whole.
    sink_when_full(writer.out, text);
  }
  sink_write(writer.out, text);
  // The next area appends to this same buffer, so text left here would be written twice.
  text.clear();
}

// To be called once, after the last list_area; the totals are final only then.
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
