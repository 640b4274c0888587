#include "areas/list_names.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "test_support.h"

namespace {

TEST(MakeAbsolute, ThreeForms) {
  struct Case {
    const char* path;
    const char* start_dir;
    const char* absolute;
  } cases[] = {
      {"\\LISTS\\FILES.7", "C:\\BBS", "C:\\LISTS\\FILES.7"},
      {"\\LISTS\\FILES.7", "D:\\", "D:\\LISTS\\FILES.7"},
      {"D:LISTS\\FILES.7", "C:\\BBS", "D:LISTS\\FILES.7"},
      {"D:\\LISTS\\FILES.7", "C:\\BBS", "D:\\LISTS\\FILES.7"},
      {"LISTS\\FILES.7", "C:\\BBS", "C:\\BBS\\LISTS\\FILES.7"},
      {"LISTS\\FILES.7", "C:\\", "C:\\LISTS\\FILES.7"},
      {"..\\FILES.7", "C:\\BBS\\NODE", "C:\\BBS\\NODE\\..\\FILES.7"},
  };
  for (const Case& c : cases) EXPECT_EQ(make_absolute(c.path, c.start_dir), c.absolute) << c.path;
}

class ListNamesTest : public TempDirTest {};

// A list is known by the host file it names: every spelling of one file, through either of two
// drives that overlap on the host, gives one key, and each other file a key of its own.
TEST_F(ListNamesTest, OneHostFileIsOneKey) {
  build_tree(root, {{"c/BBS/LISTS/", ""}, {"c/LISTS/FILES.7", "seven"}, {"c/CD/LISTS/", ""}});
  mount_drives("C=" + root + "/c;D=" + root + "/c/CD", root + "/c/BBS");
  const std::string start_dir = "C:\\BBS";
  const std::vector<std::vector<std::string>> groups = {
      {"C:\\LISTS\\FILES.7", "c:\\lists\\files.7", "C:/LISTS/FILES.7",
       "\\BBS\\..\\LISTS\\.\\FILES.7", "..\\LISTS\\FILES.7"},
      {"LISTS\\FILES.7", "C:\\BBS\\LISTS\\FILES.7"},
      {"C:\\CD\\LISTS\\FILES.2", "D:\\LISTS\\FILES.2", "D:LISTS\\FILES.2", "\\CD\\LISTS\\FILES.2"},
  };
  std::set<std::string> keys;
  for (const std::vector<std::string>& group : groups) {
    const std::string key = list_file_key(group[0], start_dir);
    EXPECT_TRUE(keys.insert(key).second) << group[0] << " has the key of another file: " << key;
    for (const std::string& file_list : group)
      EXPECT_EQ(list_file_key(file_list, start_dir), key) << file_list;
  }
  EXPECT_EQ(list_file_key("", start_dir), "");
}

// Area 1 shows D:\LISTS\FILES.2; a new area's list C:\CD\LISTS\FILES.2 is that file, so it is
// found as area 1's and is not written over.
TEST_F(ListNamesTest, AListReachedThroughAnotherDriveIsStillTheAreasList) {
  build_tree(root, {{"c/BBS/", ""}, {"c/CD/LISTS/FILES.2", "area 1's list"}});
  mount_drives("C=" + root + "/c;D=" + root + "/c/CD", root + "/c/BBS");
  const std::string start_dir = "C:\\BBS";
  ListNames names;
  AreaRecord record;
  record.number = 1;
  set_field_text(record.file_list, "D:\\Lists\\Files.2");
  register_list(names, record, start_dir);
  AreaRecord no_list;
  no_list.number = 2;
  register_list(names, no_list, start_dir);
  EXPECT_EQ(names.area_of.size(), 1u);
  EXPECT_EQ(area_naming(names, list_file_key("C:\\CD\\LISTS\\FILES.2", start_dir)), 1);
  EXPECT_EQ(area_naming(names, list_file_key("\\CD\\LISTS\\FILES.2", start_dir)), 1);
  EXPECT_EQ(area_naming(names, list_file_key("C:\\CD\\LISTS\\FILES.3", start_dir)), -1);
  EXPECT_EQ(area_naming(names, list_file_key("C:\\LISTS\\FILES.2", start_dir)), -1);
}

}  // namespace
