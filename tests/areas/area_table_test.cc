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
            visible("Number  Level  Group  Name              Download path  File list\n"
                    "     1  SYSOP      0  Games             E:\\GAMES\\\n"
                    " 12345  100      255  Utilities, \"old\"  E:\\UTILS\\      "
                    "C:\\LISTS\\FILES.345\n"));
  EXPECT_EQ(visible(area_table_text({})),
            visible("Number  Level  Group  Name  Download path  File list\n"));
}

TEST(AreaTable, CsvQuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(
      visible(area_csv_text(fixture)),
      visible("Number,Level,Group,Name,Download path,File list\r\n"
              "1,SYSOP,0,Games,E:\\GAMES\\,\r\n"
              "12345,100,255,\"Utilities, \"\"old\"\"\",E:\\UTILS\\,C:\\LISTS\\FILES.345\r\n"));
}

// On a terminal a name's control bytes show escaped, and the column is as wide as what is
// shown; elsewhere the bytes stay, and CSV quotes the line end they hold.
TEST(AreaTable, ControlBytesAreEscapedOnlyForATerminal) {
  const std::vector<AreaRecord> hostile = {
      area(1, 176, 0, "A\x1b]0;x\x07", "E:\\A\\", ""),
      area(2, 176, 0, "Two\r\nlines", "E:\\B\\", ""),
  };
  EXPECT_EQ(visible(area_table_text(hostile, true)),
            visible("Number  Level  Group  Name          Download path  File list\n"
                    "     1  SYSOP      0  A^[]0;x^G     E:\\A\\\n"
                    "     2  SYSOP      0  Two^M^Jlines  E:\\B\\\n"));
  EXPECT_EQ(visible(area_table_text(hostile)),
            visible("Number  Level  Group  Name        Download path  File list\n"
                    "     1  SYSOP      0  A\x1b]0;x\x07     E:\\A\\\n"
                    "     2  SYSOP      0  Two\r\nlines  E:\\B\\\n"));
  EXPECT_EQ(visible(area_csv_text(hostile, true)),
            visible("Number,Level,Group,Name,Download path,File list\r\n"
                    "1,SYSOP,0,A^[]0;x^G,E:\\A\\,\r\n"
                    "2,SYSOP,0,Two^M^Jlines,E:\\B\\,\r\n"));
  EXPECT_EQ(visible(area_csv_text(hostile)),
            visible("Number,Level,Group,Name,Download path,File list\r\n"
                    "1,SYSOP,0,A\x1b]0;x\x07,E:\\A\\,\r\n"
                    "2,SYSOP,0,\"Two\r\nlines\",E:\\B\\,\r\n"));
}

}  // namespace
