// Veskado.Imp as an editor, another tool or a damaged disk may leave it. Every line the
// reader gives holds at most 255 characters and no line end or Ctrl-Z, the reader always
// comes to an end, and every line the import would take fits its record: the path and the
// file list come back from their fields exactly as the line gave them, so no area can point
// the board at another folder or list.
#include <string>

#include "areas/area_list.h"
#include "areas/area_record.h"
#include "fuzz_support.h"
#include "platform/drive/file_system.h"

namespace {

constexpr size_t longest_line = 255;

void check_import_line(const std::string& text) {
  ImportLine line = split_import_line(text);
  if (!import_line_problem(line).empty()) return;
  fuzz_check(!line.path.empty() && line.path.back() == '\\', "a path ends with a backslash");
  AreaRecord record;
  set_field_text(record.download_path, line.path);
  fuzz_check(field_text(record.download_path) == line.path, "a taken path fits its field");
  set_field_text(record.file_list, line.file_list);
  fuzz_check(field_text(record.file_list) == line.file_list, "a taken file list fits its field");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzz_drive_root();
  write_fuzz_file(root + "/Veskado.Imp", data, size);

  TextReader reader;
  fuzz_check(open_text("C:\\Veskado.Imp", reader) == status_ok, "the list opens");
  std::string line;
  size_t lines = 0;
  Status status;
  while ((status = read_line(reader, line)) == status_ok) {
    fuzz_check(++lines <= size, "no more lines than bytes");
    fuzz_check(line.size() <= longest_line, "at most 255 characters of a line");
    fuzz_check(line.find('\r') == std::string::npos, "no CR within a line");
    fuzz_check(line.find('\x1a') == std::string::npos, "no Ctrl-Z within a line");
    check_import_line(line);
  }
  fuzz_check(status == status_no_more_entries, "the text ends without a read fault");
  fuzz_check(read_line(reader, line) == status_no_more_entries, "an ended text stays ended");
  (void)close_text(reader);
  return 0;
}
