/*
 * Writes the catalogue as a folder of linked pages, feeding three outputs side by side: the index
 * page, the current page of areas and the current part of the search index. begin_web writes the
 * style sheet and opens the index; each web_area call then adds a row, a section and the search
 * entries of one area, moving on to a new page or part when the open one is full; end_web closes
 * what is open and writes the script. The WebWriter carries the open sinks, their byte counts and
 * the number of the current page, which rows and search entries use as their link target.
 */
#include "report/catalogue_web.h"

#include <cstdio>
#include <cstring>

#include "platform/base/code_page.h"
#include "report/catalogue_json.h"

std::string area_page_name(int number) {
  char name[16];
  // The remainder holds a positive number to five digits, so that the name keeps to eight
  // characters before its extension.
  std::snprintf(name, sizeof name, "A%05d.HTM", number % 100000);
  return name;
}

std::string html_text(const std::string& cp437) {
  const std::string utf8 = cp437_to_utf8(shown_text(cp437));
  std::string out;
  out.reserve(utf8.size());
  // Going byte by byte is right for UTF-8 too: each byte of a multi-byte character is 0x80 or more
  // and cannot be taken for one of these five.
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string human_size(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  // Worked through: 2394113 bytes are 2338.0 KB, which is past 1023.5, so one more division gives
  // 2.28 and the text "2.3 MB". At exactly 1048064 bytes, or 1023.5 KB, the result is "1.0 MB".
  // The largest 64-bit size is about 16 EB, so the table of units suffices.
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // 1023.6 KB would print as "1024 KB": it is the next unit's 1.0.
  while (value >= 1023.5 && unit + 1 < sizeof units / sizeof units[0]) {
    value /= 1024;
    unit++;
  }
  char text[32];
  std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
  return text;
}

namespace {

// is_catalogue_page_name compares with these same constants, so after a change here a file written
// under the old name is no longer known as the catalogue's.
const char* const index_page = "INDEX.HTM";
const char* const style_sheet_file = "CATALOG.CSS";
const char* const search_script_file = "SEARCH.JS";

// The page's own files only: its style sheet and scripts, no inline script, style or handler.
const char* const page_policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'";

std::string part_name(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "S%05d.JS", number % 100000);
  return name;
}

// The page up to the start of its main content.
std::string page_start(const CatalogueBoard& board, const std::string& title) {
  // `title` goes in as it stands, ahead of the escaped board name, so a caller must pass text that
  // is already HTML. The main element and the second "wrap" block are left open here for page_end
  // to close. The search box carries the hidden attribute, so a page with scripts off does not
  // show a box that cannot work.
  const std::string board_name = html_text(board.name);
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
         std::string(page_policy) + "\">\n<title>" + title + board_name +
         "</title>\n<link rel=\"stylesheet\" href=\"" + style_sheet_file +
         "\">\n</head>\n<body>\n<header class=\"top\"><div class=\"wrap\"><a class=\"board\" "
         "href=\"" +
         index_page + "\">" + board_name + "</a><span class=\"asof\">File catalogue as of " +
         iso_date(board.date) +
         "</span></div></header>\n<div class=\"wrap\">\n"
         "<div class=\"search\" id=\"search\" hidden><input id=\"query\" type=\"search\" "
         "placeholder=\"Search every file of the board\" aria-label=\"Search every file of the "
         "board\" autocomplete=\"off\" spellcheck=\"false\"><p class=\"status\" id=\"status\" "
         "aria-live=\"polite\"></p><ol class=\"results\" id=\"results\"></ol></div>\n<main>\n";
}

std::string page_end(const CatalogueBoard& board) {
  // The script stands last in the body, so the elements of the search box exist by the time it
  // runs.
  return "</main>\n<footer class=\"foot\">Made from the file lists of " + html_text(board.name) +
         " on " + iso_date(board.date) + ".</footer>\n</div>\n<script src=\"" + search_script_file +
         "\"></script>\n</body>\n</html>\n";
}

std::string size_cell(uint64_t bytes) {
  // The cell shows the rounded size and keeps the exact count of bytes in its title.
  return "<td class=\"num\" title=\"" + count_text(static_cast<int64_t>(bytes), "byte", "bytes") +
         "\">" + human_size(bytes) + "</td>";
}

std::string area_row(const CatalogueArea& area, const CatalogueTotals& own, int page) {
  // `page` is the first area on the page and may differ from the area's own number: area 14 on the
  // page begun by area 12 links to A00012.HTM#a14. The part after "#" must match the id that
  // write_area_section gives the section.
  std::string row = "<tr><td class=\"num\">" + std::to_string(area.number) + "</td><td><a href=\"" +
                    area_page_name(page) + "#a" + std::to_string(area.number) + "\">" +
                    html_text(area.name) + "</a>";
  if (!area.label.empty()) row += " <span class=\"label\">" + html_text(area.label) + "</span>";
  row += "</td><td class=\"num\">" + std::to_string(own.files) + "</td>" + size_cell(own.bytes);
  return row + "</tr>\n";
}

// html_text of `cp437` put after `out`: a text of printable ASCII with nothing to escape, as
// most are, is copied as it stands.
void append_html(std::string& out, const std::string& cp437) {
  // The loop just looks and adds nothing, so on the first byte that needs work the whole text can
  // go to html_text without a piece of it appearing twice.
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte >= 127 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'') {
      out += html_text(cp437);
      return;
    }
  }
  out += cp437;
}

void append_description(std::string& out, const CatalogueFile& file) {
  out += "<pre class=\"desc\">";
  const size_t start = out.size();
  // Whether the first line is empty is judged below by what was added, not by the field itself,
  // since a description of control bytes alone also shows as nothing.
  append_html(out, file.description);
  // A line end just after <pre> is dropped by the parser; an empty first line needs a second.
  if (out.size() == start && !file.more.empty()) out += '\n';
  for (const std::string& line : file.more) {
    out += '\n';
    append_html(out, line);
  }
  out += "</pre>";
}

void append_file_item(std::string& out, const std::string& area_id, const CatalogueFile& file) {
  out += file.present ? "<li class=\"file\" id=\"" : "<li class=\"file offline\" id=\"";
  out += area_id;
  out += '-';
  // The escaped name is needed twice, in the id and as the visible name, so it is made once and
  // then copied from within `out`. It is kept as an offset and a length because `out` may move its
  // bytes as it grows.
  const size_t name_start = out.size();
  append_html(out, file.name);
  const size_t name_size = out.size() - name_start;
  out += "\"><div class=\"name\">";
  out.append(out, name_start, name_size);
  if (!file.present) out += " <span class=\"tag off\">offline</span>";
  if (file.duplicate) out += " <span class=\"tag dup\">also in another area</span>";
  out += "</div>";
  if (file.present) {
    out += "<div class=\"size\" title=\"";
    out += count_text(static_cast<int64_t>(file.size), "byte", "bytes");
    out += "\">";
    out += human_size(file.size);
    out += "</div><div class=\"date\"><time>";
    out += iso_date(file.date);
    out += "</time></div>";
  } else {
    // An offline file still gets both blocks, empty, so that its entry has the same parts as the
    // others.
    out += "<div class=\"size\"></div><div class=\"date\"></div>";
  }
  append_description(out, file);
  out += "</li>\n";
}

std::string area_summary(const CatalogueArea& area, const CatalogueTotals& own) {
  // The count of files includes the offline ones while the size does not, so "12 files" followed
  // by "3 offline" means 9 on the disk.
  std::string text = count_text(own.files, "file", "files") + " · " + human_size(own.bytes);
  if (own.offline > 0) text += " · " + std::to_string(own.offline) + " offline";
  if (!area.label.empty()) text += " · disk " + html_text(area.label);
  return "<p class=\"summary\">" + text + "</p>\n";
}

void page_write(WebWriter& writer, const std::string& text) {
  // Counting beside the write keeps page_bytes true to the page; start_area_on_page decides by it
  // whether the next area fits.
  sink_write(writer.page, text);
  writer.page_bytes += text.size();
}

void close_area_page(WebWriter& writer) {
  // end_web calls this without checking, and a board without areas has opened no page.
  if (!writer.page_open) return;
  sink_write(writer.page, page_end(writer.board));
  writer.folder.close(writer.folder.context, writer.page);
  writer.page_open = false;
}

// About the bytes of the area's part of its page, reckoned from its texts without writing it:
// enough to tell whether it still fits on the open page.
size_t area_html_estimate(const CatalogueArea& area) {
  // The name counts twice because it stands in both the id and the entry. For an area "Games"
  // without a label, holding DOOM.ZIP with a description of 22 characters, this gives 405 + 220 +
  // 16 + 22 = 663. Growth by escapes and by UTF-8 is not reckoned in.
  size_t bytes = 400 + area.name.size() + area.label.size();
  for (const CatalogueFile& file : area.files) {
    bytes += 220 + 2 * file.name.size() + file.description.size();
    for (const std::string& line : file.more) bytes += 1 + line.size();
  }
  return bytes;
}

// The page that takes the area: the open one while it has room for it, else a new one named
// after the area. A page that holds nothing yet takes any area, however big.
void start_area_on_page(WebWriter& writer, const CatalogueArea& area) {
  // The limit is 163840 bytes: with 150000 on the page, an area reckoned at 20000 makes 170000 and
  // starts a new page, while a sum of exactly 163840 still fits.
  if (writer.page_open && writer.page_bytes + area_html_estimate(area) > area_page_bytes)
    close_area_page(writer);
  if (writer.page_open) return;
  writer.page = writer.folder.open(writer.folder.context, area_page_name(area.number));
  writer.page_open = true;
  // Reset before the head is written, so that the head counts towards the page. page_number then
  // stays the same for each further area that joins this page, as the links to them need its file
  // name.
  writer.page_bytes = 0;
  writer.page_number = area.number;
  page_write(writer,
             page_start(writer.board, "Areas from " + std::to_string(area.number) + " \xC2\xB7 ") +
                 "<p class=\"back\"><a href=\"" + index_page + "\">All areas</a></p>\n");
}

void write_area_section(WebWriter& writer, const CatalogueArea& area, const CatalogueTotals& own) {
  const std::string id = "a" + std::to_string(area.number);
  page_write(writer, "<section class=\"area\" id=\"" + id +
                         "\">\n<h2><span class=\"kicker\">Area " + std::to_string(area.number) +
                         "</span>" + html_text(area.name) + "</h2>\n" + area_summary(area, own));
  // An empty area still gets its section, so that its link in the index has a target.
  if (area.files.empty()) {
    page_write(writer, "<p class=\"none\">No files in this area.</p>\n</section>\n");
    return;
  }
  std::string pending = "<ul class=\"files\">\n";
  writer.page_bytes += pending.size();
  for (const CatalogueFile& file : area.files) {
    // The growth is measured file by file because sink_when_full may empty the buffer after any of
    // them; its length at the end would miss what has already gone out.
    const size_t before = pending.size();
    append_file_item(pending, id, file);
    writer.page_bytes += pending.size() - before;
    sink_when_full(writer.page, pending);
  }
  // Written past page_write on purpose: these bytes are already in page_bytes and would count
  // twice.
  sink_write(writer.page, pending);
  page_write(writer, "</ul>\n</section>\n");
}

void part_write(WebWriter& writer, const std::string& text) {
  sink_write(writer.part, text);
  writer.part_bytes += text.size();
}

void close_part(WebWriter& writer) {
  if (!writer.part_open) return;
  // A part that has named an area still has two arrays open, the area's files and the area itself,
  // and "]]" ends both before the call is closed.
  part_write(writer, writer.part_area != 0 ? "]]\n]);\n" : "\n]);\n");
  writer.folder.close(writer.folder.context, writer.part);
  writer.part_open = false;
  // Forgetting the area makes index_file name it again if its files go on in the next part.
  writer.part_area = 0;
}

void append_search_entry(std::string& out, const CatalogueFile& file) {
  // The sum runs from 0 to 3, 3 being an offline duplicate, so the single digit written below is
  // enough.
  const int marks = (file.present ? 0 : 1) + (file.duplicate ? 2 : 0);
  out += '[';
  append_json_text(out, file.name);
  out += ',';
  out += file.present ? std::to_string(file.size) : "null";
  out += ',';
  out += file.present ? json_string(iso_date(file.date)) : "null";
  out += ',';
  out += static_cast<char>('0' + marks);
  out += ',';
  append_json_lines(out, file.description, file.more);
  out += ']';
}

// The file's entry in the open part of the search index, opening a part and naming the area
// in it as needed.
void index_file(WebWriter& writer, const CatalogueArea& area, const CatalogueFile& file) {
  // Tested before an entry is added, so a part may pass 262144 bytes by its last entry, and a new
  // part is begun only when there is a file to put in it.
  if (writer.part_open && writer.part_bytes >= search_part_bytes) close_part(writer);
  if (!writer.part_open) {
    // The count goes up before the name is made, so the first part is S00001.JS, and at the end
    // `parts` is the number of the last part.
    writer.part = writer.folder.open(writer.folder.context, part_name(++writer.parts));
    writer.part_open = true;
    writer.part_bytes = 0;
    writer.part_first_area = true;
    part_write(writer, "veskadoSearch.part([");
  }
  std::string text;
  // A change of area closes the arrays of the one before, if this part has one, and opens new ones
  // with the area's number, page and name. page_number must already be that of this area's page.
  // Areas without files do not reach this point and are absent from the index.
  if (writer.part_area != area.number) {
    if (writer.part_area != 0) text += "]]";
    text += writer.part_first_area ? "\n[" : ",\n[";
    text += std::to_string(area.number) + "," + std::to_string(writer.page_number) + "," +
            json_text(area.name) + ",[\n";
    writer.part_area = area.number;
    writer.part_first_area = false;
  } else {
    text += ",\n";
  }
  append_search_entry(text, file);
  part_write(writer, text);
}

}  // namespace

WebWriter begin_web(const WebFolder& folder, const CatalogueBoard& board) {
  WebWriter writer;
  writer.folder = folder;
  writer.board = board;
  // Counts that came with the caller's board must not enter the totals of this run.
  writer.board.totals = {};
  // The style sheet is closed before the index is opened, so it adds nothing to the number of
  // files open at once.
  ByteSink style = folder.open(folder.context, style_sheet_file);
  sink_write(style, catalogue_style_sheet);
  folder.close(folder.context, style);
  writer.index = folder.open(folder.context, index_page);
  sink_write(writer.index,
             page_start(board, "Files of ") +
                 "<h1>File areas</h1>\n<table class=\"areas\">\n<thead><tr><th class=\"num\">Area"
                 "</th><th>Name</th><th class=\"num\">Files</th><th class=\"num\">Size</th></tr>"
                 "</thead>\n<tbody>\n");
  return writer;
}

void web_area(WebWriter& writer, const CatalogueArea& area) {
  const CatalogueTotals own = count_whole_area(writer.board.totals, area);
  // Must come before the row and the search entries: it may start a new page, and both take their
  // link from the page_number it leaves.
  start_area_on_page(writer, area);
  sink_write(writer.index, area_row(area, own, writer.page_number));
  write_area_section(writer, area, own);
  for (const CatalogueFile& file : area.files) index_file(writer, area, file);
}

bool is_catalogue_page_name(const std::string& upper) {
  const auto numbered = [&](char first, const char* extension) {
    const size_t length = 6 + std::strlen(extension);
    if (upper.size() != length || upper[0] != first ||
        upper.compare(6, std::string::npos, extension))
      return false;
    // The first character from position 1 that is not a digit must be the dot at position 6, which
    // leaves exactly five digits: A00012.HTM passes, A12B45.HTM stops at position 3. The length
    // test above comes first, so that upper[0] exists.
    return upper.find_first_not_of("0123456789", 1) == 6;
  };
  return upper == index_page || upper == style_sheet_file || upper == search_script_file ||
         numbered('A', ".HTM") || numbered('S', ".JS");
}

void end_web(WebWriter& writer) {
  // Both may have nothing to close, as on a board without areas or without files.
  close_area_page(writer);
  close_part(writer);
  const CatalogueTotals& totals = writer.board.totals;
  sink_write(
      writer.index,
      "</tbody>\n<tfoot><tr><td></td><td>" + count_text(totals.areas, "area", "areas") +
          (totals.offline > 0 ? " · " + count_text(totals.offline, "file offline", "files offline")
                              : std::string()) +
          "</td><td class=\"num\">" + std::to_string(totals.files) + "</td>" +
          size_cell(totals.bytes) + "</tr></tfoot>\n</table>\n" + page_end(writer.board));
  writer.folder.close(writer.folder.context, writer.index);
  // The script is written last because its first line holds the number of parts, which is final
  // once the last area has been indexed.
  ByteSink script = writer.folder.open(writer.folder.context, search_script_file);
  sink_write(script, "\"use strict\";\nvar veskadoSearchParts = " + std::to_string(writer.parts) +
                         ";\n" + catalogue_search_script);
  writer.folder.close(writer.folder.context, script);
}
