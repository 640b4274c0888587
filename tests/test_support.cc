#include "test_support.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/file_system.h"

namespace fs = std::filesystem;

void write_host_file(const std::string& path, const std::string& contents) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

void build_tree(const std::string& root, const std::vector<TreeEntry>& entries) {
  for (const TreeEntry& e : entries) {
    if (!e.path.empty() && e.path.back() == '/')
      fs::create_directories(root + "/" + e.path);
    else
      write_host_file(root + "/" + e.path, e.contents);
  }
}

std::string read_host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool host_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> host_listing(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void TempDirTest::SetUp() {
  char pattern[] = "/tmp/veskado-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root = fs::canonical(pattern).string();
}

void TempDirTest::TearDown() {
  if (HasFailure()) {
    std::fprintf(stderr, "test folder kept: %s\n", root.c_str());
    return;
  }
  std::error_code ignored;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root, ignored);
}

void mount_drives(const std::string& drives, const std::string& host_cwd) {
  setenv("VESKADO_DRIVES", drives.c_str(), 1);
  ASSERT_EQ(chdir(host_cwd.c_str()), 0) << host_cwd;
  std::string message;
  ASSERT_TRUE(start_file_system(message)) << message;
}

std::string visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '<') {
      out += static_cast<char>(c);
    } else {
      out += "<" + std::to_string(c) + ">";
      if (c == 10) out += "\n";
    }
  }
  return out;
}
