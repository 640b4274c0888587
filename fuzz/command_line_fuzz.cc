// Command lines of any bytes, the input's zero bytes separating the argument words as the
// shell hands them over. Whatever they hold: the words have no blank and no control byte,
// testing the scan path and the directory options leaves the current directory where it
// was, a usage stop says which word stopped it, and options that pass their checks keep every
// promise RunOptions makes.
#include <string>
#include <vector>

#include "areas/run_state.h"
#include "fuzz_support.h"
#include "platform/drive/file_system.h"
#include "platform/host/process.h"
#include "run/command_line.h"

namespace {

// The program name takes one of these places, so an input supplies at most 63 words and its bytes
// after that go unread.
constexpr size_t most_words = 64;

// Splits at each zero byte and keeps empty words: the bytes "A", 0, 0, "B" give "veskado", "A", ""
// and "B", and an empty input still gives one empty word after the program name.
std::vector<std::string> argv_words(const uint8_t* data, size_t size) {
  std::vector<std::string> words = {"veskado"};
  std::string word;
  for (size_t i = 0; i < size && words.size() < most_words; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  // The last word has no zero behind it to push it in the loop. If the loop stopped at the cap
  // instead, nothing is pending.
  if (words.size() < most_words) words.push_back(word);
  return words;
}

bool is_level(SecurityLevel level) {
  return level >= 16 && level <= 192 && level % 16 == 0;
}

// The empty test comes first because back() needs at least one character.
bool list_dir_holds(const std::string& dir) {
  return dir.empty() || (dir.size() <= 30 && dir.back() == '\\');
}

void check_options(const RunOptions& o) {
  fuzz_check(list_dir_holds(o.copy_dir), "COPYFBBS is empty or at most 30 with its backslash");
  fuzz_check(list_dir_holds(o.create_dir), "CREATEFBBS likewise");
  const std::string& up = o.upload_dir;
  // The zero is part of the string's size: "C:\UP\" is held in 7 bytes, the backslash at index 5
  // and the zero at 6. Testing for size 2 first keeps size() - 2 from wrapping round.
  fuzz_check(up.empty() || (up.size() <= 40 && up.size() >= 2 && up[up.size() - 2] == '\\' &&
                            up.back() == '\0'),
             "UPLOAD is empty or its directory, backslash and zero in 40 bytes");
  fuzz_check(o.list_name.size() <= 12, "LOOK holds at most 12 characters");
  for (char c : o.list_name) {
    fuzz_check(c != '\\', "LOOK holds no backslash");
    fuzz_check(!(c >= 'a' && c <= 'z'), "LOOK is upper case");
  }
  fuzz_check(!(o.purge && o.hide), "PURGE and HIDE are never both set");
  fuzz_check(
      is_level(o.new_level) && is_level(o.new_download_level) && is_level(o.new_upload_level),
      "the three levels are levels");
  fuzz_check(o.new_group >= 0 && o.new_group <= 255, "GROUP lies in 0..255");
  fuzz_check((o.new_attributes & 16) == 0, "no letter sets the bit of 16");
  fuzz_check(o.number_mode >= 0 && o.number_mode <= 4 && o.sort_mode >= 0 && o.sort_mode <= 2,
             "the modes are modes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_drive_root({"BBS", "CD/GAMES", "LISTS", "LABEL"}, "E=%/CD|MYCD");
  restart_drive_view("C:\\BBS");

  std::vector<std::string> words = argv_words(data, size);
  std::vector<char*> argv;
  // These pointers lead into the strings of words, so words must stay unchanged while argv is in
  // use.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> args = command_arguments(static_cast<int>(words.size()), argv.data());
  for (const std::string& arg : args) {
    fuzz_check(!arg.empty(), "no empty word");
    // The cast matters where char is signed: a byte from 128 up would otherwise compare as
    // negative and fail.
    for (char c : arg) fuzz_check(static_cast<unsigned char>(c) > 32, "no blank within a word");
  }
  // Input of nothing but separators may leave no argument, and args[0] below needs one.
  if (args.empty()) return 0;

  const std::string start = current_directory();
  std::string scan_path;
  fuzz_check(!resolve_scan_path(args[0], start, scan_path), "testing the scan path succeeds");
  fuzz_check(current_directory() == start, "testing the scan path comes back");
  fuzz_check(scan_path.size() <= 79, "the scan path holds at most 79 characters");

  RunOptions options;
  UsageStop stop;
  // With a scan path found, the first word is used up and parsing starts at index 1; otherwise
  // that word is itself parsed as a command.
  if (!parse_commands(args, scan_path.empty() ? 0 : 1, options, stop)) {
    fuzz_check(!stop.problem.empty(), "a usage stop names its word");
    return 0;
  }
  // PURGE wins over HIDE before validation, as check_options fails a run with both set.
  if (options.purge) options.hide = false;
  const std::string message = validate_options(options);
  // The directory check holds for refused options too; only accepted ones go on to check_options.
  fuzz_check(current_directory() == start, "checking the directories comes back");
  if (message.empty()) check_options(options);
  return 0;
}
