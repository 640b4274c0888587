// The two record formats of the board's file-area database.
//
// SysFile.Dat is a plain sequence of 640-byte AreaRecords, SysFile.Idx a plain sequence of
// 22-byte AreaIndexEntries, entry k describing record k. No header, no trailer; integers are
// little-endian. Records are encoded and decoded field by field, never copied from memory
// whole, so the layout below is the file's and not the compiler's.
//
// AreaRecord, 640 bytes:
//   offset width field            meaning
//      0    70  name              title as the board shows it, zero-terminated (<= 69 chars)
//     70     2  number            area number, unsigned 16-bit
//     72    40  upload_path       directory for uploads, ending in "\", or empty
//    112    40  download_path     the area's directory, full path ending in "\" (<= 39 chars)
//    152    50  file_list         path of the file list; empty for FILES.BBS in download_path
//    202     1  attributes        FLAG bits: F 1, N 2, K 4, P 8, S 32, D 64, G 128 (16 unused)
//    203     2  group             signed 16-bit, 0..255 when written by this program
//    205     1  level             access level; 192 marks a hidden area
//    206     4  extra_long        never set here; repeated in the index entry
//    210     1  download_level
//    211     4  reserved
//    215     1  upload_level
//    216    19  reserved
//    235    13  extra_text        never set here; repeated in the index entry
//    248   285  reserved
//    533     1  c_attribute       1 when created with FLAG letter C
//    534   106  reserved
//
// AreaIndexEntry, 22 bytes, built from its record alone:
//      0     1  level
//      1     4  extra_long        all four bytes of the record's
//      5    13  extra_text        all thirteen bytes of the record's
//     18     2  number            signed 16-bit
//     20     2  group             signed 16-bit
//
// Text fields hold code page 437 bytes and a zero; a reader takes the bytes up to the first
// zero, or the whole field when it holds none. Writing a shorter text over a longer one leaves
// the old bytes behind the new zero (a title replaced by a description keeps them); they are
// part of the file.
// Reserved bytes are never interpreted: they travel with a copied record and are zero in a new
// one, since every new area starts from 640 zero bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/code_page.h"

constexpr size_t area_record_size = 640;
// Where the two sort keys stand in a record's bytes.
constexpr size_t name_offset = 0;
constexpr size_t download_path_offset = 112;
constexpr size_t index_entry_size = 22;

using SecurityLevel = uint8_t;

struct AreaRecord {
  std::array<uint8_t, 70> name{};
  uint16_t number = 0;
  std::array<uint8_t, 40> upload_path{};
  std::array<uint8_t, 40> download_path{};
  std::array<uint8_t, 50> file_list{};
  uint8_t attributes = 0;
  int16_t group = 0;
  SecurityLevel level = 0;
  std::array<uint8_t, 4> extra_long{};
  SecurityLevel download_level = 0;
  std::array<uint8_t, 4> reserved_211{};
  SecurityLevel upload_level = 0;
  std::array<uint8_t, 19> reserved_216{};
  std::array<uint8_t, 13> extra_text{};
  std::array<uint8_t, 285> reserved_248{};
  uint8_t c_attribute = 0;
  std::array<uint8_t, 106> reserved_534{};
};

struct AreaIndexEntry {
  SecurityLevel level = 0;
  std::array<uint8_t, 4> extra_long{};
  std::array<uint8_t, 13> extra_text{};
  int16_t number = 0;
  int16_t group = 0;
};

void encode_record(const AreaRecord& record, uint8_t (&out)[area_record_size]);
AreaRecord decode_record(const uint8_t (&in)[area_record_size]);

AreaIndexEntry index_entry_for(const AreaRecord& record);
void encode_index_entry(const AreaIndexEntry& entry, uint8_t (&out)[index_entry_size]);
AreaIndexEntry decode_index_entry(const uint8_t (&in)[index_entry_size]);

// The text of a field: its bytes up to the first zero, or the whole field.
template <size_t N>
std::string field_text(const std::array<uint8_t, N>& field) {
  size_t length = 0;
  while (length < N && field[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(field.data()), length);
}

// Stores a text and its zero at the start of a field, cut to N - 1 characters (cut_to); the
// bytes after the zero are left as they were.
template <size_t N>
void set_field_text(std::array<uint8_t, N>& field, const std::string& text) {
  const std::string kept = cut_to(text, N - 1);
  std::copy(kept.begin(), kept.end(), field.begin());
  field[kept.size()] = 0;
}
