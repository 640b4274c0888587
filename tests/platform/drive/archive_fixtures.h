// Archives for the tests, made in memory: any format and compression libarchive writes, and
// stored LZH and RAR archives, which no tool on the test machines writes, built byte by byte.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>
#include <vector>

struct ArchiveMember {
  std::string path;
  std::string bytes;
  size_t zeros = 0;  // zero bytes after `bytes`, written in blocks, for big members
};

inline la_ssize_t append_to_string(struct archive*, void* data, const void* buffer, size_t n) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), n);
  return static_cast<la_ssize_t>(n);
}

// `format` and `filter` by libarchive's names: "zip", "7zip", "pax", "cpio"; "gzip", "none".
inline std::string write_archive(const std::string& format, const std::string& filter,
                                 const std::vector<ArchiveMember>& members) {
  std::string out;
  struct archive* archive = archive_write_new();
  archive_write_set_format_by_name(archive, format.c_str());
  if (filter != "none") archive_write_add_filter_by_name(archive, filter.c_str());
  archive_write_set_bytes_in_last_block(archive, 1);
  archive_write_open(archive, &out, nullptr, append_to_string, nullptr);
  const std::string zeros(65536, '\0');
  for (const ArchiveMember& member : members) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.path.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(member.bytes.size() + member.zeros));
    archive_write_header(archive, entry);
    archive_write_data(archive, member.bytes.data(), member.bytes.size());
    for (size_t left = member.zeros; left > 0;) {
      const size_t n = left < zeros.size() ? left : zeros.size();
      archive_write_data(archive, zeros.data(), n);
      left -= n;
    }
    archive_entry_free(entry);
  }
  archive_write_close(archive);
  archive_write_free(archive);
  return out;
}

// CRC-16 with the polynomial 0xA001, as LZH headers carry it.
inline uint16_t lzh_crc(const std::string& bytes) {
  uint16_t crc = 0;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

inline void put_le(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// An LZH archive of level-0 headers with the members stored (-lh0-), and its closing zero.
inline std::string stored_lzh(const std::vector<ArchiveMember>& members) {
  std::string out;
  for (const ArchiveMember& member : members) {
    std::string header = "-lh0-";
    put_le(header, static_cast<uint32_t>(member.bytes.size()), 4);  // packed size
    put_le(header, static_cast<uint32_t>(member.bytes.size()), 4);  // original size
    put_le(header, 0x00215A00, 4);                                  // DOS time and date
    header.push_back(0x20);                                         // attribute
    header.push_back(0);                                            // header level
    header.push_back(static_cast<char>(member.path.size()));
    header += member.path;
    put_le(header, lzh_crc(member.bytes), 2);
    uint8_t sum = 0;
    for (unsigned char c : header) sum = static_cast<uint8_t>(sum + c);
    out.push_back(static_cast<char>(header.size()));
    out.push_back(static_cast<char>(sum));
    out += header + member.bytes;
  }
  out.push_back(0);
  return out;
}

// CRC-32 with the reflected polynomial 0xEDB88320, as RAR headers and data carry it.
inline uint32_t crc32_of(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

// One RAR block: HEAD_CRC (the low half of the CRC-32 of what follows it in the header),
// HEAD_TYPE, HEAD_FLAGS, HEAD_SIZE (of the whole header, these 7 bytes too), then `fields`.
inline std::string rar_block(uint8_t type, uint16_t flags, const std::string& fields) {
  std::string rest(1, static_cast<char>(type));
  put_le(rest, flags, 2);
  put_le(rest, static_cast<uint32_t>(7 + fields.size()), 2);
  rest += fields;
  std::string block;
  put_le(block, crc32_of(rest) & 0xFFFF, 2);
  return block + rest;
}

// A RAR archive of the format before RAR 5, made on DOS, with the members stored (method 0x30):
// the marker block, the main header, a file header and the data for each member, and the end.
inline std::string stored_rar(const std::vector<ArchiveMember>& members) {
  std::string out("Rar!\x1A\x07\x00", 7);
  out += rar_block(0x73, 0, std::string(6, '\0'));  // two reserved fields
  for (const ArchiveMember& member : members) {
    std::string fields;
    put_le(fields, static_cast<uint32_t>(member.bytes.size()), 4);  // PACK_SIZE
    put_le(fields, static_cast<uint32_t>(member.bytes.size()), 4);  // UNP_SIZE
    fields.push_back(0);                                            // HOST_OS: MS-DOS
    put_le(fields, crc32_of(member.bytes), 4);                      // FILE_CRC
    put_le(fields, 0x00215A00, 4);                                  // DOS date and time
    fields.push_back(20);                                           // UNP_VER: 2.0
    fields.push_back(0x30);                                         // METHOD: store
    put_le(fields, static_cast<uint32_t>(member.path.size()), 2);   // NAME_SIZE
    put_le(fields, 0x20, 4);                                        // attribute
    fields += member.path;
    // Flag 0x8000: PACK_SIZE, the first field, counts the data that follows the header.
    out += rar_block(0x74, 0x8000, fields) + member.bytes;
  }
  out += rar_block(0x7B, 0x4000, "");
  return out;
}
