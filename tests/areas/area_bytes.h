// Expected bytes of the area files, built from records, and the bytes of a file read back
// through the drive view, for the tests of the area phases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "areas/area_record.h"
#include "platform/drive/file_system.h"

inline std::string record_bytes(const AreaRecord& record) {
  uint8_t out[area_record_size];
  encode_record(record, out);
  return std::string(reinterpret_cast<const char*>(out), area_record_size);
}

inline std::string entry_bytes(const AreaRecord& record) {
  uint8_t out[index_entry_size];
  encode_index_entry(index_entry_for(record), out);
  return std::string(reinterpret_cast<const char*>(out), index_entry_size);
}

// SysFile.Dat and SysFile.Idx as they hold these records.
inline std::string data_bytes(const std::vector<AreaRecord>& records) {
  std::string out;
  for (const AreaRecord& r : records) out += record_bytes(r);
  return out;
}

inline std::string index_bytes(const std::vector<AreaRecord>& records) {
  std::string out;
  for (const AreaRecord& r : records) out += entry_bytes(r);
  return out;
}

// The bytes of a file read through the drive view, so the host spelling of the name does not
// matter; "<missing>" when it cannot be opened.
inline std::string dos_file_bytes(const std::string& path) {
  DosFile file;
  if (open_file(path, file) != 0) return "<missing>";
  std::string bytes;
  char buffer[4096];
  size_t got = 0;
  while (read_bytes(file, buffer, sizeof buffer, got) == 0 && got > 0) bytes.append(buffer, got);
  (void)close_file(file);
  return bytes;
}
