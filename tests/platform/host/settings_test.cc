// The configuration file and the environment over it.
#include "platform/host/settings.h"

#include <stdlib.h>
#include <unistd.h>

#include "test_support.h"

namespace {

SettingsOptions options_of(const std::string& config_file, const std::string& dosbox_file) {
  SettingsOptions options;
  options.config_file = config_file;
  options.dosbox_file = dosbox_file;
  return options;
}

std::string table_text(const DriveTableSetting& drives) {
  std::string text;
  // Written as X=FOLDER or X=FOLDER|LABEL joined by ";", the same form the drives key takes, so
  // expected texts can be read against the input.
  for (const DriveEntry& e : drives.entries)
    text += std::string(text.empty() ? "" : ";") + e.letter + "=" + e.host_path +
            (e.label_given ? "|" + e.label : "");
  return text;
}

// The settings as one text, or the fault.
std::string summary(bool read, const Settings& s, const std::string& fault) {
  // A failed read yields the fault alone, so one expected string covers both outcomes and
  // half-filled settings are never compared.
  if (!read) return fault;
  // " (none)" tells a table that was never given from one given without entries; both would
  // otherwise print as nothing after "drives".
  return "drives " + table_text(s.drives) + (s.drives.given ? "" : " (none)") + "; system " +
         s.system + "; dosbox " + s.dosbox + "; keep " + std::to_string(s.keep);
}

std::string from_text(const std::string& text) {
  Settings settings;
  std::string fault;
  const bool read = read_settings_text(text, "/etc/veskado.conf", settings, fault);
  return summary(read, settings, fault);
}

TEST(SettingsText, EachKeyAndEachFault) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "drives  (none); system ; dosbox ; keep 10"},
      {"# a board\n\n   # indented comment\n", "drives  (none); system ; dosbox ; keep 10"},
      {"drives = C=/srv/bbs;E=/srv/cd|GAMES\n",
       "drives C=/srv/bbs;E=/srv/cd|GAMES; system ; dosbox ; keep 10"},
      {"  system=C:\\BBS  \r\nkeep = 0\n", "drives  (none); system C:\\BBS; dosbox ; keep 0"},
      {"dosbox = /srv/bbs/dosbox #2.conf\nkeep=25\n",
       "drives  (none); system ; dosbox /srv/bbs/dosbox #2.conf; keep 25"},
      {"# one\ndrvies = C=/srv\n", "/etc/veskado.conf line 2: unknown key \"drvies\""},
      {"keep 4\n", "/etc/veskado.conf line 1: \"keep 4\" is not key = value"},
      {"\n= x\n", "/etc/veskado.conf line 2: \"= x\" is not key = value"},
      {"system =\n", "/etc/veskado.conf line 1: system has no value"},
      {"keep = ten\n", "/etc/veskado.conf line 1: keep \"ten\" is not a number of 0 to 999"},
      {"keep = -1\n", "/etc/veskado.conf line 1: keep \"-1\" is not a number of 0 to 999"},
      {"keep = 1000\n", "/etc/veskado.conf line 1: keep \"1000\" is not a number of 0 to 999"},
      {"dosbox = dosbox.conf\n",
       "/etc/veskado.conf line 1: dosbox dosbox.conf: the host path must begin with /"},
      {"\n\n\ndrives = C=srv\n",
       "/etc/veskado.conf line 4: drives entry \"C=srv\": the host folder must begin with /"},
      {"drives = C\n",
       "/etc/veskado.conf line 1: drives entry \"C\" is not X=FOLDER or X=FOLDER|LABEL"},
      {"keep = 1\nkeep = 2\n", "/etc/veskado.conf line 2: keep is set twice"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(from_text(text), expected) << text;
}

// summary() leaves describe out, so this test reads the field itself. The first row fixes the
// default as no.
TEST(SettingsText, DescribeIsYesOrNo) {
  const struct {
    const char* text;
    bool read;
    bool describe;
  } cases[] = {{"", true, false},
               {"describe = yes\n", true, true},
               {"describe = no\n", true, false},
               {"describe = on\n", false, false}};
  for (const auto& c : cases) {
    Settings settings;
    std::string fault;
    EXPECT_EQ(read_settings_text(c.text, "/etc/veskado.conf", settings, fault), c.read) << c.text;
    if (c.read) {
      EXPECT_EQ(settings.describe, c.describe) << c.text;
    } else {
      // The expected text holds the word "on", so it fits just the one refused row; a second
      // refused value would need its own expected fault.
      EXPECT_EQ(fault, "/etc/veskado.conf line 1: describe \"on\" is neither yes nor no");
    }
  }
}

class SettingsTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Clears what the calling shell may have set, so that only the test's own values count. HOME
    // is in the list too, so it must be set after this loop or it would be removed again.
    for (const char* name : variables) unsetenv(name);
    setenv("HOME", (root + "/home").c_str(), 1);
  }
  void TearDown() override {
    // Environment changes last as long as the process, so without this a later test would see the
    // values of this one.
    for (const char* name : variables) unsetenv(name);
    TempDirTest::TearDown();
  }
  // Starts from fresh Settings on each call, so nothing carries over between reads. The members it
  // fills are overwritten each time, even when the read fails, so check them before calling it
  // again.
  std::string read(const SettingsOptions& options = {}) {
    Settings settings;
    std::string fault;
    const bool ok = read_settings(options, settings, fault);
    origin = settings.drives_origin;
    source = settings.drives.source;
    system_origin = settings.system_origin;
    file = settings.config_file;
    return summary(ok, settings, fault);
  }
  // A variable that a test sets has to be listed here, or it is not cleared before and after the
  // tests.
  static constexpr const char* variables[] = {
      "VESKADO_CONFIG", "VESKADO_DRIVES",  "VEMU", "VESKADO_DOSBOX",
      "VESKADO_KEEP",   "XDG_CONFIG_HOME", "HOME"};
  std::string origin, source, system_origin, file;
};

TEST_F(SettingsTest, TheFirstFileFoundIsRead) {
  // Each file has its own keep number, so the summary shows which one was read: 1 for the home
  // folder, 2 for XDG_CONFIG_HOME, 3 for VESKADO_CONFIG.
  build_tree(root, {{"home/.config/veskado/veskado.conf", "keep = 1\n"},
                    {"xdg/veskado/veskado.conf", "keep = 2\n"},
                    {"named.conf", "keep = 3\n"}});
  EXPECT_EQ(read(), "drives  (none); system ; dosbox ; keep 1");
  EXPECT_EQ(file, root + "/home/.config/veskado/veskado.conf");
  setenv("XDG_CONFIG_HOME", (root + "/xdg").c_str(), 1);
  EXPECT_EQ(read(), "drives  (none); system ; dosbox ; keep 2");
  setenv("VESKADO_CONFIG", (root + "/named.conf").c_str(), 1);
  // VESKADO_CONFIG still names a file that exists, so the fault also shows that the option wins
  // and that there is no falling back.
  EXPECT_EQ(read(), "drives  (none); system ; dosbox ; keep 3");
  // A file named on purpose must be there; the usual places may be empty.
  EXPECT_EQ(read(options_of(root + "/missing.conf", "")),
            "the configuration file " + root + "/missing.conf: No such file or directory");
  setenv("VESKADO_CONFIG", (root + "/missing.conf").c_str(), 1);
  EXPECT_NE(read().find("missing.conf: No such file"), std::string::npos);
  unsetenv("VESKADO_CONFIG");
  // The home folder's file with keep = 1 is still there, yet the result below is the default 10:
  // XDG_CONFIG_HOME replaces the .config folder under HOME and is not merely tried before it.
  setenv("XDG_CONFIG_HOME", (root + "/nothing").c_str(), 1);
  if (host_exists("/etc/veskado.conf")) return;  // this machine's own file would answer
  EXPECT_EQ(read(), "drives  (none); system ; dosbox ; keep 10");
  EXPECT_EQ(file, "");
}

TEST_F(SettingsTest, TheEnvironmentWinsKeyByKey) {
  build_tree(root, {{"home/.config/veskado/veskado.conf",
                     "drives = C=/srv/bbs\nsystem = C:\\BBS\nkeep = 4\n"}});
  EXPECT_EQ(read(), "drives C=/srv/bbs; system C:\\BBS; dosbox ; keep 4");
  EXPECT_EQ(origin, "the configuration file " + root + "/home/.config/veskado/veskado.conf");
  // Messages name the line each value came from.
  EXPECT_EQ(source, "the drive table of " + root + "/home/.config/veskado/veskado.conf line 1");
  EXPECT_EQ(system_origin,
            "the system key of " + root + "/home/.config/veskado/veskado.conf line 2");
  // Only the table changes; system and keep still come from the file.
  setenv("VESKADO_DRIVES", "C=/srv/other", 1);
  EXPECT_EQ(read(), "drives C=/srv/other; system C:\\BBS; dosbox ; keep 4");
  EXPECT_EQ(origin, "VESKADO_DRIVES");
  EXPECT_EQ(source, "VESKADO_DRIVES");
  // The host path is kept as given at this stage, not turned into DOS form.
  setenv("VEMU", "/srv/other/BBS", 1);
  EXPECT_EQ(read(), "drives C=/srv/other; system /srv/other/BBS; dosbox ; keep 4");
  EXPECT_EQ(system_origin, "VEMU");
  // Zero is a value of its own and must override the file's 4, not count as unset.
  setenv("VESKADO_KEEP", "0", 1);
  EXPECT_EQ(read(), "drives C=/srv/other; system /srv/other/BBS; dosbox ; keep 0");
  setenv("VESKADO_KEEP", "x", 1);
  EXPECT_EQ(read(), "VESKADO_KEEP \"x\" is not a number of 0 to 999");
  unsetenv("VESKADO_KEEP");
  setenv("VESKADO_DRIVES", "E=cd", 1);
  EXPECT_EQ(read(), "VESKADO_DRIVES entry \"E=cd\": the host folder must begin with /");
  // Set but empty still counts as given: the table is empty, without " (none)", and the file's C:
  // does not come back.
  setenv("VESKADO_DRIVES", "", 1);
  EXPECT_EQ(read(), "drives ; system /srv/other/BBS; dosbox ; keep 4");
}

TEST_F(SettingsTest, TheDosboxFileMakesTheTableAndDrivesFillsTheRest) {
  // D: is in both sources with different folders, to show that the DOSBox file wins, while E: is
  // found only in the drives key. The ~ follows HOME, so C: becomes the home folder's bbs.
  build_tree(root, {{"dosbox.conf", "[autoexec]\nmount c ~/bbs\nmount d /srv/files\n"},
                    {"other.conf", "[autoexec]\nmount c /srv/other\n"},
                    {"home/.config/veskado/veskado.conf",
                     "dosbox = " + root + "/dosbox.conf\ndrives = D=/srv/d;E=/srv/e\n"}});
  EXPECT_EQ(read(), "drives C=" + root + "/home/bbs;D=/srv/files;E=/srv/e; system ; dosbox " +
                        root + "/dosbox.conf; keep 10");
  // Only E: is credited to the configuration file, because its D: entry was not used.
  EXPECT_EQ(origin, "the DOSBox file " + root +
                        "/dosbox.conf, with E: from the configuration file " + root +
                        "/home/.config/veskado/veskado.conf");
  setenv("VESKADO_DOSBOX", (root + "/other.conf").c_str(), 1);
  // The first 30 characters end just after ";E". D: is now /srv/d, since other.conf mounts only C:
  // and leaves that letter to the drives key.
  EXPECT_EQ(read().substr(0, 30), "drives C=/srv/other;D=/srv/d;E");
  // --dosbox over all, taken from the working folder.
  ASSERT_EQ(chdir(root.c_str()), 0);
  // VESKADO_DOSBOX still names other.conf, so the C: of dosbox.conf proves that the option wins.
  EXPECT_EQ(
      read(options_of("", "dosbox.conf")).rfind("drives C=" + root + "/home/bbs;D=/srv/files;E", 0),
      0u);
  // A missing DOSBox file is a fault even though the drives key could supply a table.
  setenv("VESKADO_DOSBOX", (root + "/gone.conf").c_str(), 1);
  EXPECT_EQ(read(), "the DOSBox file " + root + "/gone.conf: No such file or directory");
  // The same kind of relative name that the option accepts is refused in the variable.
  setenv("VESKADO_DOSBOX", "gone.conf", 1);
  EXPECT_EQ(read(), "VESKADO_DOSBOX gone.conf: the host path must begin with /");
}

}  // namespace
