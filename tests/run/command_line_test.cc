#include "run/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/drive/file_system.h"
#include "test_support.h"

namespace {

// Every field of the options on one line, so a table case shows what differs.
std::string describe(const RunOptions& o) {
  std::ostringstream s;
  s << "quiet=" << o.quiet << " lev=" << int(o.new_level) << " down=" << int(o.new_download_level)
    << " up=" << int(o.new_upload_level) << " group=" << o.new_group
    << " attr=" << int(o.new_attributes) << " c=" << int(o.new_c_attribute) << " copy=["
    << o.copy_dir << "] create=[" << o.create_dir << "] upload=[" << o.upload_dir << "] look=["
    << o.list_name << "] f=" << o.number_mode << " purge=" << o.purge << " hide=" << o.hide
    << " dupes=" << o.dupes << " renumber=" << o.renumber << " label=" << o.add_label
    << " import=" << o.import_list << " export=" << o.export_list << " sort=" << o.sort_mode;
  return s.str();
}

}  // namespace

TEST(ParseCommands, KeywordsAndValues) {
  struct Case {
    std::vector<std::string> args;
    std::function<void(RunOptions&)> expect;
  } cases[] = {
      {{}, [](RunOptions&) {}},
      {{"-Q"}, [](RunOptions& o) { o.quiet = true; }},
      {{"-q", "LABEL"}, [](RunOptions& o) { o.quiet = o.add_label = true; }},
      {{"LABEL", "-Q", "PURGE"}, [](RunOptions& o) { o.quiet = o.add_label = o.purge = true; }},
      {{"lev", "normal", "LEVDOWN", "$20", "levup", "t"},
       [](RunOptions& o) {
         o.new_level = 64;
         o.new_download_level = 32;
         o.new_upload_level = 16;
       }},
      {{"LEV", "64", "LEV", "s"}, [](RunOptions&) {}},  // a later value replaces an earlier one
      {{"GROUP", "255"}, [](RunOptions& o) { o.new_group = 255; }},
      {{"GROUP", "$FF"}, [](RunOptions& o) { o.new_group = 255; }},
      {{"GROUP", "+0"}, [](RunOptions& o) { o.new_group = 0; }},
      {{"FLAG", "fgsdnkpc"},
       [](RunOptions& o) {
         o.new_attributes = 239;
         o.new_c_attribute = 1;
       }},
      {{"FLAG", "F", "FLAG", "N"}, [](RunOptions& o) { o.new_attributes = 3; }},
      {{"COPYFBBS", "d:\\lists", "CREATEFBBS", "-Q", "UPLOAD", "e:\\up"},
       [](RunOptions& o) {
         o.copy_dir = "d:\\lists";  // values keep their letter case
         o.create_dir = "-Q";       // a value, not the quiet command
         o.upload_dir = "e:\\up";
       }},
      {{"LOOK", "descript.lst"}, [](RunOptions& o) { o.list_name = "descript.lst"; }},
      {{"LOOK", "abcdefghij.kl"}, [](RunOptions& o) { o.list_name = "abcdefghij.k"; }},
      {{"F0"}, [](RunOptions& o) { o.number_mode = 1; }},
      {{"F1"}, [](RunOptions& o) { o.number_mode = 2; }},
      {{"F00"}, [](RunOptions& o) { o.number_mode = 3; }},
      {{"f01"}, [](RunOptions& o) { o.number_mode = 4; }},
      {{"F0", "F01", "F1"}, [](RunOptions& o) { o.number_mode = 2; }},
      {{"PURGE", "HIDE", "DUPES", "RENUMBER"},
       [](RunOptions& o) { o.purge = o.hide = o.dupes = o.renumber = true; }},
      {{"EXPORT", "IMPORT"}, [](RunOptions& o) { o.export_list = o.import_list = true; }},
      {{"SORT:N"}, [](RunOptions& o) { o.sort_mode = 1; }},
      {{"sort:d"}, [](RunOptions& o) { o.sort_mode = 2; }},
      {{"SORT:D", "SORT:N"}, [](RunOptions& o) { o.sort_mode = 1; }},
      // a value is a text of at most 255 characters; the rest is cut (see CutValuesAreNoted)
      {{"COPYFBBS", std::string(300, 'a')},
       [](RunOptions& o) { o.copy_dir = std::string(255, 'a'); }},
  };
  for (const Case& c : cases) {
    RunOptions parsed, expected;
    UsageStop stop;
    ASSERT_TRUE(parse_commands(c.args, 0, parsed, stop)) << testing::PrintToString(c.args);
    c.expect(expected);
    EXPECT_EQ(describe(parsed), describe(expected)) << testing::PrintToString(c.args);
  }
}

// A value cut to its field keeps working as before and is named once on standard error; a
// value that fits, or one refused rather than cut, says nothing.
TEST(ParseCommands, CutValuesAreNoted) {
  const std::string a300(300, 'a'), a255(255, 'a');
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"LOOK", "catalog1.lstxy"}, "LOOK \"catalog1.lstxy\" is cut to \"catalog1.lst\""},
      {{"LOOK", a300}, "LOOK \"" + a300 + "\" is cut to \"aaaaaaaaaaaa\""},
      {{"COPYFBBS", a300}, "COPYFBBS \"" + a300 + "\" is cut to \"" + a255 + "\""},
      {{"CREATEFBBS", a255 + "b"}, "CREATEFBBS \"" + a255 + "b\" is cut to \"" + a255 + "\""},
      {{"UPLOAD", a300}, "UPLOAD \"" + a300 + "\" is cut to \"" + a255 + "\""},
      // the title is shown as the board shows it
      {{"LOOK", "M\x81SIK123.LSTX"}, "LOOK \"M\u00fcSIK123.LSTX\" is cut to \"M\u00fcSIK123.LST\""},
      {{"LOOK", "descript.lst"}, ""},
      {{"COPYFBBS", a255, "UPLOAD", "E:\\UP"}, ""},
      {{"FLAG", std::string(300, 'F')}, ""},
  };
  for (const auto& [args, note] : cases) {
    RunOptions options;
    UsageStop stop;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(parse_commands(args, 0, options, stop)) << testing::PrintToString(args);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              note.empty() ? "" : "veskado: " + note + "\n");
  }
}

// Each stop names the word and why; argument 1 that looks like a path was meant as a folder.
TEST(ParseCommands, UsageStopsNameTheWord) {
  const std::string not_a_level = "not a level (16 to 192 in steps of 16, or a level name)";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"NOSUCH"}, "unknown command \"NOSUCH\""},
      {{"LABEL", "LABELS"}, "unknown command \"LABELS\"; did you mean LABEL?"},
      {{"SORT"}, "unknown command \"SORT\"; did you mean SORT:N or SORT:D?"},
      {{"SORT:X"}, "unknown command \"SORT:X\"; did you mean SORT:N or SORT:D?"},
      {{"F2"}, "unknown command \"F2\"; did you mean F0 or F1?"},
      {{"E:\\NOSUCH"}, "\"E:\\NOSUCH\" is no folder, so it was read as a command"},
      {{"README.TXT"}, "\"README.TXT\" is no folder, so it was read as a command"},
      {{"..", "LABEL"}, "\"..\" is no folder, so it was read as a command"},
      {{"LABEL", "E:\\NOSUCH"}, "unknown command \"E:\\NOSUCH\""},
      {{"LEV"}, "LEV needs a value"},
      {{"LEV", "0"}, "LEV \"0\": " + not_a_level},
      {{"lev", "17"}, "LEV \"17\": " + not_a_level},
      {{"LEV", "-Q"}, "LEV \"-Q\": " + not_a_level},
      {{"LEVDOWN", "200"}, "LEVDOWN \"200\": " + not_a_level},
      {{"LEVUP", "SYSOPS"}, "LEVUP \"SYSOPS\": " + not_a_level},
      {{"GROUP"}, "GROUP needs a value"},
      {{"GROUP", "256"}, "GROUP \"256\": not 0 to 255"},
      {{"GROUP", "-1"}, "GROUP \"-1\": not 0 to 255"},
      {{"GROUP", "10000"}, "GROUP \"10000\": not 0 to 255"},
      {{"GROUP", "1A"}, "GROUP \"1A\": not 0 to 255"},
      {{"GROUP", "$100"}, "GROUP \"$100\": not 0 to 255"},
      {{"GROUP", "99999999999999999999999"}, "GROUP \"99999999999999999999999\": not 0 to 255"},
      {{"FLAG", "FX"}, "FLAG \"FX\": \"X\" is not one of F N K P S D G C"},
      {{"FLAG", "fb"}, "FLAG \"fb\": \"B\" is not one of F N K P S D G C"},
      {{"COPYFBBS"}, "COPYFBBS needs a value"},
      {{"UPLOAD"}, "UPLOAD needs a value"},
      {{"CREATEFBBS"}, "CREATEFBBS needs a value"},
      {{"LOOK"}, "LOOK needs a value"},
      {{"PURGE", "LOOK"}, "LOOK needs a value"},
      // read as its first 255 characters: 6
      {{"LEV", std::string(254, '0') + "64"},
       "LEV \"" + std::string(254, '0') + "6\": " + not_a_level},
  };
  for (const auto& [args, problem] : cases) {
    RunOptions options;
    UsageStop stop;
    EXPECT_FALSE(parse_commands(args, 0, options, stop)) << testing::PrintToString(args);
    EXPECT_EQ(stop.problem, problem);
  }
}

// A near miss of a command word names it: within two edits (a swap of neighbours is one), or
// one for a short word; every word equally near is named, in the order of the table.
TEST(ParseCommands, UnknownWordNamesTheNearestCommands) {
  const std::pair<std::string, std::string> cases[] = {
      {"LABLE", "LABEL"},   // two letters swapped
      {"lable", "LABEL"},   // in any case
      {"LBAELS", "LABEL"},  // a swap and a letter more
      {"LABELLED", ""},     // three letters more
      {"LBAELSS", ""},      // three edits
      {"PURG", "PURGE"},
      {"RENUBMER", "RENUMBER"},
      {"EXPROT", "EXPORT"},
      {"GRUOP", "GROUP"},
      {"CREATEFBS", "CREATEFBBS"},
      {"LEVDWN", "LEVDOWN"},
      {"LEVU", "LEV or LEVUP"},
      {"SORT", "SORT:N or SORT:D"},
      {"F02", "F0, F00 or F01"},
      {"Q", "-Q"},  // a short word: one edit at most
      {"XY", ""},   // two edits from F0, too far for two letters
      {"LBL", ""},
      {"BOGUS", ""},
      {"NOSUCH", ""},
      {std::string(100000, 'L'), ""},
  };
  for (const auto& [word, nearest] : cases) {
    RunOptions options;
    UsageStop stop;
    EXPECT_FALSE(parse_commands({"-Q", word}, 0, options, stop));
    const std::string unknown = "unknown command \"" + word + "\"";
    EXPECT_EQ(stop.problem, nearest.empty() ? unknown : unknown + "; did you mean " + nearest + "?")
        << word.substr(0, 20);
  }
}

// The words reach the parser with "/" read as "\\" and host paths in their DOS form; the
// problem shows what the user typed.
TEST(ParseCommands, ProblemQuotesTheWordAsTyped) {
  const std::string not_a_level = "not a level (16 to 192 in steps of 16, or a level name)";
  struct Case {
    std::vector<std::string> args, typed;
    std::string problem;
  } cases[] = {
      {{"LABEL", "\\Q"}, {"LABEL", "/Q"}, "unknown command \"/Q\"; did you mean -Q?"},
      {{"C:\\SRV\\A.ISO"},
       {"/srv/a.iso"},
       "\"/srv/a.iso\" is no folder, so it was read as a command"},
      {{"LEV", "\\x"}, {"LEV", "/x"}, "LEV \"/x\": " + not_a_level},
      {{"FLAG", "F\\"}, {"FLAG", "F/"}, "FLAG \"F/\": \"/\" is not one of F N K P S D G C"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    UsageStop stop;
    EXPECT_FALSE(parse_commands(c.args, 0, options, stop, c.typed));
    EXPECT_EQ(stop.problem, c.problem);
  }
}

// What an unquoted DOS path or $ value turns into in a Unix shell: "C:\\BBS\\LISTS" loses its
// backslashes, "$40" becomes "0" ($4 is empty), "$C0" vanishes and the next word stands in.
TEST(ParseCommands, StopsThatLookEatenByTheShellAskForQuotes) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"LEV", "0"}, true},
      {{"LEVDOWN", "00"}, true},
      {{"LEVUP", "0", "LABEL"}, true},
      {{"LEV"}, true},
      {{"GROUP"}, true},
      {{"LEV", "LABEL"}, true},
      {{"LEVUP", "-q"}, true},
      {{"GROUP", "-Q"}, true},
      {{"E:GAMESDOS", "LABEL"}, true},  // argument 1, read as a command
      {{"LABEL", "C:BBS"}, true},
      {{"LEV", "65"}, false},
      {{"LEV", "0X"}, false},
      {{"LEV", "SYSOPS"}, false},
      {{"GROUP", "256"}, false},
      {{"FLAG", "LABEL"}, false},  // FLAG letters are never written with $
      {{"COPYFBBS"}, false},
      {{"LABLE"}, false},
      {{"E:\\NOSUCH"}, false},
      {{"E:"}, false},
      {{"1:ABC"}, false},
  };
  for (const auto& [args, hint] : cases) {
    RunOptions options;
    UsageStop stop;
    EXPECT_FALSE(parse_commands(args, 0, options, stop)) << testing::PrintToString(args);
    EXPECT_EQ(stop.quote_hint, hint) << testing::PrintToString(args);
  }
}

TEST(DirectoriesLookEaten, DriveAndColonWithNoBackslashAfterThem) {
  const std::pair<std::string, bool> cases[] = {
      {"C:BBSLISTS", true},      {"c:bbslists\\", true},  // completed by the validation
      {"C:\\BBS\\LISTS", false}, {"C:BBS\\LISTS", false}, {"C:", false},      {"C:\\", false},
      {"BBSLISTS", false},       {"\\BBSLISTS", false},   {"1:LISTS", false}, {"", false},
  };
  for (const auto& [dir, eaten] : cases) {
    for (std::string RunOptions::*field :
         {&RunOptions::copy_dir, &RunOptions::create_dir, &RunOptions::upload_dir}) {
      RunOptions options;
      options.*field = dir;
      EXPECT_EQ(directories_look_eaten(options), eaten) << dir;
    }
  }
}

TEST(ParseCommands, StartsAtTheFirstCommand) {
  RunOptions options;
  UsageStop stop;
  EXPECT_TRUE(parse_commands({"E:\\CD", "LABEL"}, 1, options, stop));
  EXPECT_TRUE(options.add_label);
  EXPECT_FALSE(parse_commands({"E:\\CD", "LABEL"}, 0, options, stop));
}

TEST(ResolveSystemDirectory, ClosingBackslash) {
  struct Case {
    std::string vemu, start_dir, expected;
  } cases[] = {
      {"", "C:\\BBS", "C:\\BBS\\"},
      {"", "C:\\", "C:\\"},
      {"D:\\SYS", "C:\\BBS", "D:\\SYS\\"},
      {"D:\\SYS\\", "C:\\BBS", "D:\\SYS\\"},
      // A value too long to take its backslash within 67 characters keeps every character, so
      // it never names a folder other than the one given.
      {"C:\\" + std::string(64, 'A'), "C:\\", "C:\\" + std::string(64, 'A') + "\\"},
      {"C:\\" + std::string(70, 'A'), "C:\\", "C:\\" + std::string(70, 'A') + "\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_system_directory(c.vemu, c.start_dir), c.expected) << c.vemu;
  }
}

// Drives C: and E: made of temporary folders.
class CommandLineDrives : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root, {
                         {"c/CD/DISK1/", ""},
                         {"c/WORK/CD/", ""},
                         {"c/WORK/LABEL/", ""},
                         {"c/WORK/X/", ""},
                         {"c/WORK/FILE.TXT", "x"},
                         {"c/EMPTY/", ""},
                         {"c/ONLYDIRS/SUB/", ""},
                         {"c/LISTS/FILES.BBS", "x"},
                         {"e/CD/", ""},
                     });
  }
  void start_in(const std::string& host_dir) {
    mount_drives("C=" + root + "/c;E=" + root + "/e;N=" + root + "/missing", root + "/" + host_dir);
  }
};

// 79 characters that wind through \CD and back to \WORK\X; with a drive in front and cut to 79
// characters, the path ends at \WORK instead.
std::string winding_path() {
  std::string path = "\\";
  for (int i = 0; i < 12; ++i) path += "CD\\..\\";
  return path + "WORK\\X";
}

// resolve_scan_path, which must succeed.
std::string scan_path_of(const std::string& argument, const std::string& start_dir) {
  std::string path;
  EXPECT_TRUE(succeeded(resolve_scan_path(argument, start_dir, path)));
  return path;
}

TEST_F(CommandLineDrives, ScanPaths) {
  const std::string winding = winding_path();
  ASSERT_EQ(winding.size(), 79u);
  struct Case {
    std::string host_dir;  // where the run starts
    std::string argument;
    std::string expected;
  } cases[] = {
      {"c/WORK", ".", "C:\\WORK"},
      {"c", ".", "C:"},
      {"c/CD/DISK1", "..", "C:\\CD"},
      {"c/WORK", "..", "C:"},
      {"c", "..", ""},  // no parent at a drive's root
      {"c/WORK", "\\", "C:"},
      {"c/WORK", "\\cd", "C:\\CD"},
      {"c/WORK", "e:\\cd\\", "E:\\CD"},
      {"c/WORK", "E:", "E:"},
      {"c/WORK", "e:\\", "E:"},
      {"c", "cd", "C:\\CD"},
      {"c/WORK", "cd", "C:\\WORK\\CD"},
      {"c/WORK", "cd\\", "C:\\WORK\\CD"},
      {"c/WORK", "label", "C:\\WORK\\LABEL"},  // a folder, not the command
      {"c/WORK", "x", "X"},                    // one character stays relative
      {"c/WORK", "file.txt", ""},
      {"c/WORK", "nothere", ""},
      {"c/WORK", "LABEL2", ""},
      {"c/WORK", "q:\\", ""},
      {"c/WORK", "n:", ""},
      {"c/WORK", "E:CD", "E:\\CD"},  // relative to E:'s own directory, made full
      // the drive put in front of a rooted path still leaves at most 79 characters
      {"c/WORK", winding, ("C:" + winding).substr(0, 79)},
  };
  for (const Case& c : cases) {
    start_in(c.host_dir);
    std::string start_dir = current_directory();
    EXPECT_EQ(scan_path_of(c.argument, start_dir), c.expected)
        << c.argument << " from " << start_dir;
    EXPECT_EQ(current_directory(), start_dir) << c.argument;
    ASSERT_EQ(change_directory("E:"), 0);
    EXPECT_EQ(current_directory(), "E:\\") << c.argument << " moved E:'s own directory";
  }
}

TEST_F(CommandLineDrives, ScanPathIsCutAt79Characters) {
  start_in("c");
  // Cut before the test: the whole argument names C:\WORK\X, its first 79 characters C:\WORK.
  std::string argument = "C:" + winding_path();
  EXPECT_EQ(scan_path_of(argument, "C:\\"), argument.substr(0, 79));
  EXPECT_EQ(current_directory(), "C:\\");
  EXPECT_EQ(scan_path_of("E:\\" + std::string(90, 'A'), "C:\\"), "");
  EXPECT_EQ(current_directory(), "C:\\");
}

TEST_F(CommandLineDrives, ValidationMessages) {
  const std::string dir29 = "C:\\LISTS\\AAAAAAAA\\BBBBBBBB\\CC";
  const std::string dir30 = "C:\\LISTS\\AAAAAAAA\\BBBBBBBB\\CCC";
  const std::string dir38 = "C:\\LISTS\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DD";
  const std::string dir39 = "C:\\LISTS\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDD";
  ASSERT_EQ(dir29.size(), 29u);
  ASSERT_EQ(dir30.size(), 30u);
  ASSERT_EQ(dir38.size(), 38u);
  ASSERT_EQ(dir39.size(), 39u);
  for (std::string dos : {dir29, dir30, dir38, dir39}) {
    std::replace(dos.begin(), dos.end(), '\\', '/');
    build_tree(root + "/c", {{dos.substr(3) + "/", ""}});
  }
  start_in("c");

  struct Case {
    std::function<void(RunOptions&)> set;
    std::string message;
  } cases[] = {
      {[](RunOptions&) {}, ""},
      {[](RunOptions& o) { o.copy_dir = "D:\\LISTS"; }, "Invalid COPYFBBS (D:\\LISTS\\)"},
      {[](RunOptions& o) { o.copy_dir = "C:\\NOTHERE\\"; }, "Invalid COPYFBBS (C:\\NOTHERE\\)"},
      {[](RunOptions& o) { o.copy_dir = "C:\\WORK\\FILE.TXT"; },
       "Invalid COPYFBBS (C:\\WORK\\FILE.TXT\\)"},
      {[](RunOptions& o) { o.copy_dir = "N:\\"; }, "Invalid COPYFBBS (N:\\)"},  // not ready
      {[](RunOptions& o) { o.copy_dir = "C:\\EMPTY"; }, ""},
      {[](RunOptions& o) { o.copy_dir = "C:\\ONLYDIRS"; }, ""},
      {[&](RunOptions& o) { o.copy_dir = dir29; }, ""},
      {[&](RunOptions& o) { o.copy_dir = dir30; }, "Too long COPYFBBS (" + dir30 + "\\)"},
      {[](RunOptions& o) { o.copy_dir = "C:\\" + std::string(40, 'Z'); },
       "Invalid COPYFBBS (C:\\" + std::string(40, 'Z') + "\\)"},
      {[](RunOptions& o) { o.create_dir = "C:\\NOTHERE"; }, "Invalid CREATEFBBS (C:\\NOTHERE\\)"},
      {[&](RunOptions& o) { o.create_dir = dir30; }, "Too long CREATEFBBS (" + dir30 + "\\)"},
      {[&](RunOptions& o) { o.upload_dir = dir38; }, ""},
      {[&](RunOptions& o) { o.upload_dir = dir39; }, "Too long UPLOAD (" + dir39 + "\\)"},
      {[](RunOptions& o) { o.upload_dir = "C:\\NOTHERE"; }, "Invalid UPLOAD (C:\\NOTHERE\\)"},
      {[](RunOptions& o) { o.list_name = "lists\\a.bbs"; }, "Invalid LOOK (LISTS\\A.BBS)"},
      // a directory of 255 characters has no room for its backslash
      {[](RunOptions& o) { o.copy_dir = "C:\\NOPE\\" + std::string(247, 'Z'); },
       "Invalid COPYFBBS (C:\\NOPE\\" + std::string(247, 'Z') + ")"},
      // The first failure in the order COPYFBBS, CREATEFBBS, UPLOAD, LOOK is the one reported.
      {[](RunOptions& o) {
         o.copy_dir = "C:\\BAD1";
         o.create_dir = "C:\\BAD2";
         o.upload_dir = "C:\\BAD3";
         o.list_name = "A\\B";
       },
       "Invalid COPYFBBS (C:\\BAD1\\)"},
      {[](RunOptions& o) {
         o.create_dir = "C:\\BAD2";
         o.upload_dir = "C:\\BAD3";
       },
       "Invalid CREATEFBBS (C:\\BAD2\\)"},
      {[](RunOptions& o) {
         o.upload_dir = "C:\\BAD3";
         o.list_name = "A\\B";
       },
       "Invalid UPLOAD (C:\\BAD3\\)"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    c.set(options);
    std::string before = describe(options);
    EXPECT_EQ(validate_options(options), c.message) << before;
  }
}

TEST_F(CommandLineDrives, ValidationCompletesTheOptions) {
  start_in("c");
  RunOptions options;
  options.copy_dir = "c:\\lists";
  options.create_dir = "\\EMPTY\\";
  options.upload_dir = "C:\\EMPTY";
  options.list_name = "descript.lst";
  EXPECT_EQ(validate_options(options), "");
  EXPECT_EQ(options.copy_dir, "c:\\lists\\");
  EXPECT_EQ(options.create_dir, "\\EMPTY\\");
  EXPECT_EQ(options.upload_dir, std::string("C:\\EMPTY\\") + '\0');
  EXPECT_EQ(options.list_name, "DESCRIPT.LST");
}
