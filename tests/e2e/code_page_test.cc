// End-to-end tests of the board's code page on the way in: a Veskado.Imp or Descript.Ion typed
// in a Linux editor (UTF-8) is stored in code page 437, and whatever the run stores other than
// the sysop gave it (a character the code page lacks, a value cut to its field) is named once
// on standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/maintenance_fixtures.h"

namespace maintenance {
namespace {

class CodePageTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    seed({});
  }
};

TEST_F(CodePageTest, ImportStoresUtf8InTheCodePageAndTheExportKeepsIt) {
  write_host_file(board + "/Veskado.Imp",
                  "C:\\FILES\\A\\,Caf\xC3\xA9 cr\xC3\xA8me\n"  // UTF-8, as a Linux editor writes
                  "C:\\FILES\\D\\,5 \xE2\x82\xAC off\n"        // the euro sign is not in 437
                  "C:\\FILES\\E\\,Caf\x82 DOS\r\n");           // written by a DOS editor
  RunResult r = run({"IMPORT", "EXPORT"});

  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(visible(r.err),
            visible("veskado: Veskado.Imp line 2: \xE2\x82\xAC not in the board's code page, "
                    "stored as ?\n"));
  const std::vector<AreaRecord> records = {new_record(1, "C:\\FILES\\A\\", "Caf\x82 cr\x8Ame"),
                                           new_record(2, "C:\\FILES\\D\\", "5 ? off"),
                                           new_record(3, "C:\\FILES\\E\\", "Caf\x82 DOS")};
  expect_area_files(records);
  EXPECT_NE(
      r.out.find(import_heading + tree({plain_line(1, "Caf\x82 cr\x8Ame"), plain_line(2, "5 ? off"),
                                        plain_line(3, "Caf\x82 DOS")})),
      std::string::npos)
      << visible(r.out);
  EXPECT_EQ(visible(board_file("Veskado.Imp")), visible("C:\\FILES\\A\\,Caf\x82 cr\x8Ame\r\n"
                                                        "C:\\FILES\\D\\,5 ? off\r\n"
                                                        "C:\\FILES\\E\\,Caf\x82 DOS\r\n"));
}

// The export's one rule, a name's comma written as "*", and a hand-typed line whose name held a
// comma each change what comes back: the run says so on standard error, and the files keep the
// bytes they always had.
TEST_F(CodePageTest, ExportAndImportNameWhatChangesOnTheWayRound) {
  seed({new_record(1, "C:\\FILES\\G\\", "Games, arcade and more"),
        new_record(2, "C:\\FILES\\T\\", "Tools")});
  const RunResult exported = run({"EXPORT"});
  EXPECT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_EQ(exported.err,
            "veskado: 1 area name holds a comma, written as \"*\" in Veskado.Imp "
            "(an IMPORT keeps the \"*\"): \"Games, arcade and more\"\n");
  const std::string list = "C:\\FILES\\G\\,Games* arcade and more\r\nC:\\FILES\\T\\,Tools\r\n";
  EXPECT_EQ(visible(board_file("Veskado.Imp")), visible(list));

  const std::string typed =
      "C:\\FILES\\M\\,M\xC3\xBCsik f\xC3\xBCr \xC3\x9C"
      "ber-Fans, \xC3\x9F\n";
  for (const std::string& name : host_listing(board))  // the name the export gave it
    if (upper(name) == "VESKADO.IMP") write_host_file(board + "/" + name, list + typed);
  seed({});
  const RunResult imported = run({"IMPORT", "-Q"});
  EXPECT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_EQ(visible(imported.err),
            visible("veskado: Veskado.Imp line 3: the file list \" \xC3\x9F\" does not look like "
                    "a path, and is stored as it is; a comma ends a name, so write one in a name "
                    "as \"*\", as EXPORT does\n"));
  expect_area_files({new_record(1, "C:\\FILES\\G\\", "Games* arcade and more"),
                     new_record(2, "C:\\FILES\\T\\", "Tools"),
                     new_record(3, "C:\\FILES\\M\\",
                                "M\x81sik f\x81r \x9A"
                                "ber-Fans",
                                " \xE1")});
  EXPECT_EQ(visible(board_file("Veskado.Imp")), visible(list + typed));
}

// The label applies to every area of the scan and is named once; the title from Descript.Ion
// is converted and its line named.
TEST_F(CodePageTest, ScanNamesTheCutLabelOnceAndTheDescriptionLine) {
  build_tree(root + "/e", {{"GAMES/FILES.BBS", "DOOM.ZIP\r\n"},
                           {"GAMES/DOOM.ZIP", "zip"},
                           {"UTILS/FILES.BBS", "PKZIP.EXE\r\n"},
                           {"UTILS/PKZIP.EXE", "exe"},
                           {"WORDS/FILES.BBS", "ED.EXE\r\n"},
                           {"WORDS/ED.EXE", "exe"},
                           {"Descript.Ion",
                            "GAMES Jeux d\xE2\x80\x99"
                            "action\n"}});
  auto environment = env();
  environment[0].second += ";E=" + root + "/e|WAY_TOO_LONG_LABEL";
  RunResult r = run_veskado({"E:\\", "LABEL"}, board, environment);

  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(visible(r.err),
            visible("veskado: label \"WAY_TOO_LONG_LABEL\" is cut to \"WAY_TOO_LON\"\n"
                    "veskado: E:\\Descript.Ion line 1: \xE2\x80\x99 not in the board's code "
                    "page, stored as ?\n"));
  AreaRecord games = new_record(1, "E:\\GAMES\\", "Way_Too_Lon Games");
  set_field_text(games.name, "Jeux d?action");
  expect_area_files({games, new_record(2, "E:\\UTILS\\", "Way_Too_Lon Utils"),
                     new_record(3, "E:\\WORDS\\", "Way_Too_Lon Words")});
}

// ASCII input and a label that fits: nothing said, nothing changed.
TEST_F(CodePageTest, AsciiInputRunsSilently) {
  build_tree(root + "/e", {{"GAMES/FILES.BBS", "DOOM.ZIP\r\n"},
                           {"GAMES/DOOM.ZIP", "zip"},
                           {"Descript.Ion", "GAMES Action\r\n"}});
  write_host_file(board + "/Veskado.Imp", "C:\\FILES\\A\\,Alpha\r\n");
  auto environment = env();
  environment[0].second += ";E=" + root + "/e|GAMES_1";
  RunResult r = run_veskado({"E:\\", "LABEL", "IMPORT"}, board, environment);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  AreaRecord games = new_record(2, "E:\\GAMES\\", "Games_1 Games");
  set_field_text(games.name, "Action");
  expect_area_files({new_record(1, "C:\\FILES\\A\\", "Alpha"), games});
}

}  // namespace
}  // namespace maintenance
