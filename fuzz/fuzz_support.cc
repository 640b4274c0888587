/*
 * Gives the fuzz targets a temporary host folder that serves as drive C: for the whole process.
 * The first call of fuzz_drive_root makes the folder, notes the working folder and sets
 * VESKADO_DRIVES; restart_drive_view relies on all three, so it must come later. A setup step that
 * fails a check aborts the run.
 */
#include "fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/drive/file_system.h"

namespace fs = std::filesystem;

namespace {

std::string root_folder;
std::string working_folder;  // the fuzzer's own, where its corpus paths are relative to

void remove_root() {
  // With an error code remove_all reports a failed removal here instead of throwing out of an exit
  // handler, which would terminate the process.
  std::error_code ignored;
  fs::remove_all(root_folder, ignored);
}

// With the root /tmp/x, "E=%/CD" gives "C=/tmp/x;E=/tmp/x/CD".
std::string drive_list(const std::string& drives) {
  std::string list = "C=" + root_folder;
  if (drives.empty()) return list;
  list += ";";
  for (char c : drives) {
    if (c == '%')
      list += root_folder;
    else
      list += c;
  }
  return list;
}

}  // namespace

const std::string& fuzz_drive_root(const std::vector<std::string>& folders,
                                   const std::string& drives) {
  // Later calls ignore their arguments: the first call's folders and drives stay.
  if (!root_folder.empty()) return root_folder;
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/veskado-fuzz-XXXXXX";
  fuzz_check(mkdtemp(pattern) != nullptr, "a temporary folder for drive C:");
  root_folder = fs::canonical(pattern).string();
  working_folder = fs::current_path().string();
  std::atexit(remove_root);
  for (const std::string& folder : folders) fs::create_directories(root_folder + "/" + folder);
  setenv("VESKADO_DRIVES", drive_list(drives).c_str(), 1);
  restart_drive_view();
  return root_folder;
}

// The drive view takes its current drive from the host working folder when it starts and
// keeps its own current directories after that, so the fuzzer's folder is given back.
void restart_drive_view(const std::string& current_dir) {
  fuzz_check(chdir(root_folder.c_str()) == 0, "the temporary folder as working folder");
  std::string message;
  const char* drives = getenv("VESKADO_DRIVES");
  fuzz_check(start_file_system(drives ? drives : "", message), message.c_str());
  fuzz_check(chdir(working_folder.c_str()) == 0, "back to the fuzzer's working folder");
  fuzz_check(change_directory(current_dir) == status_ok, "the current directory of the target");
}

void write_fuzz_file(const std::string& host_path, const uint8_t* data, size_t size) {
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing first flushes the last bytes, so a failure there still shows in good().
  out.close();
  fuzz_check(out.good(), "the input written as a file");
}

void fuzz_check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
