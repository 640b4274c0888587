// What the tests of the CD readers share: a reader's listings and files shown as text, a walk
// that reads a whole volume, and the directory records of an image found and changed by hand.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/drive/dos_status.h"
#include "platform/drive/iso_image.h"

// The primary volume descriptor and the root's record in it.
constexpr size_t iso_pvd = 16 * iso_block;
constexpr size_t iso_root_record = iso_pvd + 156;

// "NAME flags;" for each record of a listing: d for a directory, h for a hidden entry.
inline std::string shown(const std::vector<IsoRecord>& records) {
  std::string out;
  for (const IsoRecord& r : records)
    out += r.name + (r.directory ? " d" : "") + (r.hidden ? " h" : "") + ";";
  return out;
}

inline std::string listing(IsoImage& image, const std::vector<std::string>& path) {
  const std::vector<IsoRecord>* records = nullptr;
  const int status = iso_list(image, path, records);
  return status == status_ok ? shown(*records) : "status " + std::to_string(status);
}

inline std::string file_text(IsoImage& image, const std::vector<std::string>& path) {
  IsoRecord record;
  if (int status = iso_find(image, path, record)) return "status " + std::to_string(status);
  std::string text(record.size + 10, '\0');
  size_t got = 0;
  if (int status = iso_read(image, record, 0, text.data(), text.size(), got))
    return "status " + std::to_string(status);
  return text.substr(0, got);
}

// Lists every directory and reads every file below `path`, depth first; the first failing
// status, or 0. -1 when the tree goes deeper than any test image does.
inline int read_everything(IsoImage& image, std::vector<std::string> path) {
  if (path.size() > 8) return -1;
  const std::vector<IsoRecord>* records = nullptr;
  if (int status = iso_list(image, path, records)) return status;
  const std::vector<IsoRecord> here = *records;
  for (const IsoRecord& r : here) {
    path.push_back(r.name);
    int status = status_ok;
    if (r.directory) {
      status = read_everything(image, path);
    } else {
      std::string data(4096, '\0');
      size_t got = 0;
      for (uint64_t at = 0; status == status_ok && at < r.size; at += got) {
        status = iso_read(image, r, at, data.data(), data.size(), got);
        if (got == 0) break;
      }
    }
    path.pop_back();
    if (status) return status;
  }
  return status_ok;
}

// A 32-bit field of a record, both byte orders.
inline void put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<char>(value >> (8 * i));
    bytes[at + 7 - i] = static_cast<char>(value >> (8 * i));
  }
}

inline uint32_t get32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// Where the primary directory record with this identifier begins (the path tables, which also
// hold the names, never have the identifier's length right in front of it).
inline size_t record_of(const std::string& bytes, const std::string& identifier) {
  const std::string key = std::string(1, static_cast<char>(identifier.size())) + identifier;
  const size_t at = bytes.find(key, iso_pvd + iso_block);
  EXPECT_NE(at, std::string::npos) << identifier;
  return at - 32;
}
