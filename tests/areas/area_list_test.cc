#include "areas/area_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "area_bytes.h"
#include "area_steps.h"
#include "areas/area_record.h"
#include "areas/area_store.h"
#include "areas/run_state.h"
#include "platform/base/console.h"
#include "platform/drive/file_system.h"
#include "platform/host/staged_files.h"
#include "test_support.h"

namespace {

AreaRecord area(const std::string& path, const std::string& name, const std::string& list = "") {
  AreaRecord r;
  set_field_text(r.download_path, path);
  set_field_text(r.name, name);
  set_field_text(r.file_list, list);
  return r;
}

TEST(SplitImportLine, FieldsAtTheFirstTwoCommasAndAClosingBackslash) {
  struct Case {
    std::string line, path, name, file_list;
  } cases[] = {
      {"C:\\A\\,Name,C:\\L\\FILES.BBS", "C:\\A\\", "Name", "C:\\L\\FILES.BBS"},
      {"C:\\A,Name", "C:\\A\\", "Name", ""},
      {"C:\\A\\,", "C:\\A\\", "", ""},
      {"C:\\A\\,Name,", "C:\\A\\", "Name", ""},
      {"C:\\A\\,Name,x,y,,z", "C:\\A\\", "Name", "x,y,,z"},
      {"Only a name", "\\", "Only a name", ""},
      {"", "\\", "", ""},
      {",Name", "\\", "Name", ""},
      // nothing is trimmed: spaces stay where they stand, the backslash comes after them
      {"C:\\A ,  Name , list ", "C:\\A \\", "  Name ", " list "},
      {"c:\\Lower\\,n", "c:\\Lower\\", "n", ""},
      {"C:\\A\\\n,x", "C:\\A\\\n\\", "x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.line));
    ImportLine line = split_import_line(c.line);
    EXPECT_EQ(line.path, c.path);
    EXPECT_EQ(line.name, c.name);
    EXPECT_EQ(line.file_list, c.file_list);
  }
}

TEST(ImportLineProblem, PathAndFileListMustFitTheirFields) {
  std::string path39 = "C:\\" + std::string(35, 'P') + "\\";
  struct Case {
    ImportLine line;
    bool refused;
  } cases[] = {
      {{path39, "n", ""}, false},
      {{"C:\\" + std::string(36, 'P') + "\\", "n", ""}, true},
      {{path39, "n", std::string(49, 'L')}, false},
      {{path39, "n", std::string(50, 'L')}, true},
      {{path39, std::string(200, 'N'), ""}, false},  // a long name is cut, not refused
      // Without a comma the path would be "\", the root of whatever drive is current.
      {split_import_line("Only a name"), true},
      {split_import_line(""), true},
      {split_import_line(",Name"), false},
      // A zero byte would end the record's text early: the area would name another folder.
      {{std::string("C:\\N\0UL\\", 8), "n", ""}, true},
      {{path39, "n", std::string("C:\\L\0ST", 7)}, true},
      {{path39, std::string("a\0b", 3), ""}, false},  // a name cut at its zero stays harmless
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.path.size());
    SCOPED_TRACE(c.line.file_list.size());
    EXPECT_EQ(!import_line_problem(c.line).empty(), c.refused);
  }
}

TEST(ExportLine, NameLosesItsCommasAndAnEmptyListHasNoField) {
  struct Case {
    AreaRecord record;
    std::string line;
  } cases[] = {
      {area("C:\\A\\", "Name", "C:\\L\\F.BBS"), "C:\\A\\,Name,C:\\L\\F.BBS"},
      {area("C:\\A\\", "Name"), "C:\\A\\,Name"},
      {area("C:\\A\\", "a,b,,c", "x,y"), "C:\\A\\,a*b**c,x,y"},
      {area("", ""), ","},
      {area("C:\\NOSLASH", "n"), "C:\\NOSLASH,n"},
  };
  for (const Case& c : cases) EXPECT_EQ(export_line(c.record), c.line);

  // A field that holds no zero is read whole.
  AreaRecord full;
  full.name.fill('N');
  full.download_path.fill('P');
  EXPECT_EQ(export_line(full), std::string(40, 'P') + "," + std::string(70, 'N'));
}

class AreaListTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root, {{"c/BBS/", ""}});
    mount_drives("C=" + root + "/c", root + "/c");
    state.system_dir = "C:\\BBS\\";
    state.store.system_dir = state.system_dir;
    state.start_dir = "C:\\";
    recreated(state.store);
  }

  // Written through the drive view, as the folder has been read since the run began.
  void write_import_list(const std::string& list) {
    DosFile file;
    EXPECT_EQ(create_file(state.system_dir + "VESKADO.IMP", file), 0);
    EXPECT_EQ(write_bytes(file, list.data(), list.size()), 0);
    EXPECT_EQ(close_file(file), 0);
  }

  std::string import(const std::string& list) {
    write_import_list(list);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(succeeded(import_areas(state)));
    console_flush();
    return testing::internal::GetCapturedStdout();
  }

  std::string dos_file(const std::string& name) { return dos_file_bytes(state.system_dir + name); }

  // The area files as the run puts them in place at its end.
  std::vector<AreaRecord> written() {
    EXPECT_TRUE(succeeded(commit_area_files(state.store)));
    std::string bytes = dos_file(data_file_name);
    std::vector<AreaRecord> records;
    for (size_t at = 0; at + area_record_size <= bytes.size(); at += area_record_size) {
      uint8_t raw[area_record_size];
      bytes.copy(reinterpret_cast<char*>(raw), area_record_size, at);
      records.push_back(decode_record(raw));
    }
    return records;
  }

  RunState state;
};

TEST_F(AreaListTest, ImportedAreaTakesTheLineTextsAndTheNewAreaSettings) {
  state.options.new_level = 64;
  state.options.new_download_level = 80;
  state.options.new_upload_level = 96;
  state.options.new_group = 200;
  state.options.new_attributes = 239;
  state.options.new_c_attribute = 1;
  state.options.upload_dir = std::string("C:\\UP\\") + '\0';
  state.last_number = 41;
  std::string out = import("C:\\Games\\,Games, all of them,C:\\LISTS\\GAMES.BBS\r\n");

  std::vector<AreaRecord> records = written();
  ASSERT_EQ(records.size(), 1u);
  AreaRecord expected;
  expected.number = 42;
  set_field_text(expected.download_path, "C:\\Games\\");
  set_field_text(expected.name, "Games");
  set_field_text(expected.file_list, " all of them,C:\\LISTS\\GAMES.BBS");
  set_field_text(expected.upload_path, "C:\\UP\\");
  expected.level = 64;
  expected.download_level = 80;
  expected.upload_level = 96;
  expected.group = 200;
  expected.attributes = 239;
  expected.c_attribute = 1;
  uint8_t want[area_record_size], got[area_record_size];
  encode_record(expected, want);
  encode_record(records[0], got);
  EXPECT_EQ(std::string(got, got + area_record_size), std::string(want, want + area_record_size));
  uint8_t entry[index_entry_size];
  encode_index_entry(index_entry_for(expected), entry);
  EXPECT_EQ(dos_file(index_file_name), std::string(entry, entry + index_entry_size));

  EXPECT_EQ(visible(out), visible(" * Creating new areas from Veskado.Imp\r\n"
                                  "   \xC0\xC4  42 - Games\r\n"));
  EXPECT_EQ(state.last_number, 42);
  EXPECT_EQ(state.area_count, 1);
}

TEST_F(AreaListTest, LinesEndAtCrLfCrOrLfAndTheTextAtCtrlZ) {
  std::string long_line = "C:\\L\\," + std::string(294, 'n');  // 300 characters
  testing::internal::CaptureStderr();
  std::string out = import(
      "C:\\A\\,first\r\n"  // CR LF
      "C:\\B\\,second\n"   // LF alone, as a Linux editor writes
      "C:\\C\\,third\r" +  // CR alone
      long_line +
      "\r\n" +
      "C:\\a\\,case differs\r\n"  // DOS reads it as the first line's folder
      "C:\\A,repeat of the first\r\n"
      "\n"                   // empty line: no comma, no area
      "no comma either\r\n"  // nor here
      "C:\\D\\,last before eof\x1A"
      "C:\\E\\,after ctrl-z\r\n");
  std::string notes = testing::internal::GetCapturedStderr();

  std::vector<std::string> paths, names;
  for (const AreaRecord& r : written()) {
    paths.push_back(field_text(r.download_path));
    names.push_back(field_text(r.name));
  }
  EXPECT_EQ(paths,
            (std::vector<std::string>{"C:\\A\\", "C:\\B\\", "C:\\C\\", "C:\\L\\", "C:\\D\\"}));
  // Of the 300 characters only 255 are read; the name field then keeps 69 of them.
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "third", std::string(69, 'n'),
                                             "last before eof"}));
  EXPECT_EQ(notes, "veskado: Veskado.Imp line 4: name \"" + std::string(249, 'n') +
                       "\" is cut to \"" + std::string(69, 'n') +
                       "\"\n"
                       "veskado: Veskado.Imp line 7: no comma; no area created\n"
                       "veskado: Veskado.Imp line 8: no comma; no area created\n");
  EXPECT_FALSE(known_or_insert(state.known_paths, "\\")) << "a comma-less line registers nothing";
  EXPECT_EQ(state.area_count, 5);
  EXPECT_EQ(state.last_number, 5);
  // The tree shows the name as stored, without fill, and closes after the last area.
  EXPECT_NE(out.find("   \xC0\xC4   4 - " + std::string(69, 'n') + "\r   \xC3\r\n"),
            std::string::npos);
  std::string last = "   \xC0\xC4   5 - last before eof\r\n";
  EXPECT_EQ(visible(out.substr(out.size() - last.size())), visible(last));
}

TEST_F(AreaListTest, PathKnownFromTheRebuildIsSkipped) {
  known_or_insert(state.known_paths, "C:\\KEPT\\");
  std::string out = import("C:\\KEPT\\,again\r\nc:\\kept,lower case\r\n");
  EXPECT_TRUE(written().empty());
  EXPECT_EQ(state.last_number, 0);
  // The heading stands, but no tree was opened, so nothing closes one.
  EXPECT_EQ(visible(out), visible(" * Creating new areas from Veskado.Imp\r\n"));
}

// A path is known in any letter case: from the rebuild's areas (whose keys are in capitals),
// from an area DUPES tested and the rebuild dropped, and from an earlier line. A new path keeps
// the line's letters. --verbose names each line skipped, and the area that has its path.
TEST_F(AreaListTest, KnownPathInAnyCaseIsSkippedAndNamedWhenVerbose) {
  known_or_insert(state.known_paths, "E:\\GAMES\\", 7);
  known_or_insert(state.known_paths, "E:\\GONE\\");
  state.last_number = 7;
  state.host.verbose = true;
  testing::internal::CaptureStderr();
  std::string out = import(
      "e:\\games,Games again\r\n"
      "E:\\Games\\,Games in mixed case\r\n"
      "e:\\utils\\,Utilities\r\n"
      "E:\\UTILS,Utilities again\r\n"
      "e:\\gone\\,Gone\r\n"
      "E:\\GAMES\\,Exactly the same\r\n"
      "no comma\r\n");
  std::string notes = testing::internal::GetCapturedStderr();

  std::vector<AreaRecord> records = written();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].number, 8);
  EXPECT_EQ(field_text(records[0].download_path), "e:\\utils\\");
  EXPECT_EQ(visible(out), visible(" * Creating new areas from Veskado.Imp\r\n"
                                  "   \xC0\xC4   8 - Utilities\r\n"));
  EXPECT_EQ(notes,
            "veskado: Veskado.Imp line 1: area 7 has the download path e:\\games\\ already; "
            "no area created\n"
            "veskado: Veskado.Imp line 2: area 7 has the download path E:\\Games\\ already; "
            "no area created\n"
            "veskado: Veskado.Imp line 4: area 8 has the download path E:\\UTILS\\ already; "
            "no area created\n"
            "veskado: Veskado.Imp line 5: the download path e:\\gone\\ is known already; "
            "no area created\n"
            "veskado: Veskado.Imp line 6: area 7 has the download path E:\\GAMES\\ already; "
            "no area created\n"
            "veskado: Veskado.Imp line 7: no comma; no area created\n");
  // The skipped lines registered no spelling of their own; the new one did.
  EXPECT_FALSE(known_or_insert(state.known_paths, "e:\\games\\"));
  EXPECT_TRUE(known_or_insert(state.known_paths, "e:\\utils\\"));
}

TEST_F(AreaListTest, LineThatWouldNotFitIsNamedAndCreatesNoArea) {
  std::string long_path = "C:\\" + std::string(40, 'P');
  testing::internal::CaptureStderr();
  import("C:\\OK\\,one\r\n" + long_path + ",too long a path\r\n" + "C:\\LIST\\,long list," +
         std::string(50, 'L') + "\r\n" + long_path + ",later\r\n");
  std::string notes = testing::internal::GetCapturedStderr();

  ASSERT_EQ(written().size(), 1u);
  EXPECT_NE(notes.find("Veskado.Imp line 2: "), std::string::npos) << notes;
  EXPECT_NE(notes.find("Veskado.Imp line 3: "), std::string::npos) << notes;
  // The refused path was never registered, so it is refused again rather than skipped.
  EXPECT_NE(notes.find("Veskado.Imp line 4: "), std::string::npos) << notes;
  EXPECT_FALSE(known_or_insert(state.known_paths, "C:\\LIST\\"));
  EXPECT_EQ(state.last_number, 1);
}

// A third field with blanks and neither a dot nor a backslash is most likely the end of a
// name typed with a comma: the line says so and the area keeps it as the line gave it.
TEST_F(AreaListTest, FileListThatIsNoPathIsNamedAndKept) {
  const struct {
    std::string line;
    std::string file_list;  // as stored, in the code page
    std::string shown;      // in the note; empty for none
  } cases[] = {
      {"D:\\MUSIK\\,M\xC3\xBCsik f\xC3\xBCr \xC3\x9C"
       "ber-Fans, \xC3\x9F",
       " \xE1", " \xC3\x9F"},
      {"C:\\B\\,Music, rock and roll", " rock and roll", " rock and roll"},
      {"C:\\C\\,c,C:\\LISTS\\MY LIST", "C:\\LISTS\\MY LIST", ""},
      {"C:\\D\\,d,FILES LIST.TXT", "FILES LIST.TXT", ""},
      {"C:\\E\\,e,NOTES", "NOTES", ""},
      {"C:\\F\\,Games* arcade and more", "", ""},
  };
  std::string list, expected;
  int line_number = 0;
  for (const auto& c : cases) {
    list += c.line + "\r\n";
    ++line_number;
    if (!c.shown.empty())
      expected += "veskado: Veskado.Imp line " + std::to_string(line_number) +
                  ": the file list \"" + c.shown +
                  "\" does not look like a path, and is stored as it is; a comma ends a name, "
                  "so write one in a name as \"*\", as EXPORT does\n";
  }
  testing::internal::CaptureStderr();
  import(list);
  EXPECT_EQ(visible(testing::internal::GetCapturedStderr()), visible(expected));
  const std::vector<AreaRecord> records = written();
  ASSERT_EQ(records.size(), std::size(cases));
  for (size_t i = 0; i < records.size(); ++i)
    EXPECT_EQ(visible(field_text(records[i].file_list)), visible(cases[i].file_list)) << i;
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A line typed in a Linux editor is UTF-8 and is stored in the board's code page; a line the
// board or a DOS editor wrote keeps its bytes. Whatever the area keeps other than the line
// said is named once, by its line.
TEST_F(AreaListTest, LinesAreStoredInTheCodePageAndEveryChangeIsNamed) {
  const std::string e_acute = "\xC3\xA9";
  struct Case {
    std::string line, path, name, note;
  } cases[] = {
      {"C:\\A\\,Games", "C:\\A\\", "Games", ""},
      {"C:\\B\\,Caf\x82 cr\x8Ame", "C:\\B\\", "Caf\x82 cr\x8Ame", ""},
      {"C:\\CAF\xC3\x89\\,Caf\xC3\xA9 cr\xC3\xA8me", "C:\\CAF\x90\\", "Caf\x82 cr\x8Ame", ""},
      {"C:\\D\\,5 \xE2\x82\xAC \xE2\x80\x9C"
       "deals\xE2\x80\x9D \xE2\x82\xAC",
       "C:\\D\\", "5 ? ?deals? ?",
       "\xE2\x82\xAC \xE2\x80\x9C \xE2\x80\x9D not in the board's code page, stored as ?"},
      {"C:\\E\\,\xC3\xA9 and \xFF", "C:\\E\\", "\xC3\xA9 and \xFF", ""},
      // 40 bytes of UTF-8, 39 characters of the code page: the path fits.
      {"C:\\" + std::string(34, 'P') + e_acute + "\\,fits",
       "C:\\" + std::string(34, 'P') + "\x82\\", "fits", ""},
      {"C:\\G\\," + std::string(100, 'N'), "C:\\G\\", std::string(69, 'N'),
       "name \"" + std::string(100, 'N') + "\" is cut to \"" + std::string(69, 'N') + "\""},
      // 70 characters of the code page in 140 bytes: one is cut.
      {"C:\\H\\," + repeated(e_acute, 70), "C:\\H\\", std::string(69, '\x82'),
       "name \"" + repeated(e_acute, 70) + "\" is cut to \"" + repeated(e_acute, 69) + "\""},
      {std::string("C:\\I\\,a\0b", 9), "C:\\I\\", "a", "name \"a^@b\" is cut to \"a\""},
  };
  std::string list, notes_expected;
  int line_number = 0;
  for (const Case& c : cases) {
    list += c.line + "\r\n";
    ++line_number;
    if (!c.note.empty())
      notes_expected +=
          "veskado: Veskado.Imp line " + std::to_string(line_number) + ": " + c.note + "\n";
  }
  // A refused line whose character the code page lacks is named for its refusal alone.
  list += "\xE2\x82\xAC no comma\r\n";
  notes_expected += "veskado: Veskado.Imp line " + std::to_string(line_number + 1) +
                    ": no comma; no area created\n";

  testing::internal::CaptureStderr();
  import(list);
  const std::string notes = testing::internal::GetCapturedStderr();
  std::vector<AreaRecord> records = written();
  ASSERT_EQ(records.size(), std::size(cases));
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(visible(cases[i].line));
    EXPECT_EQ(visible(field_text(records[i].download_path)), visible(cases[i].path));
    EXPECT_EQ(visible(field_text(records[i].name)), visible(cases[i].name));
  }
  EXPECT_EQ(visible(notes), visible(notes_expected));
}

TEST_F(AreaListTest, MissingListSkipsTheImportSilently) {
  testing::internal::CaptureStdout();
  EXPECT_TRUE(succeeded(import_areas(state)));
  console_flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(written().empty());
}

TEST_F(AreaListTest, QuietImportPrintsTheHeadingOnly) {
  state.options.quiet = true;
  EXPECT_EQ(import("C:\\A\\,a\r\nC:\\B\\,b\r\n"), " * Creating new areas from Veskado.Imp\r\n");
  EXPECT_EQ(written().size(), 2u);
}

TEST_F(AreaListTest, ImportPastTheLastAreaNumberEndsTheRun) {
  state.last_number = 32767;
  write_import_list("C:\\A\\,a\r\n");
  Status imported;
  printed_by([&] { imported = import_areas(state); });
  EXPECT_TRUE(fails_with(imported, 201, "number of imported area"));
  end_staged_files();  // as the end of the run does
  // Nothing of the run was put in place, and nothing staged is left.
  EXPECT_EQ(host_listing(root + "/c/BBS"), std::vector<std::string>{"VESKADO.IMP"});
}

TEST_F(AreaListTest, ExportSeesEveryAreaWrittenSoFarInTheRun) {
  AreaRecord hidden = area("C:\\H\\", "Hidden, really", "");
  hidden.level = 192;
  EXPECT_TRUE(succeeded(write_area(state.store, area("C:\\A\\", "Alpha", "C:\\L\\A.BBS"))));
  EXPECT_TRUE(succeeded(write_area(state.store, hidden)));
  EXPECT_TRUE(succeeded(write_area(state.store, area("", ""))));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(succeeded(export_areas(state)));
  console_flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " * Export VESKADO.IMP\r\n");
  EXPECT_TRUE(succeeded(commit_area_files(state.store)));
  EXPECT_EQ(visible(read_host_file(root + "/c/BBS/VESKADO.IMP")),
            visible("C:\\A\\,Alpha,C:\\L\\A.BBS\r\nC:\\H\\,Hidden* really\r\n,\r\n"));
}

// The list's format turns a name's commas into "*", which an import keeps: the run says so
// once, with the count and the first names, and writes the list's bytes as ever.
TEST_F(AreaListTest, ExportNamesTheNamesWhoseCommasBecomeStars) {
  const std::string says = "veskado: ";
  const std::string written_as =
      " a comma, written as \"*\" in Veskado.Imp (an IMPORT keeps "
      "the \"*\"): ";
  const struct {
    std::vector<std::string> names;
    std::string list;
    std::string note;
  } cases[] = {
      {{"Games", "Tools"}, "C:\\A\\,Games\r\nC:\\A\\,Tools\r\n", ""},
      {{"Games, arcade and more", "Tools"},
       "C:\\A\\,Games* arcade and more\r\nC:\\A\\,Tools\r\n",
       says + "1 area name holds" + written_as + "\"Games, arcade and more\"\n"},
      {{"Caf\x82, cr\x8Ame", "a,1", "Plain", "a,2", "a,,3", "a,4"},
       "C:\\A\\,Caf\x82* cr\x8Ame\r\nC:\\A\\,a*1\r\nC:\\A\\,Plain\r\nC:\\A\\,a*2\r\n"
       "C:\\A\\,a**3\r\nC:\\A\\,a*4\r\n",
       says + "5 area names hold" + written_as +
           "\"Caf\xC3\xA9, cr\xC3\xA8me\", \"a,1\", \"a,2\" and 2 more\n"},
  };
  for (const auto& c : cases) {
    state.store = AreaStore{};
    state.store.system_dir = state.system_dir;
    recreated(state.store);
    for (const std::string& name : c.names)
      EXPECT_TRUE(succeeded(write_area(state.store, area("C:\\A\\", name, ""))));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(succeeded(export_areas(state)));
    console_flush();
    const std::string notes = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " * Export VESKADO.IMP\r\n");
    EXPECT_EQ(visible(notes), visible(c.note));
    EXPECT_TRUE(succeeded(commit_area_files(state.store)));
    EXPECT_EQ(visible(read_host_file(root + "/c/BBS/VESKADO.IMP")), visible(c.list));
  }
}

TEST_F(AreaListTest, ExportOfNoAreasReplacesTheListWithAnEmptyOne) {
  write_host_file(root + "/c/BBS/VESKADO.IMP", "C:\\OLD\\,old\r\n");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(succeeded(export_areas(state)));
  console_flush();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(succeeded(commit_area_files(state.store)));
  EXPECT_EQ(read_host_file(root + "/c/BBS/VESKADO.IMP"), "");
}

TEST_F(AreaListTest, ExportThenImportGivesBackTheTexts) {
  EXPECT_TRUE(succeeded(write_area(state.store, area("C:\\A\\", "a,b", "C:\\L\\X.BBS"))));
  EXPECT_TRUE(succeeded(write_area(state.store, area("C:\\NOSLASH", "n"))));
  EXPECT_TRUE(succeeded(write_area(state.store, area("", "empty path"))));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(succeeded(export_areas(state)));
  console_flush();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(succeeded(commit_area_files(state.store)));

  // The next run imports the list into fresh area files.
  state.store = AreaStore{};
  state.store.system_dir = state.system_dir;
  state.known_paths = KnownPaths{};
  state.last_number = 0;
  state.options.quiet = true;
  recreated(state.store);
  EXPECT_TRUE(succeeded(import_areas(state)));
  std::vector<AreaRecord> records = written();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(export_line(records[0]), "C:\\A\\,a*b,C:\\L\\X.BBS");
  EXPECT_EQ(export_line(records[1]), "C:\\NOSLASH\\,n");
  EXPECT_EQ(export_line(records[2]), "\\,empty path");
}

}  // namespace
