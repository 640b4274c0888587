#include "areas/area_table.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

AreaRecord area(int number, SecurityLevel level, int group, const std::string& name,
                const std::string& path, const std::string& list) {
  AreaRecord record;
  record.number = static_cast<uint16_t>(number);
  record.level = level;
  record.group = static_cast<int16_t>(group);
  set_field_text(record.name, name);
  set_field_text(record.download_path, path);
  set_field_text(record.file_list, list);
  return record;
}

// A named level shows its name and any other its number; a long number or name widens its
// column; an empty last column leaves no spaces behind.
const std::vector<AreaRecord> fixture = {
    area(1, 176, 0, "Games", "E:\\GAMES\\", ""),
    area(12345, 100, 255, "Utilities, \"old\"", "E:\\UTILS\\", "C:\\LISTS\\FILES.345"),
};

TEST(AreaTable, ColumnsAreAligned) {
  EXPECT_EQ(visible(area_table_text(fixture)),
            visible("Number  Level  Group  Name              Download path  File list\r\n"
                    "     1  SYSOP      0  Games             E:\\GAMES\\\r\n"
                    " 12345  100      255  Utilities, \"old\"  E:\\UTILS\\      "
                    "C:\\LISTS\\FILES.345\r\n"));
  EXPECT_EQ(visible(area_table_text({})),
            visible("Number  Level  Group  Name  Download path  File list\r\n"));
}

TEST(AreaTable, CsvQuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(
      visible(area_csv_text(fixture)),
      visible("Number,Level,Group,Name,Download path,File list\r\n"
              "1,SYSOP,0,Games,E:\\GAMES\\,\r\n"
              "12345,100,255,\"Utilities, \"\"old\"\"\",E:\\UTILS\\,C:\\LISTS\\FILES.345\r\n"));
}

}  // namespace
