// A Descript.Ion of any bytes in the parent of the visited folder GAMES. A description only
// ever comes from a line whose first word is the folder's name, it fits the name field with
// its zero, and reading the file changes no byte of the record but the title's.
#include <string>

#include "areas/area_record.h"
#include "fuzz_support.h"
#include "platform/drive/file_system.h"
#include "scan/naming.h"

namespace {

constexpr size_t longest_title = 69;

bool names_games(const std::string& line) {
  std::string word = line.substr(0, 6);
  for (char& c : word)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return word == "GAMES ";
}

void check_lines(const std::string& path) {
  TextReader reader;
  fuzz_check(open_text(path, reader) == status_ok, "the description file opens");
  std::string line;
  while (read_line(reader, line) == status_ok) {
    std::string description = description_from_line(line, "GAMES");
    fuzz_check(description.size() <= longest_title, "a description fits the name field");
    if (!description.empty())
      fuzz_check(names_games(line), "only a line of the folder describes it");
  }
  (void)close_text(reader);
}

AreaRecord titled_record() {
  AreaRecord record;
  for (size_t i = 0; i < record.name.size(); ++i) record.name[i] = static_cast<uint8_t>(0xA0 + i);
  set_field_text(record.name, "Games");
  record.number = 7;
  set_field_text(record.download_path, "C:\\CD\\GAMES\\");
  record.level = 176;
  record.reserved_248.fill(0x5A);
  return record;
}

std::string bytes_of(const AreaRecord& record) {
  uint8_t out[area_record_size];
  encode_record(record, out);
  return std::string(reinterpret_cast<const char*>(out), area_record_size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzz_drive_root({"CD/GAMES"});
  write_fuzz_file(root + "/CD/Descript.Ion", data, size);
  restart_drive_view("C:\\CD\\GAMES");

  check_lines("C:\\CD\\Descript.Ion");
  const AreaRecord before = titled_record();
  AreaRecord record = before;
  bool changed = false;
  fuzz_check(!apply_description(record, "GAMES", changed), "the description file reads");

  const std::string old_bytes = bytes_of(before);
  const std::string new_bytes = bytes_of(record);
  const size_t name_width = record.name.size();
  fuzz_check(old_bytes.compare(name_width, std::string::npos, new_bytes, name_width,
                               std::string::npos) == 0,
             "only the title changes");
  fuzz_check(changed || old_bytes == new_bytes, "an unchanged title keeps every byte");
  fuzz_check(field_text(record.name).size() <= longest_title, "the title keeps its zero");
  return 0;
}
