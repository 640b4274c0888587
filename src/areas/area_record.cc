/*
 * Converts area records and index entries between structs and the bytes of their files. Each
 * encoder has a decoder that mirrors its offsets, so a field moved in one has to move in the
 * other. An index entry is first derived from a record by index_entry_for, then encoded on its
 * own. Nothing here keeps state or reports failure, and the array references make the compiler
 * refuse a buffer of another size.
 */
#include "areas/area_record.h"

#include <cstring>

namespace {

// Little-endian helpers over a byte buffer; every field is placed at its own offset so the
// layout is the file's, whatever the compiler does with the struct.
void put_u16(uint8_t* out, uint16_t value) {
  // Low byte first: 300, which is 0x012C, goes out as 0x2C and then 0x01.
  out[0] = static_cast<uint8_t>(value & 0xff);
  out[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t get_u16(const uint8_t* in) {
  // in[1] widens to int before the shift, so its bits survive: 0x2C and 0x01 give 44 + 256 = 300.
  return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

// N comes from the field's own type, so the caller vouches only that N bytes are available at out.
template <size_t N>
void put_bytes(uint8_t* out, const std::array<uint8_t, N>& field) {
  std::memcpy(out, field.data(), N);
}

template <size_t N>
void get_bytes(const uint8_t* in, std::array<uint8_t, N>& field) {
  std::memcpy(field.data(), in, N);
}

}  // namespace

void encode_record(const AreaRecord& record, uint8_t (&out)[area_record_size]) {
  put_bytes(out + name_offset, record.name);
  put_u16(out + 70, record.number);
  put_bytes(out + 72, record.upload_path);
  put_bytes(out + download_path_offset, record.download_path);
  put_bytes(out + 152, record.file_list);
  out[202] = record.attributes;
  // The cast keeps the bit pattern: a group of -1 is stored as FF FF, and decode_record's cast
  // back to int16_t restores -1.
  put_u16(out + 203, static_cast<uint16_t>(record.group));
  out[205] = record.level;
  put_bytes(out + 206, record.extra_long);
  out[210] = record.download_level;
  put_bytes(out + 211, record.reserved_211);
  out[215] = record.upload_level;
  put_bytes(out + 216, record.reserved_216);
  put_bytes(out + 235, record.extra_text);
  put_bytes(out + 248, record.reserved_248);
  out[533] = record.c_attribute;
  // 534 + 106 = 640: the fields leave no gap, so out may arrive uninitialised.
  put_bytes(out + 534, record.reserved_534);
}

AreaRecord decode_record(const uint8_t (&in)[area_record_size]) {
  AreaRecord record;
  get_bytes(in + name_offset, record.name);
  record.number = get_u16(in + 70);
  get_bytes(in + 72, record.upload_path);
  get_bytes(in + download_path_offset, record.download_path);
  get_bytes(in + 152, record.file_list);
  record.attributes = in[202];
  record.group = static_cast<int16_t>(get_u16(in + 203));
  record.level = in[205];
  get_bytes(in + 206, record.extra_long);
  record.download_level = in[210];
  get_bytes(in + 211, record.reserved_211);
  record.upload_level = in[215];
  get_bytes(in + 216, record.reserved_216);
  get_bytes(in + 235, record.extra_text);
  get_bytes(in + 248, record.reserved_248);
  record.c_attribute = in[533];
  get_bytes(in + 534, record.reserved_534);
  return record;
}

AreaIndexEntry index_entry_for(const AreaRecord& record) {
  AreaIndexEntry entry;
  entry.level = record.level;
  entry.extra_long = record.extra_long;
  entry.extra_text = record.extra_text;
  // The index holds the number signed; numbers above 32767 keep their two bytes unchanged.
  entry.number = static_cast<int16_t>(record.number);
  entry.group = record.group;
  return entry;
}

void encode_index_entry(const AreaIndexEntry& entry, uint8_t (&out)[index_entry_size]) {
  out[0] = entry.level;
  put_bytes(out + 1, entry.extra_long);
  put_bytes(out + 5, entry.extra_text);
  // A record number of 40000 is -25536 in the entry; cast back it is 0x9C40, the record's own two
  // bytes.
  put_u16(out + 18, static_cast<uint16_t>(entry.number));
  put_u16(out + 20, static_cast<uint16_t>(entry.group));
}

AreaIndexEntry decode_index_entry(const uint8_t (&in)[index_entry_size]) {
  AreaIndexEntry entry;
  entry.level = in[0];
  get_bytes(in + 1, entry.extra_long);
  get_bytes(in + 5, entry.extra_text);
  entry.number = static_cast<int16_t>(get_u16(in + 18));
  entry.group = static_cast<int16_t>(get_u16(in + 20));
  return entry;
}
