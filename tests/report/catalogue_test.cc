#include "report/catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "report/catalogue_fixture.h"
#include "report/catalogue_json.h"
#include "report/catalogue_web.h"
#include "test_support.h"

namespace {

std::string master_list(const std::vector<CatalogueArea>& areas) {
  return rendered(
      areas, [](const ByteSink& out) { return begin_master_list(out, board()); }, list_area,
      end_list);
}

std::string new_list(const std::vector<CatalogueArea>& areas, CatalogueDate since) {
  return rendered(
      areas, [&](const ByteSink& out) { return begin_new_list(out, board(), since); }, list_area,
      end_list);
}

const std::string equals(79, '=');
const std::string dashes(79, '-');

std::string header(const std::string& what) {
  return equals + "\r\n The Night Owl BBS\r\n " + what +
         "\r\n * after the date: also in another area.  offline: listed, not on the disk.\r\n" +
         equals + "\r\n";
}

std::string heading(const std::string& title) {
  return "\r\n" + title + "\r\n" + dashes + "\r\n";
}

std::string footer(const std::string& totals) {
  return "\r\n" + equals + "\r\n " + totals + "\r\n The Night Owl BBS, 2027-01-02\r\n" + equals +
         "\r\n";
}

// The wrapped description and the frame of its continuation lines under it.
const std::string keen_lines =
    "KEEN4.ZIP        310277 12-30-26  Commander Keen 4: Secret of the Oracle, the\r\n"
    "                                  shareware episode with all the levels of the\r\n"
    "                                  first world\r\n"
    "                                  \xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n"
    "                                  \xBA Keen \xBA\r\n"
    "                                  \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n";

}  // namespace

TEST(CatalogueList, MasterListBytes) {
  const std::string expected =
      header("Every file, as of 2027-01-02") + heading("Area 1: Games") +
      "DOOM.ZIP        2394113 12-10-93  Doom shareware episode\r\n" + keen_lines +
      "WOLF3D.ZIP      offline           Wolfenstein 3-D\r\n"
      "PKZ204G.EXE      202574 12-28-26* PKZIP 2.04g\r\n"
      "TETRIS.ZIP        41000 12-30-26  Tetris clone\r\n" +
      heading("Area 2: Empty area") + "  No files.\r\n" + heading("Area 3: Utilities  [SHARE_CD]") +
      "PKZ204G.EXE      202574 12-28-26* PKZIP 2.04g\r\n"
      "LIST92.ZIP    12056328K 01-01-27\r\n" +
      footer("3 areas, 7 files, 12348829439 bytes, 1 offline");
  EXPECT_EQ(visible(master_list(small_board())), visible(expected));
}

TEST(CatalogueList, NewListNewestFirstWithoutQuietAreas) {
  // Since 12-29: in Games the two files of 12-30 in the list's order, then nothing older; the
  // empty area and the offline file never show.
  const std::string expected =
      header("Files new since 2026-12-29, as of 2027-01-02") + heading("Area 1: Games") +
      keen_lines + "TETRIS.ZIP        41000 12-30-26  Tetris clone\r\n" +
      heading("Area 3: Utilities  [SHARE_CD]") + "LIST92.ZIP    12056328K 01-01-27\r\n" +
      footer("2 areas, 3 files, 12346030178 bytes, 0 offline");
  EXPECT_EQ(visible(new_list(small_board(), {2026, 12, 29})), visible(expected));

  // Since 12-28 the file of that date comes after the two newer ones in Games, and before them
  // in the list.
  const std::string wider = new_list(small_board(), {2026, 12, 28});
  EXPECT_LT(wider.find("TETRIS.ZIP"), wider.find("PKZ204G.EXE"));
  EXPECT_LT(wider.find("KEEN4.ZIP"), wider.find("TETRIS.ZIP"));
}

// Whatever the texts, no line is wider than the list, none ends in a blank, and every line
// ends in CR LF.
TEST(CatalogueList, EveryLineFitsTheScreen) {
  std::vector<CatalogueArea> areas = small_board();
  areas[0].name = std::string(120, 'N');
  // A title of the field's 69 characters leaves no room for its label on the heading's line.
  areas[2].name = "Share_Cd " + std::string(60, 'U');
  areas[0].files[0].name = "LONGERNAME.TEXT";
  areas[0].files[0].description = std::string(100, 'x') + " tail";
  areas[0].files[0].more = {std::string(60, ' ') + "far right", "", "a\r\nb"};
  const std::string list = master_list(areas);
  size_t start = 0;
  while (start < list.size()) {
    const size_t end = list.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "unterminated line at " << start;
    const std::string line = list.substr(start, end - start);
    EXPECT_LE(line.size(), list_width) << visible(line);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << visible(line);
    if (!line.empty()) {
      EXPECT_NE(line.back(), ' ') << visible(line);
    }
    start = end + 2;
  }
  EXPECT_NE(list.find("LONGERNAME.TEXT\r\n" + std::string(13, ' ') + "   2394113"),
            std::string::npos)
      << visible(list);
  EXPECT_NE(list.find("Area 3: " + areas[2].name + "\r\n[SHARE_CD]\r\n"), std::string::npos)
      << visible(list);
}

TEST(CatalogueList, WrapCases) {
  struct Case {
    std::string text;
    size_t room;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", 10, {""}},
      {"fits in ten", 11, {"fits in ten"}},
      {"one two three", 7, {"one two", "three"}},
      {"one   two", 5, {"one", "two"}},
      {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
      // Leading blanks (a frame's indent) stay on the first piece and are no place to cut.
      {"   abcdefgh ij", 8, {"   abcde", "fgh ij"}},
      {"trailing   ", 8, {"trailing"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapped_lines(c.text, c.room), c.lines) << c.text;
}

namespace {

std::string json_catalogue(const std::vector<CatalogueArea>& areas) {
  return rendered(
      areas, [](const ByteSink& out) { return begin_json(out, board()); }, json_area, end_json);
}

// What the schema of the source says of `json` (schema_verdict in test_support.h).
std::string schema_verdict(const std::string& folder, const std::string& json) {
  return json_schema_verdict(folder, json, VESKADO_SOURCE_DIR "/docs/catalogue.schema.json");
}

class CatalogueJsonFiles : public TempDirTest {};

}  // namespace

TEST(CatalogueJson, Bytes) {
  std::vector<CatalogueArea> areas = small_board();
  areas.resize(2);
  areas[0].files.resize(3);
  areas.push_back(hostile_area());
  areas.back().files.pop_back();
  // The frame in UTF-8, the offline file without size and date, the hostile texts with < > &
  // escaped so that no "</script>" stands in the bytes.
  const std::string expected =
      "{\"format\":\"veskado-catalogue\",\"version\":1,\"board\":\"The Night Owl BBS\","
      "\"date\":\"2027-01-02\",\"areas\":[\n"
      "{\"number\":1,\"name\":\"Games\",\"label\":\"\",\"file_count\":3,\"offline\":1,"
      "\"bytes\":2704390,\"files\":[\n"
      "{\"name\":\"DOOM.ZIP\",\"size\":2394113,\"date\":\"1993-12-10\",\"offline\":false,"
      "\"duplicate\":false,\"description\":[\"Doom shareware episode\"]},\n"
      "{\"name\":\"KEEN4.ZIP\",\"size\":310277,\"date\":\"2026-12-30\",\"offline\":false,"
      "\"duplicate\":false,\"description\":[\"Commander Keen 4: Secret of the Oracle, the "
      "shareware episode with all the levels of the first world\","
      "\"\u2554\u2550\u2550\u2550\u2550\u2550\u2550\u2557\",\"\u2551 Keen "
      "\u2551\",\"\u255a\u2550\u2550\u2550\u2550\u2550\u2550\u255d\"]},\n"
      "{\"name\":\"WOLF3D.ZIP\",\"size\":null,\"date\":null,\"offline\":true,"
      "\"duplicate\":false,\"description\":[\"Wolfenstein 3-D\"]}]},\n"
      "{\"number\":2,\"name\":\"Empty area\",\"label\":\"\",\"file_count\":0,\"offline\":0,"
      "\"bytes\":0,\"files\":[]},\n"
      "{\"number\":7,\"name\":\"Art \\u003cb\\u003e\\\"bold\\\"\\u003c/b\\u003e \\u0026 'more'\","
      "\"label\":\"\\\"\\u003e\\u003cscript\\u003edocument.title='pwned'\\u003c/script\\u003e\","
      "\"file_count\":1,\"offline\":0,\"bytes\":1234,\"files\":[\n"
      "{\"name\":\"EVIL.ZIP\",\"size\":1234,\"date\":\"2026-12-31\",\"offline\":false,"
      "\"duplicate\":false,\"description\":["
      "\"\\u003cscript\\u003edocument.title='pwned'\\u003c/script\\u003e\","
      "\"\\\"\\u003e\\u003cimg src=x onerror=\\\"document.title='pwned'\\\"\\u003e\","
      "\"\\u003c/script\\u003e\\u003cscript\\u003edocument.title='pwned'\\u003c/"
      "script\\u003e\"]}]}\n"
      "],\"totals\":{\"areas\":3,\"files\":4,\"offline\":1,\"bytes\":2705624}}\n";
  EXPECT_EQ(json_catalogue(areas), expected);
}

TEST_F(CatalogueJsonFiles, MeetsItsSchema) {
  std::vector<CatalogueArea> areas = small_board();
  areas.push_back(hostile_area());
  const std::string json = json_catalogue(areas);
  EXPECT_EQ(schema_verdict(root, json), "");
  // The check can fail: a size given as text, an offline file with a date, a field too many.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string changed = json;
    return changed.replace(changed.find(from), from.size(), to);
  };
  EXPECT_NE(schema_verdict(root, replaced("\"size\":2394113", "\"size\":\"2394113\""))
                .find("is not of type"),
            std::string::npos);
  EXPECT_NE(schema_verdict(root, replaced("\"date\":null", "\"date\":\"2026-01-01\"")), "");
  EXPECT_NE(schema_verdict(root, replaced("\"version\":1", "\"version\":1,\"extra\":0")), "");
  // An area's label is a text, there for every area.
  EXPECT_NE(schema_verdict(root, replaced("\"label\":\"SHARE_CD\"", "\"label\":null")), "");
  EXPECT_NE(schema_verdict(root, replaced("\"label\":\"\",", "")), "");
}

TEST(CatalogueJson, StringEscapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"</script>", "\"\\u003c/script\\u003e\""},
      {"\x01\n", "\"\\u0001\\u000a\""},
      {"\xE2\x80\xA8|\xE2\x80\xA9|\xE2\x80\xA6", "\"\\u2028|\\u2029|\xE2\x80\xA6\""},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(json_string(text), json) << text;
}

namespace {

class CatalogueWebFiles : public TempDirTest {};

}  // namespace

TEST_F(CatalogueWebFiles, FolderHoldsOnlyItsOwnFiles) {
  std::vector<CatalogueArea> areas = small_board();
  areas.push_back(hostile_area());
  areas.push_back(big_area(9, 3000));
  areas.push_back(CatalogueArea{10, "After the big one", "", {}});
  write_web_folder(root, areas);
  // The small areas share the first page; the big one, over the bound of a page, has one of its
  // own, and the area after it starts the next.
  const std::vector<std::string> names = host_listing(root);
  EXPECT_EQ(names,
            (std::vector<std::string>{"A00001.HTM", "A00009.HTM", "A00010.HTM", "CATALOG.CSS",
                                      "INDEX.HTM", "S00001.JS", "S00002.JS", "SEARCH.JS"}));
  const auto sections = [&](const std::string& page) {
    const std::string bytes = read_host_file(root + "/" + page);
    const std::string start = "<section class=\"area\" id=\"";
    std::string ids;
    for (size_t at = bytes.find(start); at != std::string::npos; at = bytes.find(start, at + 1)) {
      const size_t id = at + start.size();
      ids += bytes.substr(id, bytes.find('"', id) - id) + " ";
    }
    return ids;
  };
  EXPECT_EQ(sections("A00001.HTM"), "a1 a2 a3 a7 ");
  EXPECT_EQ(sections("A00009.HTM"), "a9 ");
  EXPECT_EQ(sections("A00010.HTM"), "a10 ");
  const std::string index = read_host_file(root + "/INDEX.HTM");
  for (const char* link :
       {"href=\"A00001.HTM#a7\"", "href=\"A00009.HTM#a9\"", "href=\"A00010.HTM#a10\""})
    EXPECT_NE(index.find(link), std::string::npos) << link;
  for (const std::string& name : names) {
    const std::string bytes = read_host_file(root + "/" + name);
    // Nothing from outside the folder: no address, no imported style or font, no fetch.
    for (const char* outside : {"://", "url(", "@import", "fetch(", "XMLHttpRequest"})
      EXPECT_EQ(bytes.find(outside), std::string::npos) << name << " holds " << outside;
    // The hostile texts stand escaped: no tag of theirs; in the index no script's end either,
    // and the pages' one script is the search.
    for (const char* tag :
         {"<script>document", "<img", "<b>", name.ends_with(".JS") ? "</script" : "?"})
      EXPECT_EQ(bytes.find(tag), std::string::npos) << name << " holds " << tag;
    if (name.ends_with(".HTM")) {
      EXPECT_EQ(bytes.find("<script"), bytes.find("<script src=\"SEARCH.JS\"></script>"));
      EXPECT_EQ(bytes.find("<script", bytes.find("<script") + 1), std::string::npos) << name;
    }
  }
  const std::string script = read_host_file(root + "/SEARCH.JS");
  EXPECT_TRUE(script.starts_with("\"use strict\";\nvar veskadoSearchParts = 2;\n")) << script;
  // The big area's files go on in the second part, which names the area again.
  const std::string second = read_host_file(root + "/S00002.JS");
  EXPECT_TRUE(second.starts_with("veskadoSearch.part([\n[9,9,\"Big area\",[\n[\"F0")) << second;
  EXPECT_TRUE(second.ends_with("]]\n]);\n")) << second;
  EXPECT_NE(read_host_file(root + "/S00001.JS").find("\n[7,1,\"Art "), std::string::npos);
  EXPECT_LT(read_host_file(root + "/S00001.JS").size(), search_part_bytes + 512);
}

TEST(CatalogueWeb, Texts) {
  EXPECT_EQ(area_page_name(7), "A00007.HTM");
  EXPECT_EQ(area_page_name(32767), "A32767.HTM");
  EXPECT_EQ(html_text("\"<a href='x'>&</a>\"\x01\t\xC9\xCD"),
            "&quot;&lt;a href=&#39;x&#39;&gt;&amp;&lt;/a&gt;&quot; \xE2\x95\x94\xE2\x95\x90");
  const std::vector<std::pair<uint64_t, std::string>> sizes = {
      {0, "0 B"},          {1023, "1023 B"},          {1024, "1.0 KB"},   {310277, "303 KB"},
      {2394113, "2.3 MB"}, {12345678901ULL, "11 GB"}, {1048575, "1.0 MB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(human_size(bytes), text) << bytes;
}
