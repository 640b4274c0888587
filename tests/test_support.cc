/*
 * Builds the host side of a test: folders and files, ISO images made by an external tool, bind
 * mounts, and the environment in which the drive view starts. TempDirTest makes `root` before each
 * test, and helpers that take a path can then work below it. Trouble is reported in different
 * ways: some helpers use gtest assertions, others return a value or text the test must check. An
 * ASSERT here leaves only the helper itself, so the calling test runs on unless it checks for a
 * fatal failure.
 */
#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/drive/file_system.h"

namespace fs = std::filesystem;

void write_host_file(const std::string& path, const std::string& contents) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

void build_tree(const std::string& root, const std::vector<TreeEntry>& entries) {
  for (const TreeEntry& e : entries) {
    // For "DIR/" only the folder is made and `contents` is ignored.
    if (!e.path.empty() && e.path.back() == '/')
      fs::create_directories(root + "/" + e.path);
    else
      write_host_file(root + "/" + e.path, e.contents);
  }
}

// A file that cannot be opened reads as an empty string, just like an empty file; host_exists
// tells the two apart.
std::string read_host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool host_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> host_listing(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

int run_quietly(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow from the strings in `argv`, which must hold at least the program name.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // `pid` is set only when the spawn succeeded, so `failed` has to be tested first. A child ended
  // by a signal also gives -1.
  if (failed || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void make_image(const std::string& tree, const std::string& image,
                const std::vector<std::string>& options, Mastering tool) {
  std::vector<std::string> argv = {"genisoimage"};
  if (tool == Mastering::xorriso) argv = {"xorriso", "-as", "mkisofs"};
  argv.insert(argv.end(), {"-quiet", "-o", image});
  argv.insert(argv.end(), options.begin(), options.end());
  // With xorriso and the option "-r" the command is: xorriso -as mkisofs -quiet -o IMAGE -r TREE.
  argv.push_back(tree);
  ASSERT_EQ(run_quietly(argv), 0) << argv[0] << " failed on " << tree;
}

void TempDirTest::SetUp() {
  char pattern[] = "/tmp/veskado-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root = fs::canonical(pattern).string();
}

void TempDirTest::use_dos_named_root() {
  // Removes only an empty folder and throws otherwise, so call this before the test puts anything
  // in `root`.
  fs::remove(root);
  // "vk" and the six replaced characters make eight, the longest base name 8.3 allows.
  char pattern[] = "/tmp/vkXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root = fs::canonical(pattern).string();
}

void TempDirTest::TearDown() {
  if (HasFailure()) {
    std::fprintf(stderr, "test folder kept: %s\n", root.c_str());
    return;
  }
  std::error_code ignored;
  // Gives the owner access to `root` again in case a test took it away; folders below it are not
  // changed.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root, ignored);
}

BindMount::BindMount(const std::string& from, const std::string& to) : at(to) {
  fs::create_directories(to);
  mounted = mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
  if (!mounted) refusal = "mount --bind " + from + " " + to + ": " + std::strerror(errno);
}

BindMount::~BindMount() {
  // Detached at once even while a file below it is open, so the folder holding it can go.
  if (mounted) umount2(at.c_str(), MNT_DETACH);
}

void mount_drives(const std::string& drives, const std::string& host_cwd) {
  // The variable and the working directory belong to the whole process and outlast the test.
  setenv("VESKADO_DRIVES", drives.c_str(), 1);
  ASSERT_EQ(chdir(host_cwd.c_str()), 0) << host_cwd;
  std::string message;
  ASSERT_TRUE(start_file_system(drives, message)) << message;
}

std::string visible(const std::string& bytes) {
  std::string out;
  // Unsigned, so that a high byte shows as <255> and not as a negative number.
  for (unsigned char c : bytes) {
    // '<' itself becomes <60>, so it cannot be mistaken for the start of an escape. "A\r\n" gives
    // A<13><10> and then a real line break.
    if (c >= 32 && c < 127 && c != '<') {
      out += static_cast<char>(c);
    } else {
      out += "<" + std::to_string(c) + ">";
      if (c == 10) out += "\n";
    }
  }
  return out;
}

std::string json_schema_verdict(const std::string& folder, const std::string& json,
                                const std::string& schema) {
  const std::string document = folder + "/catalogue.json";
  write_host_file(document, json);
  const std::string command =
      "/usr/bin/python3 -c 'import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "check = jsonschema.validators.validator_for(schema)\n"
      "check.check_schema(schema)\n"
      "errors = list(check(schema).iter_errors(json.load(open(sys.argv[2]))))\n"
      "print(\"\\n\".join(e.message for e in errors), end=\"\")' " +
      schema + " " + document + " 2>&1";
  std::string said;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot run python3";
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) said.append(buffer, got);
  const int status = pclose(pipe);
  // Validation errors are printed with exit status 0; another status means the script itself
  // failed, as on malformed JSON, and `said` then holds its error output too.
  return status == 0 ? said : "python3 failed: " + said;
}
