/*
 * Checks the byte layout of an area record and its index entry in both directions. A patterned
 * 640-byte buffer is decoded and compared with a table of field names, offsets and bytes; the same
 * pattern then has to survive encoding and the step into an index entry. One test starts from
 * fields set in memory instead, so its expected bytes do not rest on decode_record.
 */
#include "areas/area_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// 640 bytes in which every position differs from its neighbours, so a field read from or
// written to a wrong offset shows. The integer fields get values whose byte order shows.
void pattern_record_bytes(uint8_t (&bytes)[area_record_size]) {
  // The factor 37 is odd, so before the overrides below the values repeat only after 256 bytes,
  // and a field read a few bytes off gets other values. Offset 7 gives 270, stored as 14.
  for (size_t i = 0; i < area_record_size; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  bytes[70] = 0x01;  // number 0x8001: above 32767, so the index shows it signed
  bytes[71] = 0x80;
  bytes[203] = 0xfe;  // group -2
  bytes[204] = 0xff;
}

// Holds no length of its own: the size of bytes serves as the field's length, so a field declared
// too short or too long shows as a gap or an overlap when the spans are walked.
struct FieldSpan {
  const char* field;
  size_t offset;
  std::vector<uint8_t> bytes;  // the field's bytes as the record holds them
};

template <size_t N>
std::vector<uint8_t> bytes_of(const std::array<uint8_t, N>& field) {
  return std::vector<uint8_t>(field.begin(), field.end());
}

// Every byte of the record, field by field, at the offsets of the file format.
std::vector<FieldSpan> spans_of(const AreaRecord& r) {
  // The entries stand in ascending offset order, which the decode test relies on. Integers are
  // split low byte first by arithmetic, so the host's byte order plays no part: group -2 becomes
  // 0xfe, 0xff.
  return {
      {"name", 0, bytes_of(r.name)},
      {"number", 70, {static_cast<uint8_t>(r.number & 0xff), static_cast<uint8_t>(r.number >> 8)}},
      {"upload_path", 72, bytes_of(r.upload_path)},
      {"download_path", 112, bytes_of(r.download_path)},
      {"file_list", 152, bytes_of(r.file_list)},
      {"attributes", 202, {r.attributes}},
      {"group",
       203,
       {static_cast<uint8_t>(r.group & 0xff), static_cast<uint8_t>((r.group >> 8) & 0xff)}},
      {"level", 205, {r.level}},
      {"extra_long", 206, bytes_of(r.extra_long)},
      {"download_level", 210, {r.download_level}},
      {"reserved_211", 211, bytes_of(r.reserved_211)},
      {"upload_level", 215, {r.upload_level}},
      {"reserved_216", 216, bytes_of(r.reserved_216)},
      {"extra_text", 235, bytes_of(r.extra_text)},
      {"reserved_248", 248, bytes_of(r.reserved_248)},
      {"c_attribute", 533, {r.c_attribute}},
      {"reserved_534", 534, bytes_of(r.reserved_534)},
  };
}

TEST(AreaRecord, DecodeTakesEveryFieldFromItsOffset) {
  uint8_t bytes[area_record_size];
  pattern_record_bytes(bytes);
  const AreaRecord record = decode_record(bytes);

  EXPECT_EQ(record.number, 0x8001);
  EXPECT_EQ(record.group, -2);
  size_t covered = 0;
  // covered is the end of the span before: name ends at 0 + 70, where number has to begin, and
  // reserved_534 has to end at 640.
  for (const FieldSpan& span : spans_of(record)) {
    SCOPED_TRACE(span.field);
    EXPECT_EQ(span.offset, covered) << "fields must follow each other without a gap";
    std::vector<uint8_t> expected(bytes + span.offset, bytes + span.offset + span.bytes.size());
    EXPECT_EQ(span.bytes, expected);
    covered = span.offset + span.bytes.size();
  }
  EXPECT_EQ(covered, area_record_size);
}

TEST(AreaRecord, EncodeWritesEveryByteBack) {
  uint8_t bytes[area_record_size];
  pattern_record_bytes(bytes);
  const AreaRecord record = decode_record(bytes);
  // Two different fillings of the output buffer: a byte that encode leaves alone shows.
  for (uint8_t filler : {uint8_t{0x00}, uint8_t{0xff}}) {
    uint8_t out[area_record_size];
    std::memset(out, filler, sizeof out);
    encode_record(record, out);
    EXPECT_EQ(0, std::memcmp(out, bytes, area_record_size)) << "filler " << int(filler);
  }
}

TEST(AreaRecord, FieldsSetInMemoryLandAtTheirOffsets) {
  AreaRecord record;
  set_field_text(record.name, "Games");
  record.number = 0x0102;
  set_field_text(record.download_path, "E:\\GAMES\\");
  record.attributes = 239;
  record.group = 0x0304;
  record.level = 0x50;
  record.download_level = 0x60;
  record.upload_level = 0x70;
  record.c_attribute = 1;

  // Starting from zeros also demands that a fresh AreaRecord encodes zero wherever nothing was
  // set, such as name bytes 5 to 69 after Games.
  uint8_t expected[area_record_size] = {};
  std::memcpy(expected + 0, "Games", 5);
  expected[70] = 0x02;
  expected[71] = 0x01;
  std::memcpy(expected + 112, "E:\\GAMES\\", 9);
  expected[202] = 239;
  expected[203] = 0x04;
  expected[204] = 0x03;
  expected[205] = 0x50;
  expected[210] = 0x60;
  expected[215] = 0x70;
  expected[533] = 1;

  uint8_t out[area_record_size];
  encode_record(record, out);
  for (size_t i = 0; i < area_record_size; ++i) EXPECT_EQ(out[i], expected[i]) << "offset " << i;
}

TEST(AreaIndexEntry, RepeatsItsRecordByteForByte) {
  uint8_t bytes[area_record_size];
  pattern_record_bytes(bytes);
  const AreaIndexEntry entry = index_entry_for(decode_record(bytes));

  // 1 + 4 + 13 + 2 + 2 bytes make the 22 of an entry. They are picked from the raw pattern, not
  // from the decoded record.
  std::vector<uint8_t> expected;
  expected.push_back(bytes[205]);                             // level
  expected.insert(expected.end(), bytes + 206, bytes + 210);  // extra_long
  expected.insert(expected.end(), bytes + 235, bytes + 248);  // extra_text
  expected.insert(expected.end(), bytes + 70, bytes + 72);    // number
  expected.insert(expected.end(), bytes + 203, bytes + 205);  // group
  ASSERT_EQ(expected.size(), index_entry_size);

  uint8_t out[index_entry_size];
  std::memset(out, 0xaa, sizeof out);
  encode_index_entry(entry, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + index_entry_size), expected);
  // The record holds 0x8001 as unsigned 32769; the entry takes the same two bytes as signed, 32769
  // - 65536 = -32767.
  EXPECT_EQ(entry.number, -32767);
  EXPECT_EQ(entry.group, -2);

  const AreaIndexEntry decoded = decode_index_entry(out);
  EXPECT_EQ(decoded.level, entry.level);
  EXPECT_EQ(decoded.extra_long, entry.extra_long);
  EXPECT_EQ(decoded.extra_text, entry.extra_text);
  EXPECT_EQ(decoded.number, entry.number);
  EXPECT_EQ(decoded.group, entry.group);
}

}  // namespace
