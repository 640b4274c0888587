#include "areas/held_areas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes record_of(const std::string& pattern) {
  Bytes bytes(area_record_size, 0);
  for (size_t i = 0; i < area_record_size && !pattern.empty(); ++i)
    bytes[i] = static_cast<uint8_t>(pattern[i % pattern.size()]);
  return bytes;
}

void hold(HeldAreas& held, const Bytes& bytes) {
  uint8_t record[area_record_size];
  std::memcpy(record, bytes.data(), area_record_size);
  hold_area(held, record);
}

Bytes held_record(const HeldAreas& held, size_t k) {
  uint8_t record[area_record_size];
  std::memset(record, 0xEE, area_record_size);  // every byte must be set by the unpacking
  held_area(held, k, record);
  return Bytes(record, record + area_record_size);
}

// Every record comes back byte for byte, whichever of its words are zero, and each in its
// place among the others.
TEST(HeldAreasTest, RecordsComeBackAsTheyWereHeld) {
  Bytes text_only = record_of("");
  const char name[] = "Games";
  std::memcpy(text_only.data(), name, sizeof name - 1);
  text_only[639] = 1;  // the very last byte
  Bytes random(area_record_size);
  uint32_t seed = 7;
  for (uint8_t& b : random) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  const std::vector<Bytes> records = {record_of(""),
                                      record_of("\xFF"),
                                      record_of(std::string("\0x", 2)),
                                      record_of(std::string(8, '\0') + "12345678"),
                                      text_only,
                                      random};
  HeldAreas held;
  for (const Bytes& r : records) hold(held, r);
  ASSERT_EQ(held.start.size(), records.size());
  for (size_t k = records.size(); k-- > 0;)
    EXPECT_EQ(held_record(held, k), records[k]) << "record " << k;
  // A part of a record, at word bounds or across them, is the same bytes as the whole gives.
  const std::pair<size_t, size_t> parts[] = {{0, 70}, {112, 40}, {3, 1},
                                             {7, 2},  {630, 10}, {0, 640}};
  for (size_t k = 0; k < records.size(); ++k)
    for (const auto& [offset, count] : parts) {
      Bytes part(count, 0xEE);
      held_bytes(held, k, offset, count, part.data());
      EXPECT_EQ(part, Bytes(records[k].begin() + static_cast<long>(offset),
                            records[k].begin() + static_cast<long>(offset + count)))
          << "record " << k << " from " << offset;
    }
  // Zero words take no room: the empty record is its map alone.
  EXPECT_EQ(held.start[1] - held.start[0], area_record_size / 64);
}

TEST(HeldAreasTest, FullOnlyPastTheBudget) {
  HeldAreas held;
  const Bytes dense = record_of("\x01\x02\x03");
  while (held.packed.size() + area_record_size <= held_areas_budget) {
    hold(held, dense);
    ASSERT_FALSE(held_areas_full(held));
  }
  hold(held, dense);
  hold(held, dense);
  EXPECT_TRUE(held_areas_full(held));
  release_held_areas(held);
  EXPECT_TRUE(held.packed.empty());
  EXPECT_TRUE(held.start.empty());
  EXPECT_FALSE(held.holding);
}

}  // namespace
