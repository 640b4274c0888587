#include "areas/list_names.h"

#include <gtest/gtest.h>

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

// A list is known by the file it names: every spelling of one file gives one key.
TEST_F(ListNamesTest, SpellingsOfOneFileShareAKey) {
  build_tree(root, {{"c/BBS/", ""}});
  mount_drives("C=" + root + "/c;D=" + root + "/c", root + "/c/BBS");
  const std::string start_dir = "C:\\BBS";
  struct Case {
    const char* file_list;
    const char* key;
  } cases[] = {
      {"C:\\LISTS\\FILES.7", "C:\\LISTS\\FILES.7"},
      {"c:\\lists\\files.7", "C:\\LISTS\\FILES.7"},
      {"C:/LISTS/FILES.7", "C:\\LISTS\\FILES.7"},
      {"\\BBS\\..\\LISTS\\.\\FILES.7", "C:\\LISTS\\FILES.7"},
      {"LISTS\\FILES.7", "C:\\BBS\\LISTS\\FILES.7"},
      {"D:LISTS\\FILES.7", "D:\\LISTS\\FILES.7"},  // D:'s current folder is its root
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(list_file_key(c.file_list, start_dir), c.key) << c.file_list;

  ListNames names;
  AreaRecord record;
  record.number = 12;
  set_field_text(record.file_list, "lists\\Files.7");
  register_list(names, record, start_dir);
  EXPECT_EQ(area_naming(names, "C:\\BBS\\LISTS\\FILES.7"), 12);
  EXPECT_EQ(area_naming(names, "C:\\LISTS\\FILES.7"), -1);
  AreaRecord no_list;
  register_list(names, no_list, start_dir);
  EXPECT_EQ(names.area_of.size(), 1u);
}

}  // namespace
