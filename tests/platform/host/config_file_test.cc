// What a configuration file may be: its lines, its owner and mode, and the links to it.
#include "platform/host/config_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"

namespace {

TEST(ConfigLines, BoundedLinesWithoutNul) {
  // Exactly the longest line allowed: it passes with or without a newline after it, and one more
  // '#' makes the 4097 bytes that fail.
  const std::string most(config_line_bytes_most, '#');
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"keep = 3\n" + most + "\n" + most, ""},
      {"keep = 3\r\n\r\n" + most + "#\n", "/etc/veskado.conf line 3: longer than 4096 bytes"},
      {"keep = 3\n" + most + "#", "/etc/veskado.conf line 2: longer than 4096 bytes"},
      {std::string("a\nb\ndrives = C=/x\0;E=/etc\n", 24),
       "/etc/veskado.conf line 3: holds a NUL byte"},
      {std::string("\0", 1), "/etc/veskado.conf line 1: holds a NUL byte"},
  };
  for (const auto& [text, expected] : cases) {
    std::string fault;
    // True goes with an untouched, empty fault; the check below compares the fault's whole text.
    EXPECT_EQ(check_config_lines(text, "/etc/veskado.conf", fault), expected.empty());
    EXPECT_EQ(fault, expected) << visible(text.substr(0, 40));
  }
}

TEST(ConfigTrust, OnlyARunAsRootAsksAndOnlyForRootsOwnUnsharedFiles) {
  // Either write bit brings this fault: 0664 has the group's (020), 0646 the others' (002). F is
  // the name the loop passes in.
  const std::string chmod_fix =
      "writable by others than root, so a run as root does not read it; chmod go-w F";
  // With a user id other than 0 nothing is faulted, not even another user's file of mode 0666.
  const struct {
    uid_t euid, owner;
    mode_t mode;
    std::string fault;
  } cases[] = {
      {0, 0, 0100644, ""},
      {0, 0, 0100600, ""},
      {0, 0, 0100444, ""},
      {0, 0, 0100664, chmod_fix},
      {0, 0, 0100646, chmod_fix},
      {0, 0, 0100666, chmod_fix},
      {0, 1234, 0100644,
       "owned by user 1234, and a run as root reads only root's own files; chown root F"},
      {1234, 1234, 0100666, ""},
      {1234, 5678, 0100666, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(config_trust_fault(c.euid, c.owner, c.mode, "F"), c.fault)
        << c.euid << " " << c.owner << " " << std::oct << c.mode;
}

class ConfigFileTest : public TempDirTest {
 protected:
  std::string read(const std::string& name) {
    // The text starts filled, so a failed read that does not empty it shows up as " with text",
    // which no expected result has.
    std::string text = "left over", fault;
    const bool read = read_config_file(root + "/" + name, "the file", text, fault);
    return read ? "read: " + text : "fault: " + fault + (text.empty() ? "" : " with text");
  }
};

TEST_F(ConfigFileTest, LinksAreFollowedFromTheirOwnFolder) {
  build_tree(root, {{"etc/real.conf", "keep = 3\n"}, {"etc/long.conf", std::string(5000, '#')}});
  // A link's target is stored as given and resolved from the folder holding the link: etc/up goes
  // to ../relative, and that to etc/real.conf, from the root folder.
  ASSERT_EQ(symlink("etc/real.conf", (root + "/relative").c_str()), 0);
  ASSERT_EQ(symlink("../relative", (root + "/etc/up").c_str()), 0);
  ASSERT_EQ(symlink("long.conf", (root + "/etc/to-long").c_str()), 0);
  // symlink() does not look its target up, so a link to nothing and one to itself can both be
  // made.
  ASSERT_EQ(symlink("gone.conf", (root + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink("loop", (root + "/loop").c_str()), 0);
  const std::pair<std::string, std::string> cases[] = {
      {"relative", "read: keep = 3\n"},
      {"etc/up", "read: keep = 3\n"},
      // A line fault names the file as named, where the sysop looks for it.
      {"etc/to-long", "fault: " + root + "/etc/to-long line 1: longer than 4096 bytes"},
      {"dangling", "fault: the file " + root + "/dangling, a link to " + root +
                       "/gone.conf: No such file or directory"},
      {"loop", "fault: the file " + root + "/loop: Too many levels of symbolic links"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(read(name), expected) << name;
}

}  // namespace
