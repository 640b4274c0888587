// Shared test helpers: real temporary folders built from a small table of {path, contents},
// kept (and named) when a test fails.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/console.h"
#include "platform/drive/dos_status.h"

struct TreeEntry {
  std::string path;      // relative to the tree's root; a trailing "/" makes a folder
  std::string contents;  // bytes of a file
};

// Creates the entries below `root` (parents as needed).
void build_tree(const std::string& root, const std::vector<TreeEntry>& entries);
void write_host_file(const std::string& path, const std::string& contents);
std::string read_host_file(const std::string& path);
bool host_exists(const std::string& path);
// Names of the entries of a host folder, sorted.
std::vector<std::string> host_listing(const std::string& path);

// Runs a program (found on PATH) with its output thrown away; its exit code, or -1.
int run_quietly(const std::vector<std::string>& argv);
// Makes an ISO 9660 image of the folder `tree` at `image` with genisoimage, or xorriso in its
// genisoimage mode, and the `options` (such as "-V", "LABEL", "-r", "-J"); fails the test when
// the tool does.
enum class Mastering { genisoimage, xorriso };
void make_image(const std::string& tree, const std::string& image,
                const std::vector<std::string>& options = {},
                Mastering tool = Mastering::genisoimage);

// A fixture with a fresh temporary folder `root` (a real path). The folder is removed after a
// passing test and kept, with its path printed, after a failing one.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Puts `root` in a folder of 8.3 names from "/" down, for runs without VESKADO_DRIVES,
  // whose C: is the host root and must reach the working folder.
  void use_dos_named_root();
  std::string root;
};

// The host folder `from` bind-mounted at the folder `to` for as long as the object lives, so a
// test that fails or returns early still leaves no mount behind. `mounted` is false when the
// kernel refuses (no root, no right to mount): the test then skips.
struct BindMount {
  BindMount(const std::string& from, const std::string& to);
  ~BindMount();
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  bool mounted = false;
  std::string at;
  std::string refusal;  // why the kernel refused, for the skip
};

// Sets VESKADO_DRIVES, changes the host working directory and starts the drive view afresh.
// Fails the test when the drive view refuses.
void mount_drives(const std::string& drives, const std::string& host_cwd);

// What Debian's python3-jsonschema says of `json` against the schema file `schema`: empty when
// it is valid, else the validator's words. The schema itself is checked first. The document is
// written into `folder`.
std::string json_schema_verdict(const std::string& folder, const std::string& json,
                                const std::string& schema);

// The bytes of a string with CR, LF and bytes outside printable ASCII shown as <13> etc.,
// for readable failure messages.
std::string visible(const std::string& bytes);

// Runs `step` and answers what it printed on standard output, the console's buffer flushed, so
// that a step that fails leaves nothing for a later test to read.
template <class Step>
std::string printed_by(Step step) {
  testing::internal::CaptureStdout();
  step();
  console_flush();
  return testing::internal::GetCapturedStdout();
}

// Passes when `status` is status_ok, else says which status failed where.
inline testing::AssertionResult succeeded(const Status& status) {
  if (!status) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "status " << status.code << " at " << status.location;
}
// Passes when `status` is the failure `code` at `location`, as the runtime report would name it.
inline testing::AssertionResult fails_with(const Status& status, int code,
                                           const std::string& location) {
  if (status.code == code && status.location == location) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "status " << status.code << " at \"" << status.location
                                     << "\", not " << code << " at \"" << location << "\"";
}
