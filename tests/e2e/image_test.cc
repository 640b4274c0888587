// CD images as drives, end to end: an image scanned with LABEL must give the bytes that the
// same tree gives from a folder drive (standard output, the area files, the copied and the
// generated lists), its volume identifier must become the label, and damage or writes must end
// in a status, never in a crash or a changed image.
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "cd_images.h"
#include "e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

// What a board holds after a run, besides what the run printed.
struct Board {
  RunResult run;
  std::string dat, idx;
  std::map<std::string, std::string> lists;  // "COPY/FILES.1" -> its bytes
};

// Every case runs on each form a disc is kept in: the ISO image and its BIN/CUE forms.
class ImageTest : public TempDirTest, public testing::WithParamInterface<DiscForm> {
 protected:
  // A fresh board at root/bbs (drive C:, the system directory, with list folders COPY and
  // MADE), then one run of the program there with `drives` after the board's own C entry.
  Board run_board(const std::string& drives, const std::vector<std::string>& args) {
    const std::string bbs = root + "/bbs";
    fs::remove_all(bbs);
    build_tree(bbs, {{"COPY/", ""}, {"MADE/", ""}});
    Board board;
    board.run = run_veskado(
        args, bbs,
        {{"VESKADO_DRIVES", "C=" + bbs + (drives.empty() ? "" : ";" + drives)}, {"VEMU", "C:\\"}});
    board.dat = read_host_file(bbs + "/SYSFILE.DAT");
    board.idx = read_host_file(bbs + "/SYSFILE.IDX");
    for (const char* folder : {"COPY", "MADE"})
      for (const std::string& name : host_listing(bbs + "/" + folder))
        board.lists[std::string(folder) + "/" + name] =
            read_host_file(bbs + "/" + folder + "/" + name);
    return board;
  }

  // The host path of the disc's drive entry: the image or the cue sheet.
  std::string image_path() const { return disc_entry(root + "/cd"); }
  std::string disc_entry(const std::string& stem) const {
    return stem + (GetParam() == DiscForm::iso ? ".iso" : ".cue");
  }
  // The image of the folder `tree` as the disc at `stem`, in the test's form.
  void make_disc_at(const std::string& tree, const std::string& stem,
                    const std::vector<std::string>& options = {},
                    Mastering tool = Mastering::genisoimage) {
    make_image(tree, root + "/master.iso", options, tool);
    write_disc(read_host_file(root + "/master.iso"), GetParam(), stem);
  }
  void make_disc(const std::string& tree, const std::vector<std::string>& options = {},
                 Mastering tool = Mastering::genisoimage) {
    make_disc_at(tree, root + "/cd", options, tool);
  }
  // The file holding the disc's blocks: the image or the BIN.
  std::string data_path() const { return disc_data_file(GetParam(), root + "/cd"); }
};

const std::vector<std::string> scan_args = {"E:\\",     "LABEL",      "COPYFBBS",
                                            "C:\\COPY", "CREATEFBBS", "C:\\MADE"};

void expect_same_board(const Board& from_image, const Board& from_folder) {
  EXPECT_EQ(from_image.run.exit_code, 0) << from_image.run.err;
  EXPECT_EQ(from_image.run.exit_code, from_folder.run.exit_code);
  EXPECT_EQ(visible(from_image.run.out), visible(from_folder.run.out));
  EXPECT_EQ(from_image.run.err, from_folder.run.err);
  EXPECT_EQ(visible(from_image.dat), visible(from_folder.dat));
  EXPECT_EQ(visible(from_image.idx), visible(from_folder.idx));
  EXPECT_EQ(from_image.lists, from_folder.lists);
}

// A disk with areas at two depths, titles from a Descript.Ion, a folder without a list (for
// CREATEFBBS) and lists in either case on the host.
const std::vector<TreeEntry> disk = {
    {"GAMES/FILES.BBS", "DOOM.ZIP  the game\r\n"},
    {"GAMES/DESCRIPT.ION", "doom Doom, all of it\r\n"},
    {"GAMES/DOOM/files.bbs", "list in small letters"},
    {"GAMES/DOOM/DOOM.ZIP", "zip"},
    {"UTIL/README.TXT", "no list"},
    {"UTIL/ZIP.EXE", "exe"},
};

struct ImageCase {
  const char* what;
  Mastering tool;
  std::vector<std::string> options;
  std::vector<TreeEntry> extra;  // put on the image, beside the disk
  std::vector<TreeEntry> seen;   // what a DOS machine shows of `extra`, on the folder drive
};

TEST_P(ImageTest, ImageScansAsTheFolderOfWhatDosSees) {
  const ImageCase cases[] = {
      {"plain level 1", Mastering::genisoimage, {}, {}, {}},
      // Rock Ridge and Joliet records would show the long name; DOS sees the primary one.
      {"Rock Ridge and Joliet",
       Mastering::genisoimage,
       {"-r", "-J"},
       {{"Long Name Folder/files.bbs", "long"}, {"Long Name Folder/Notes.text", "n"}},
       {{"LONG_NAM/FILES.BBS", "long"}, {"LONG_NAM/NOTES.TEX", "n"}}},
      {"Rock Ridge and Joliet by xorriso",
       Mastering::xorriso,
       {"-r", "-J"},
       {{"Long Name Folder/files.bbs", "long"}},
       {{"LONG_NAM/FILES.BBS", "long"}}},
      // Hidden entries stay out of every search: the walk, the lists and CREATEFBBS's list.
      {"hidden entries",
       Mastering::genisoimage,
       {"-hidden", "SECRET.TXT", "-hidden", "ATTIC"},
       {{"UTIL/SECRET.TXT", "s"}, {"ATTIC/FILES.BBS", "a"}},
       {}},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root + "/t");
    fs::remove_all(root + "/view");
    build_tree(root + "/t", disk);
    build_tree(root + "/t", c.extra);
    build_tree(root + "/view", disk);
    build_tree(root + "/view", c.seen);
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"-V", "SHELF 7"});
    make_disc(root + "/t", options, c.tool);
    const Board from_image = run_board("E=" + image_path(), scan_args);
    const Board from_folder = run_board("E=" + root + "/view|SHELF 7", scan_args);
    expect_same_board(from_image, from_folder);
    EXPECT_NE(from_image.run.out.find("Shelf 7 Games"), std::string::npos);
  }
}

TEST_P(ImageTest, VolumeIdentifierIsTheLabelUnlessTheEntryGivesOne) {
  build_tree(root + "/t", {{"GAMES/FILES.BBS", ""}});
  build_tree(root + "/view", {{"GAMES/FILES.BBS", ""}});
  struct LabelCase {
    std::string volume_id;
    std::string entry_label;  // "|..." after the image's entry, or nothing
    std::string title;        // of the one area
  };
  const LabelCase cases[] = {
      {"ABCDEFGH", "", "Abcdefgh Games"},
      {"ABCDEFGHI", "", "Abcdefghi Games"},
      {"ABCDEFGHIJK", "", "Abcdefghijk Games"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "", "Abcdefghijk Games"},
      {"MY DISK 1", "", "My Disk 1 Games"},
      {"", "", "Games"},
      {"ABCDEFGH", "|Given", "Given Games"},
      {"ABCDEFGH", "|ABCDEFGH.IJK", "Abcdefghijk Games"},
      {"ABCDEFGH", "|", "Games"},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE("-V \"" + c.volume_id + "\" " + c.entry_label);
    make_disc(root + "/t", {"-V", c.volume_id});
    const std::string folder_label = c.entry_label.empty() ? "|" + c.volume_id : c.entry_label;
    const Board from_image = run_board("E=" + image_path() + c.entry_label, {"E:\\", "LABEL"});
    const Board from_folder = run_board("E=" + root + "/view" + folder_label, {"E:\\", "LABEL"});
    expect_same_board(from_image, from_folder);
    EXPECT_EQ(from_image.dat.substr(0, c.title.size() + 1), c.title + '\0');
  }
}

// The board's DOS machine could not write to a CD either: every write ends the run with 150,
// and the image keeps every byte and its time of change.
TEST_P(ImageTest, WritesToTheImageEndTheRunWith150) {
  build_tree(root + "/t", {{"GAMES/FILES.BBS", "list"}, {"UTIL/A.TXT", "a"}});
  make_disc(root + "/t");
  chmod(data_path().c_str(), 0644);
  const std::string bytes = read_host_file(data_path());
  struct stat before;
  ASSERT_EQ(stat(data_path().c_str(), &before), 0);
  const std::vector<std::string> writes[] = {
      {"E:\\", "COPYFBBS", "E:\\UTIL"},
      {"E:\\", "CREATEFBBS", "E:\\GAMES"},
  };
  for (const std::vector<std::string>& args : writes) {
    const Board board = run_board("E=" + image_path(), args);
    EXPECT_EQ(board.run.exit_code, 150) << visible(board.run.out);
    EXPECT_NE(board.run.out.find("Runtime error 150 at "), std::string::npos);
  }
  // The system directory on the image: the area files cannot be made there.
  const RunResult system_on_image =
      run_veskado({"-Q"}, root,
                  {{"VESKADO_DRIVES", "C=" + root + ";E=" + image_path()}, {"VEMU", "E:\\GAMES"}});
  EXPECT_EQ(system_on_image.exit_code, 150) << visible(system_on_image.out);
  struct stat after;
  ASSERT_EQ(stat(data_path().c_str(), &after), 0);
  EXPECT_EQ(read_host_file(data_path()), bytes);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_P(ImageTest, ImageAsFirstArgumentIsADriveOfItsOwn) {
  build_tree(root + "/t", {{"GAMES/FILES.BBS", ""}, {"UTIL/FILES.BBS", ""}});
  make_disc(root + "/t", {"-V", "CD1"});
  build_tree(root, {{"d/", ""}});
  const Board on_d = run_board("D=" + image_path(), {"D:\\", "LABEL"});
  const Board own = run_board("", {image_path(), "LABEL"});
  const std::string new_board = "veskado: no SysFile.Dat in C:\\; this run starts a new board\n";
  EXPECT_EQ(own.run.err, "veskado: " + image_path() + " is drive D:\n" + new_board);
  EXPECT_EQ(visible(own.run.out), visible(on_d.run.out));
  EXPECT_EQ(visible(own.dat), visible(on_d.dat));
  EXPECT_NE(own.dat.find("Cd1 Games"), std::string::npos);

  // D: taken: the next free letter. Already a drive: that drive, with nothing said.
  const Board on_e = run_board("D=" + root + "/d", {image_path(), "LABEL"});
  EXPECT_EQ(on_e.run.err, "veskado: " + image_path() + " is drive E:\n" + new_board);
  EXPECT_NE(on_e.run.out.find(" * Creating new areas from E:"), std::string::npos);
  const Board named = run_board("F=" + image_path(), {image_path(), "LABEL"});
  EXPECT_EQ(named.run.err, new_board);
  EXPECT_NE(named.run.out.find(" * Creating new areas from F:"), std::string::npos);
}

// Argument 1 is the host path the shell passed as one word, blanks and all, for an image and
// for a folder alike, as the same paths are in the drive table; the command words after it
// are read, split at blanks as DOS gives them.
TEST_P(ImageTest, HostPathWithBlanksAsArgumentOneIsOneWord) {
  build_tree(root + "/my cds/t", {{"GAMES/FILES.BBS", ""}, {"UTIL/FILES.BBS", ""}});
  const std::string image = disc_entry(root + "/my cds/games 1");
  const std::string folder = root + "/my cds/t";
  make_disc_at(folder, root + "/my cds/games 1", {"-V", "CD1"});
  const Board on_d = run_board("D=" + image, {"D:\\", "LABEL", "-Q"});
  const Board own = run_board("", {image, "LABEL -Q"});
  EXPECT_EQ(own.run.exit_code, 0) << own.run.err;
  EXPECT_EQ(own.run.err.substr(0, own.run.err.find('\n')), "veskado: " + image + " is drive D:");
  EXPECT_EQ(visible(own.run.out), visible(on_d.run.out));
  EXPECT_EQ(visible(own.dat), visible(on_d.dat));
  EXPECT_NE(own.dat.find("Cd1 Games"), std::string::npos);

  const Board on_e = run_board("E=" + folder, {"E:\\", "LABEL", "-Q"});
  const Board named = run_board("E=" + folder, {folder, "LABEL", "-Q"});
  EXPECT_EQ(named.run.exit_code, 0) << named.run.err;
  EXPECT_EQ(visible(named.run.out), visible(on_e.run.out));
  EXPECT_EQ(visible(named.dat), visible(on_e.dat));
  EXPECT_NE(named.run.out.find(" * Total of 2 new Areas."), std::string::npos);
}

// A file that is no image, or an image whose tree is damaged, never crashes the run, and
// nothing of the library that reads images reaches the console: standard output is what a
// drive that is not ready gives, or ends in the runtime report.
TEST_P(ImageTest, DamagedImagesEndInTheUsageTextOrARuntimeReport) {
  build_tree(root + "/t", {{"GAMES/FILES.BBS", ""}, {"GAMES/OLD/FILES.BBS", ""}});
  make_image(root + "/t", root + "/master.iso");
  const std::string good = read_host_file(root + "/master.iso");
  std::string looped = good;
  // GAMES\OLD's record made to point back at GAMES.
  const auto record = [&](const std::string& id) {
    return looped.find(std::string(1, static_cast<char>(id.size())) + id, 17 * 2048) - 32;
  };
  for (int i = 0; i < 8; ++i) looped[record("OLD") + 2 + i] = looped[record("GAMES") + 2 + i];
  const Board not_ready = run_board("E=" + root + "/no-such-folder", {"E:\\", "LABEL"});
  const std::string damaged[] = {
      "",                               // empty
      std::string(70000, 'x'),          // no image at all
      good.substr(0, 16 * 2048 + 100),  // cut inside the volume descriptor
      looped,
  };
  for (const std::string& bytes : damaged) {
    write_disc(bytes, GetParam(), root + "/cd");
    const Board board = run_board("E=" + image_path(), {"E:\\", "LABEL"});
    if (bytes == looped) {
      EXPECT_EQ(board.run.exit_code, 100);
      const std::string report = "Runtime error 100 at change directory to E:\\GAMES.\r\n";
      ASSERT_GE(board.run.out.size(), report.size());
      EXPECT_EQ(board.run.out.substr(board.run.out.size() - report.size()), report);
    } else {
      EXPECT_EQ(board.run.exit_code, 1);
      EXPECT_EQ(visible(board.run.out), visible(not_ready.run.out));
    }
    EXPECT_EQ(board.run.out.find("++"), std::string::npos) << visible(board.run.out);
    // The program's own notes only; the image library's lines begin otherwise.
    for (size_t at = 0; at < board.run.err.size(); at = board.run.err.find('\n', at) + 1)
      EXPECT_EQ(board.run.err.compare(at, 9, "veskado: "), 0) << board.run.err;
  }
}

// Argument 1 on a CD whose directory records are damaged names a folder that is there but
// cannot be read: the run ends in the runtime report with 100 and says which image file is
// damaged, rather than taking the path for a command and printing the usage text.
TEST_P(ImageTest, DamagedImageAsFirstArgumentEndsWith100) {
  build_tree(root + "/t", {{"GAMES/FILES.BBS", ""}, {"GAMES/OLD/FILES.BBS", ""}});
  make_image(root + "/t", root + "/master.iso");
  std::string bytes = read_host_file(root + "/master.iso");
  // The length byte of GAMES's record in the root directory, too short for a record's fields.
  bytes[bytes.find("\x05GAMES", 17 * 2048) - 32] = 20;
  write_disc(bytes, GetParam(), root + "/cd");
  const std::string damaged =
      "veskado: " + image_path() + " is damaged: a record of the root directory is damaged\n";
  struct Case {
    std::string drives;
    std::string argument;
    std::string err;
    std::string root;
  } cases[] = {
      {"", image_path(), "veskado: " + image_path() + " is drive D:\n" + damaged, "D:\\"},
      {"E=" + image_path(), "E:\\", damaged, "E:\\"},
      {"E=" + image_path(), "e:", damaged, "E:\\"},
      {"E=" + image_path(), image_path(), damaged, "E:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drives + " " + c.argument);
    const Board board = run_board(c.drives, {c.argument, "LABEL"});
    EXPECT_EQ(board.run.exit_code, 100);
    EXPECT_EQ(board.run.err, c.err);
    EXPECT_EQ(
        visible(board.run.out),
        visible(start_lines() + "Runtime error 100 at change directory to " + c.root + ".\r\n"));
    EXPECT_EQ(board.dat, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ImageTest, testing::ValuesIn(all_disc_forms),
                         [](const testing::TestParamInfo<DiscForm>& info) {
                           return disc_test_name(info.param);
                         });

}  // namespace
