#include "areas/known_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "area_steps.h"
#include "platform/drive/file_system.h"
#include "test_support.h"

namespace {

TEST(KnownPaths, AnswersAndRegistersInOneCall) {
  const std::string long_path = "C:\\" + std::string(80, 'A') + "\\";
  struct Step {
    std::string text;
    bool known;
  };
  const Step steps[] = {
      {"E:\\GAMES\\", false},
      {"E:\\GAMES\\", true},
      {"e:\\games\\", false},  // case matters
      {"E:\\GAMES", false},    // so does the closing backslash
      {"E:\\GAMES\\DOOM\\", false},
      {"", false},
      {"", true},
      {long_path, false},  // stored cut to 79 characters...
      {long_path, false},  // ...so its full spelling is never found
      {long_path.substr(0, 79), true},
      {long_path.substr(0, 78), false},
      {"e:\\games\\", true},
  };
  KnownPaths known;
  for (const Step& step : steps)
    EXPECT_EQ(known_or_insert(known, step.text), step.known) << '"' << step.text << '"';
}

// The import asks in any letter case; every registration, exact or not, is seen by it, and the
// first area to register a path in any spelling is the one named.
TEST(KnownPaths, AnyCaseLookupSeesEveryRegistrationWithItsFirstArea) {
  const std::string long_path = "c:\\" + std::string(80, 'a') + "\\";
  KnownPaths known;
  EXPECT_FALSE(known_or_insert(known, "E:\\GAMES\\", 7));
  EXPECT_FALSE(known_or_insert(known, "e:\\games\\", 9));  // exact: a spelling of its own
  EXPECT_FALSE(known_or_insert(known, "C:\\DROP\\"));      // no area took it
  EXPECT_FALSE(known_or_insert(known, long_path, 3));

  struct Case {
    std::string text;
    bool known;
    int number;
  };
  const Case cases[] = {
      {"E:\\GAMES\\", true, 7},
      {"e:\\games\\", true, 7},
      {"E:\\Games\\", true, 7},
      {"E:\\GAMES", false, 0},
      {"E:\\GAMES\\DOOM\\", false, 0},
      {"c:\\drop\\", true, no_area_number},
      {long_path, false, 0},  // stored cut to 79 characters, in either view
      {"C:\\" + std::string(76, 'A'), true, 3},
      {"C:\\" + std::string(75, 'A'), false, 0},
      {"c:\\never\\", false, 0},
      {"c:\\never\\", false, 0},  // asking registers nothing
  };
  for (const Case& c : cases) {
    int number = 0;
    EXPECT_EQ(known_in_any_case(known, c.text, number), c.known) << c.text;
    if (c.known) {
      EXPECT_EQ(number, c.number) << c.text;
    }
  }
}

// DUPES registers a key before the rebuild knows whether its area stays; the area that is then
// written registers it again with its number.
TEST(KnownPaths, PathRegisteredWithoutAreaTakesTheNextAreasNumber) {
  KnownPaths known;
  int number = 0;
  EXPECT_FALSE(known_or_insert(known, "C:\\A\\"));
  EXPECT_TRUE(known_or_insert(known, "C:\\A\\", 4));
  EXPECT_TRUE(known_in_any_case(known, "c:\\a\\", number));
  EXPECT_EQ(number, 4);
  EXPECT_TRUE(known_or_insert(known, "C:\\A\\", 5));
  EXPECT_TRUE(known_or_insert(known, "C:\\A\\"));
  EXPECT_TRUE(known_in_any_case(known, "C:\\A\\", number));
  EXPECT_EQ(number, 4);
}

class PathHasFiles : public TempDirTest {};

TEST_F(PathHasFiles, FindsOrdinaryFilesOnly) {
  build_tree(root, {
                       {"c/FILES/A.TXT", "a"},
                       {"c/READONLY/R.TXT", "r"},
                       {"c/SUBONLY/SUB/X.TXT", "x"},
                       {"c/EMPTY/", ""},
                       {"c/LISTING.TXT", "l"},
                   });
  ASSERT_EQ(chmod((root + "/c/READONLY/R.TXT").c_str(), 0444), 0);
  mount_drives("C=" + root + "/c;D=" + root + "/gone", root + "/c/FILES");

  struct Case {
    const char* path;
    bool has_files;
  };
  const Case cases[] = {
      {"C:\\FILES\\", true},
      {"c:\\files\\", true},
      {"C:\\READONLY\\", true},
      {"C:\\SUBONLY\\", false},  // a subdirectory is no file
      {"C:\\EMPTY\\", false},
      {"C:\\MISSING\\", false},
      {"D:\\", false},      // drive not ready
      {"Q:\\", false},      // no such drive
      {"C:\\LIST", true},   // no backslash is added: C:\LIST*.* matches LISTING.TXT
      {"C:\\EMPT", false},  // C:\EMPT*.* matches only the directory EMPTY
      {"", true},           // the current directory, C:\FILES
  };
  for (const Case& c : cases) EXPECT_EQ(path_has_files(c.path), c.has_files) << c.path;

  ASSERT_EQ(change_directory("C:\\EMPTY"), 0);
  EXPECT_FALSE(path_has_files(""));
}

}  // namespace
