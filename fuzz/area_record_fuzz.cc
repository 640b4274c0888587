// SysFile.Dat of any bytes, read record by record as the back-up, the sort and the export do.
// Every record encodes back to the bytes it was read from, reserved bytes and the bytes behind
// each text's zero included, and its index entry repeats exactly the bytes the layout names.
// The input is cut to whole records: a short last record ends the run with a runtime report,
// which the hostile-file tests of the program check.
#include <cstring>
#include <string>

#include "areas/area_record.h"
#include "areas/area_store.h"
#include "fuzz_support.h"
#include "platform/drive/file_system.h"

namespace {

// The index entry as the layout places its fields in the record: level at 205, the four
// bytes at 206, the thirteen at 235, number at 70 and group at 203.
std::string expected_entry(const uint8_t* record) {
  std::string entry;
  entry += static_cast<char>(record[205]);
  entry.append(reinterpret_cast<const char*>(record + 206), 4);
  entry.append(reinterpret_cast<const char*>(record + 235), 13);
  entry.append(reinterpret_cast<const char*>(record + 70), 2);
  entry.append(reinterpret_cast<const char*>(record + 203), 2);
  return entry;
}

void check_record(const AreaRecord& record, const uint8_t* expected) {
  uint8_t bytes[area_record_size];
  encode_record(record, bytes);
  fuzz_check(std::memcmp(bytes, expected, area_record_size) == 0, "a record encodes as read");

  uint8_t entry[index_entry_size];
  encode_index_entry(index_entry_for(record), entry);
  const std::string want = expected_entry(expected);
  fuzz_check(std::memcmp(entry, want.data(), index_entry_size) == 0, "the index entry's bytes");

  uint8_t again[index_entry_size];
  encode_index_entry(decode_index_entry(entry), again);
  fuzz_check(std::memcmp(entry, again, index_entry_size) == 0, "an entry decodes as written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzz_drive_root();
  const size_t whole = size - size % area_record_size;
  write_fuzz_file(root + "/SysFile.Dat", data, whole);

  DosFile file;
  fuzz_check(open_file("C:\\SysFile.Dat", file) == status_ok, "the data file opens");
  AreaRecord record;
  size_t count = 0;
  for (bool got = true; got;) {
    fuzz_check(!read_area(file, record, got), "a whole record reads");
    if (!got) break;
    fuzz_check(count < whole / area_record_size, "no more records than the file holds");
    check_record(record, data + count * area_record_size);
    ++count;
  }
  fuzz_check(count == whole / area_record_size, "every whole record is read");
  (void)close_file(file);
  return 0;
}
