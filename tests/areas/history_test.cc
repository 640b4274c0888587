/*
 * Checks the function that judges whether the bytes of a SysFile.Dat, with or without its
 * SysFile.Idx, are whole and agree; an empty answer means no fault was found. The tests build both
 * files in memory as strings, mostly from the same three records, then cut, lengthen or alter one
 * of them and compare the exact wording of the fault. Lengths, the match of entry to record and
 * the number of records are covered in turn.
 */
#include "areas/history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/area_bytes.h"

namespace {

// Three records whose index entries differ in every field the entry holds.
std::vector<AreaRecord> three_areas() {
  std::vector<AreaRecord> records(3);
  for (size_t k = 0; k < records.size(); ++k) {
    AreaRecord& r = records[k];
    set_field_text(r.name, "Area " + std::to_string(k));
    // The record at k = 1 gets number 11, group 2 and level 101, so an entry held against the
    // wrong record cannot match.
    r.number = static_cast<uint16_t>(10 + k);
    r.group = static_cast<int16_t>(k + 1);
    r.level = static_cast<SecurityLevel>(100 + k);
    r.extra_long = {1, 2, 3, static_cast<uint8_t>(k)};
    r.extra_text.fill(static_cast<uint8_t>('a' + k));
  }
  return records;
}

TEST(AreaFilesFault, WholeFilesStand) {
  const std::vector<AreaRecord> records = three_areas();
  const std::string data = data_bytes(records), index = index_bytes(records);
  EXPECT_EQ(area_files_fault(data, &index), "");
  // A null index means there is none to compare, so the records are judged alone.
  EXPECT_EQ(area_files_fault(data, nullptr), "");
  const std::string none;
  // No records need an index of 0 bytes, so two empty files agree.
  EXPECT_EQ(area_files_fault(none, &none), "");
}

TEST(AreaFilesFault, EveryCutOfTheRecordsIsRefused) {
  const std::string data = data_bytes(three_areas());
  for (size_t size = 1; size < data.size(); ++size) {
    // Cuts at 640 and 1280 leave one or two whole records, which is no fault when no index
    // contradicts them.
    if (size % area_record_size == 0) continue;
    EXPECT_EQ(area_files_fault(data.substr(0, size), nullptr),
              "its SysFile.Dat is " + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
                  ", not whole records of 640");
  }
}

TEST(AreaFilesFault, AnIndexOfAnotherLengthIsRefused) {
  const std::vector<AreaRecord> records = three_areas();
  const std::string data = data_bytes(records), index = index_bytes(records);
  const struct {
    std::string index;
    const char* fault;
  } cases[] = {
      {index.substr(0, 44), "its SysFile.Idx is 44 bytes, not 66 for 3 records"},
      {index.substr(0, 65), "its SysFile.Idx is 65 bytes, not 66 for 3 records"},
      {index + index.substr(0, 22), "its SysFile.Idx is 88 bytes, not 66 for 3 records"},
      {"", "its SysFile.Idx is 0 bytes, not 66 for 3 records"},
      {index.substr(0, 1), "its SysFile.Idx is 1 byte, not 66 for 3 records"},
  };
  for (const auto& c : cases) EXPECT_EQ(area_files_fault(data, &c.index), c.fault);
  // One record brings out the singular "record" in the message.
  const std::string one = data.substr(0, area_record_size), short_index = index.substr(0, 21);
  EXPECT_EQ(area_files_fault(one, &short_index),
            "its SysFile.Idx is 21 bytes, not 22 for 1 record");
}

TEST(AreaFilesFault, AFlipInAnyByteOfTheIndexNamesItsEntry) {
  const std::vector<AreaRecord> records = three_areas();
  const std::string data = data_bytes(records), index = index_bytes(records);
  for (size_t at = 0; at < index.size(); ++at) {
    std::string flipped = index;
    // Flipping the lowest bit changes the byte whatever its value, so each pass holds exactly one
    // damaged byte.
    flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
    // Entries are counted from 1: byte 21 is the last of entry 1, byte 22 the first of entry 2.
    const std::string entry = std::to_string(at / index_entry_size + 1);
    EXPECT_EQ(area_files_fault(data, &flipped),
              "entry " + entry + " of its SysFile.Idx does not match record " + entry)
        << "byte " << at;
  }
  // The index follows the record: a record changed in a field its entry repeats is refused
  // too, one changed elsewhere is not.
  std::string changed = data;
  changed[area_record_size + 205] = static_cast<char>(7);  // level of record 2
  EXPECT_EQ(area_files_fault(changed, &index),
            "entry 2 of its SysFile.Idx does not match record 2");
  changed = data;
  // The index entry does not hold the name, so this change cannot be noticed by the comparison.
  changed[area_record_size + 0] = 'X';  // name of record 2
  EXPECT_EQ(area_files_fault(changed, &index), "");
}

TEST(AreaFilesFault, NoMoreRecordsThanABoardHolds) {
  // Zero records and their zero entries: whole and matching, only their number counts.
  for (const size_t records : {size_t{32767}, size_t{32768}}) {
    const std::string data(records * area_record_size, '\0');
    const std::string index(records * index_entry_size, '\0');
    EXPECT_EQ(area_files_fault(data, &index),
              records == 32767 ? ""
                               : "its SysFile.Dat holds 32768 records, more than the 32767 a "
                                 "board holds");
  }
}

}  // namespace
