/*
 * Streams the catalogue as one JSON object: begin_json writes the board's fields and opens the
 * area array, json_area adds one element to it, and end_json closes it and prints the totals that
 * the json_area calls have summed in the writer's board. Calls in another order give broken JSON.
 * Texts take one of two paths, a plain copy for printable ASCII and a conversion to UTF-8 for the
 * rest, and both make the same escapes.
 */
#include "report/catalogue_json.h"

#include <cstdio>

#include "platform/base/code_page.h"

std::string json_string(const std::string& utf8) {
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size(); ++i) {
    // Unsigned, because where char is signed a UTF-8 byte from 0x80 up would be negative, pass as
    // below 0x20 and be escaped like a control byte.
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
    if (byte == 0xE2 && i + 2 < utf8.size() && utf8[i + 1] == '\x80' &&
        (utf8[i + 2] == '\xA8' || utf8[i + 2] == '\xA9')) {
      out += utf8[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else if (byte == '"' || byte == '\\') {
      out += '\\';
      out += utf8[i];
    } else if (byte < 0x20 || byte == '<' || byte == '>' || byte == '&') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += utf8[i];
    }
  }
  return out + "\"";
}

std::string json_text(const std::string& cp437) {
  return json_string(cp437_to_utf8(shown_text(cp437)));
}

namespace {

// Bytes 32 to 126 are the same in code page 437 and UTF-8. A tab fails the test, so that
// shown_text gets to make it a blank; an empty text passes.
bool printable_ascii(const std::string& cp437) {
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte >= 127) return false;
  }
  return true;
}

// The escapes of a text of printable ASCII, put after `out` as it is copied.
void append_escaped_ascii(std::string& out, const std::string& ascii) {
  // Must escape the same characters in the same form as json_string, or a text would change its
  // form once a byte beyond ASCII came into it.
  for (const char c : ascii) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '<' || c == '>' || c == '&') {
      out += c == '<' ? "\\u003c" : c == '>' ? "\\u003e" : "\\u0026";
    } else {
      out += c;
    }
  }
}

}  // namespace

// A text of printable ASCII alone, as most are, needs neither the dropping of control bytes nor
// the conversion, and its escapes are made as it is copied.
void append_json_text(std::string& out, const std::string& cp437) {
  if (!printable_ascii(cp437)) {
    out += json_text(cp437);
    return;
  }
  out += '"';
  append_escaped_ascii(out, cp437);
  out += '"';
}

void append_json_lines(std::string& out, const std::string& first,
                       const std::vector<std::string>& more) {
  bool plain = printable_ascii(first);
  for (const std::string& line : more) plain = plain && printable_ascii(line);
  if (!plain) {
    std::string text = cp437_to_utf8(shown_text(first));
    for (const std::string& line : more) text += "\n" + cp437_to_utf8(shown_text(line));
    out += json_string(text);
    return;
  }
  out += '"';
  append_escaped_ascii(out, first);
  for (const std::string& line : more) {
    out += "\\u000a";
    append_escaped_ascii(out, line);
  }
  out += '"';
}

namespace {

std::string totals_fields(const CatalogueTotals& totals) {
  return "\"offline\":" + std::to_string(totals.offline) +
         ",\"bytes\":" + std::to_string(totals.bytes);
}

void append_file_object(std::string& out, const CatalogueFile& file) {
  out += "{\"name\":";
  append_json_text(out, file.name);
  out += ",\"size\":";
  if (file.present)
    append_digits(out, file.size);
  else
    out += "null";
  out += ",\"date\":";
  // A date is digits and dashes, which need no escape.
  out += file.present ? '"' + iso_date(file.date) + '"' : "null";
  out += file.present ? ",\"offline\":false" : ",\"offline\":true";
  out += file.duplicate ? ",\"duplicate\":true" : ",\"duplicate\":false";
  out += ",\"description\":[";
  append_json_text(out, file.description);
  for (const std::string& line : file.more) {
    out += ',';
    append_json_text(out, line);
  }
  out += "]}";
}

}  // namespace

JsonWriter begin_json(const ByteSink& out, const CatalogueBoard& board) {
  JsonWriter writer{out, board, true, {}};
  // The board passed in may carry counts; end_json must print those of this run alone.
  writer.board.totals = {};
  sink_write(out,
             "{\"format\":\"veskado-catalogue\",\"version\":1,\"board\":" + json_text(board.name) +
                 ",\"date\":" + json_string(iso_date(board.date)) + ",\"areas\":[");
  return writer;
}

void json_area(JsonWriter& writer, const CatalogueArea& area) {
  // Counted before any file is written, as the counts stand ahead of the file list.
  const CatalogueTotals own = count_whole_area(writer.board.totals, area);
  std::string& text = writer.text;  // empty between areas
  text += writer.first_area ? "\n" : ",\n";
  writer.first_area = false;
  text += "{\"number\":" + std::to_string(area.number) + ",\"name\":" + json_text(area.name) +
          ",\"label\":" + json_text(area.label) + ",\"file_count\":" + std::to_string(own.files) +
          "," + totals_fields(own) + ",\"files\":[";
  for (size_t i = 0; i < area.files.size(); ++i) {
    // The comma goes before each file but the first, so an area without files gives an empty
    // array.
    text += i ? ",\n" : "\n";
    append_file_object(text, area.files[i]);
    sink_when_full(writer.out, text);
  }
  text += "]}";
  sink_write(writer.out, text);
  // The next area adds to this same buffer, so text left in it would be written twice.
  text.clear();
}

void end_json(JsonWriter& writer) {
  // With no area written the array holds just a line end, which is still valid JSON.
  const CatalogueTotals& totals = writer.board.totals;
  sink_write(writer.out, "\n],\"totals\":{\"areas\":" + std::to_string(totals.areas) +
                             ",\"files\":" + std::to_string(totals.files) + "," +
                             totals_fields(totals) + "}}\n");
}
