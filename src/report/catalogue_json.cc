#include "report/catalogue_json.h"

#include <cstdio>

#include "platform/base/code_page.h"

std::string json_string(const std::string& utf8) {
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size(); ++i) {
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

std::string totals_fields(const CatalogueTotals& totals) {
  return "\"offline\":" + std::to_string(totals.offline) +
         ",\"bytes\":" + std::to_string(totals.bytes);
}

std::string file_object(const CatalogueFile& file) {
  std::string text = "{\"name\":" + json_text(file.name) + ",\"size\":";
  text += file.present ? std::to_string(file.size) : "null";
  text += ",\"date\":";
  text += file.present ? json_string(iso_date(file.date)) : "null";
  text += std::string(",\"offline\":") + (file.present ? "false" : "true");
  text += std::string(",\"duplicate\":") + (file.duplicate ? "true" : "false");
  text += ",\"description\":[" + json_text(file.description);
  for (const std::string& line : file.more) text += "," + json_text(line);
  return text + "]}";
}

}  // namespace

JsonWriter begin_json(const ByteSink& out, const CatalogueBoard& board) {
  JsonWriter writer{out, board, true};
  writer.board.totals = {};
  sink_write(out,
             "{\"format\":\"veskado-catalogue\",\"version\":1,\"board\":" + json_text(board.name) +
                 ",\"date\":" + json_string(iso_date(board.date)) + ",\"areas\":[");
  return writer;
}

void json_area(JsonWriter& writer, const CatalogueArea& area) {
  const CatalogueTotals own = count_whole_area(writer.board.totals, area);
  std::string text = writer.first_area ? "\n" : ",\n";
  writer.first_area = false;
  text += "{\"number\":" + std::to_string(area.number) + ",\"name\":" + json_text(area.name) +
          ",\"label\":" + json_text(area.label) + ",\"file_count\":" + std::to_string(own.files) +
          "," + totals_fields(own) + ",\"files\":[";
  sink_write(writer.out, text);
  for (size_t i = 0; i < area.files.size(); ++i)
    sink_write(writer.out, (i ? ",\n" : "\n") + file_object(area.files[i]));
  sink_write(writer.out, "]}");
}

void end_json(JsonWriter& writer) {
  const CatalogueTotals& totals = writer.board.totals;
  sink_write(writer.out, "\n],\"totals\":{\"areas\":" + std::to_string(totals.areas) +
                             ",\"files\":" + std::to_string(totals.files) + "," +
                             totals_fields(totals) + "}}\n");
}
