// --describe: the lists CREATEFBBS writes give each file its description from the folder's
// DESCRIPT.ION or from inside the archive, and damaged or hostile archives only lose theirs.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "platform/drive/archive_fixtures.h"
#include "test_support.h"

namespace {

bool have_tool(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
    if (access((dir + name).c_str(), X_OK) == 0) return true;
  return false;
}

class DescribeTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root, {{"c/BBS/", ""}, {"c/LISTS/", ""}, {"e/GAMES/", ""}});
  }
  std::string games(const std::string& name) const { return root + "/e/GAMES/" + name; }
  RunResult run(const std::vector<std::string>& args) {
    return run_veskado(args, root + "/c/BBS",
                       {{"VESKADO_DRIVES", "C=" + root + "/c;E=" + root + "/e"}});
  }
  // A zip archive made by the zip tool of the given files, written beside it first.
  void zip(const std::string& archive, const std::vector<TreeEntry>& files) {
    const std::string work = root + "/zipwork";
    build_tree(work, files);
    std::vector<std::string> argv = {"sh", "-c",
                                     "cd '" + work + "' && zip -q -X '" + games(archive) + "' *"};
    ASSERT_EQ(run_quietly(argv), 0) << archive;
    std::filesystem::remove_all(work);
  }
  std::string list() { return read_host_file(root + "/c/LISTS/FILES.1"); }
};

TEST_F(DescribeTest, ZipArchivesDescriptIonAndHostileFiles) {
  if (!have_tool("zip")) GTEST_SKIP() << "zip is missing; scripts/install-deps.sh installs it";
  zip("DOOM.ZIP",
      {{"DOOM.EXE", "MZ"}, {"FILE_ID.DIZ", "  Doom v1.9\r\n\r\n  \xB0\xB1 shareware\t!\r\n"}});
  zip("QUAKE.ZIP", {{"FILE_ID.DIZ", "what the archive says"}});
  zip("PLAIN.ZIP", {{"README.TXT", "no description here"}});
  zip("BOMB.ZIP", {{"FILE_ID.DIZ", "Bomb " + std::string(10 * 1024 * 1024, 'A')}});
  const std::string doom = read_host_file(games("DOOM.ZIP"));
  // Cut in the first entry's header, and after the description: only the first loses it.
  write_host_file(games("BROKEN.ZIP"), doom.substr(0, 40));
  write_host_file(games("HALF.ZIP"), doom.substr(0, doom.size() / 2));
  std::string junk;
  for (int i = 0; i < 100000; ++i) junk.push_back(static_cast<char>((i * 7919 + i / 7) % 253));
  write_host_file(games("JUNK.ARJ"), junk);
  write_host_file(games("NOTE.TXT"), "just text");
  write_host_file(games("descript.ion"),
                  "quake.zip\tThe Descript.Ion line wins\r\n\"note.txt\" A \x07quoted name\r\n");

  const auto start = std::chrono::steady_clock::now();
  RunResult described = run({"--describe", "E:\\", "CREATEFBBS", "C:\\LISTS"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_EQ(described.exit_code, 0) << described.err;
  EXPECT_LT(described.peak_kib, 200 * 1024);
  EXPECT_EQ(
      visible(list()),
      visible(lines({"BOMB.ZIP     Bomb", "BROKEN.ZIP", "DOOM.ZIP     Doom v1.9 shareware !",
                     "HALF.ZIP     Doom v1.9 shareware !", "JUNK.ARJ", "NOTE.TXT     A quoted name",
                     "PLAIN.ZIP", "QUAKE.ZIP    The Descript.Ion line wins"})));

  // Without the option, the names alone, as ever; the scan's output is the same either way.
  std::filesystem::remove(root + "/c/BBS/SYSFILE.DAT");
  std::filesystem::remove(root + "/c/BBS/SYSFILE.IDX");
  RunResult plain = run({"E:\\", "CREATEFBBS", "C:\\LISTS"});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(visible(plain.out), visible(described.out));
  EXPECT_EQ(visible(list()), visible(lines({"BOMB.ZIP", "BROKEN.ZIP", "DOOM.ZIP", "HALF.ZIP",
                                            "JUNK.ARJ", "NOTE.TXT", "PLAIN.ZIP", "QUAKE.ZIP"})));
}

// Kinds no tool on the test machine writes: a stored LZH built byte by byte (checked with lha
// where it is installed), a stored RAR built the same way, and a tar.gz and a 7z from
// libarchive's writer.
TEST_F(DescribeTest, LzhRarTarAndSevenZipArchives) {
  write_host_file(games("KEEN.LZH"),
                  stored_lzh({{"KEEN.EXE", "MZ"}, {"FILE_ID.DIZ", "Commander Keen"}}));
  if (have_tool("lha")) {
    EXPECT_EQ(run_quietly({"lha", "t", games("KEEN.LZH")}), 0);
  }
  write_host_file(games("WOLF3D.RAR"),
                  stored_rar({{"WOLF3D.EXE", "MZ"}, {"FILE_ID.DIZ", "Wolfenstein 3-D\r\n"}}));
  write_host_file(games("HEXEN.TGZ"),
                  write_archive("pax", "gzip", {{"hexen/x", "x"}, {"desc.sdi", "Hexen\r\ndemo"}}));
  write_host_file(games("HERETIC.7Z"), write_archive("7zip", "none", {{"FILE_ID.DIZ", "Heretic"}}));
  const std::string cut = write_archive("pax", "gzip", {{"FILE_ID.DIZ", "cut short"}});
  write_host_file(games("CUT.TGZ"), cut.substr(0, cut.size() - 30));

  RunResult result = run({"--describe", "E:\\", "CREATEFBBS", "C:\\LISTS"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(visible(list()),
            visible(lines({"CUT.TGZ", "HERETIC.7Z   Heretic", "HEXEN.TGZ    Hexen demo",
                           "KEEN.LZH     Commander Keen", "WOLF3D.RAR   Wolfenstein 3-D"})));
}

// 64 KiB of the description entry are read: blanks fill the entry up to a word at its very end,
// so the list shows the word when it ends at byte 65,536 and shows it cut when it ends one past.
TEST_F(DescribeTest, TheDescriptionIsReadTo64KiB) {
  const std::string blanks(65536 - 4, ' ');
  write_host_file(games("EDGE.ZIP"),
                  write_archive("zip", "none", {{"FILE_ID.DIZ", blanks + "Edge"}}));
  write_host_file(games("OVER.ZIP"),
                  write_archive("zip", "none", {{"FILE_ID.DIZ", blanks + " Over"}}));
  RunResult result = run({"--describe", "E:\\", "CREATEFBBS", "C:\\LISTS"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(visible(list()), visible(lines({"EDGE.ZIP     Edge", "OVER.ZIP     Ove"})));
}

// Descriptions drawn the way boards draw them: a box around the title, ten short lines, a first
// line wider than the room after a blank one, art alone, and a DESCRIPT.ION line between rules
// of stars.
TEST_F(DescribeTest, FramesAndArtGoTheTextStays) {
  const std::string top = "\xC9" + std::string(10, '\xCD') + "\xBB\r\n";
  const std::string bottom = "\xC8" + std::string(10, '\xCD') + "\xBC\r\n";
  const std::string invaders =
      top + "\xBA INVADERS \xBA\r\n" + bottom + "Space shooter for the PC, with sound\r\n";
  std::string ten;
  for (const char* n :
       {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"})
    ten += std::string("Line ") + n + " of ten\r\n";
  const std::string keen = "\r\nCommander Keen 4: Secret of the Oracle. The fourth episode.\r\n";
  const std::string art = top + "\xBA\xB0\xB1\xB2\xDB\xDB\xB2\xB1\xB0\xBA\r\n" + bottom;
  for (const auto& [name, diz] : std::vector<std::pair<std::string, std::string>>{
           {"INVADERS.ZIP", invaders}, {"TEN.ZIP", ten}, {"KEEN.ZIP", keen}, {"ART.ZIP", art}})
    write_host_file(games(name), write_archive("zip", "none", {{"FILE_ID.DIZ", diz}}));
  write_host_file(games("QUAKE.ZIP"), "not an archive");
  write_host_file(games("DESCRIPT.ION"), "quake.zip *** Quake shareware ***\r\n");

  RunResult result = run({"--describe", "E:\\", "CREATEFBBS", "C:\\LISTS"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(visible(list()),
            visible(lines({"ART.ZIP", "INVADERS.ZIP INVADERS Space shooter for the PC, with sound",
                           "KEEN.ZIP     Commander Keen 4: Secret of the Oracle.",
                           "QUAKE.ZIP    Quake shareware",
                           "TEN.ZIP      Line one of ten Line two of ten Line three of"})));
}

TEST_F(DescribeTest, UnknownWithoutTheDash) {
  write_host_file(games("A.TXT"), "a");
  RunResult result = run({"--describe=yes", "E:\\", "CREATEFBBS", "C:\\LISTS"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_FALSE(host_exists(root + "/c/LISTS/FILES.1"));
}

}  // namespace
