// Fixtures for the end-to-end tests of the maintenance commands: area records seeded byte by
// byte, the expected console bytes of the rebuild, import, scan and sort trees, and a board
// folder on a temporary drive C.
//
// Records are encoded here from the file layout itself rather than through the program's own
// encoder, so a wrong offset in the program cannot hide behind the same mistake in the test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "areas/area_record.h"
#include "e2e/e2e_support.h"
#include "test_support.h"

namespace maintenance {

// ---- records ----------------------------------------------------------------------------

inline void put(std::string& out, size_t offset, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) out[offset + i] = static_cast<char>(bytes[i]);
}

inline void put16(std::string& out, size_t offset, uint16_t value) {
  out[offset] = static_cast<char>(value & 0xFF);
  out[offset + 1] = static_cast<char>(value >> 8);
}

// The 640 bytes of a record as SysFile.Dat holds them.
inline std::string record_bytes(const AreaRecord& r) {
  std::string out(640, '\0');
  put(out, 0, r.name.data(), 70);
  put16(out, 70, r.number);
  put(out, 72, r.upload_path.data(), 40);
  put(out, 112, r.download_path.data(), 40);
  put(out, 152, r.file_list.data(), 50);
  out[202] = static_cast<char>(r.attributes);
  put16(out, 203, static_cast<uint16_t>(r.group));
  out[205] = static_cast<char>(r.level);
  put(out, 206, r.extra_long.data(), 4);
  out[210] = static_cast<char>(r.download_level);
  put(out, 211, r.reserved_211.data(), 4);
  out[215] = static_cast<char>(r.upload_level);
  put(out, 216, r.reserved_216.data(), 19);
  put(out, 235, r.extra_text.data(), 13);
  put(out, 248, r.reserved_248.data(), 285);
  out[533] = static_cast<char>(r.c_attribute);
  put(out, 534, r.reserved_534.data(), 106);
  return out;
}

// The 22 bytes of the record's SysFile.Idx entry.
inline std::string entry_bytes(const AreaRecord& r) {
  std::string out(22, '\0');
  out[0] = static_cast<char>(r.level);
  put(out, 1, r.extra_long.data(), 4);
  put(out, 5, r.extra_text.data(), 13);
  put16(out, 18, r.number);
  put16(out, 20, static_cast<uint16_t>(r.group));
  return out;
}

inline std::string dat_bytes(const std::vector<AreaRecord>& records) {
  std::string out;
  for (const AreaRecord& r : records) out += record_bytes(r);
  return out;
}

inline std::string idx_bytes(const std::vector<AreaRecord>& records) {
  std::string out;
  for (const AreaRecord& r : records) out += entry_bytes(r);
  return out;
}

// An area as an earlier run or another tool left it: every field and reserved byte set to
// something of its own, and old bytes behind the zero of each text, so that a copy that
// rebuilds a record instead of carrying it shows.
struct OldArea {
  int number;
  std::string name;
  std::string path;
  int level = 176;
  std::string list = "";
};

inline AreaRecord old_record(const OldArea& a, int salt) {
  AreaRecord r;
  auto fill = [salt](auto& field, int base) {
    for (size_t i = 0; i < field.size(); ++i) field[i] = static_cast<uint8_t>(base + 7 * i + salt);
  };
  r.name.fill(0xEE);
  set_field_text(r.name, a.name);
  r.number = static_cast<uint16_t>(a.number);
  r.upload_path.fill(0xAB);
  set_field_text(r.upload_path, "C:\\UPLOADS\\");
  r.download_path.fill(0xDD);
  set_field_text(r.download_path, a.path);
  r.file_list.fill(0xCC);
  set_field_text(r.file_list, a.list);
  r.attributes = 0x91;  // the bit of 16 included: it is carried, never set
  r.group = static_cast<int16_t>(300 + salt);
  r.level = static_cast<SecurityLevel>(a.level);
  fill(r.extra_long, 0x11);
  r.download_level = 80;
  fill(r.reserved_211, 0xA1);
  r.upload_level = 96;
  fill(r.reserved_216, 1);
  fill(r.extra_text, 'X');
  fill(r.reserved_248, 3);
  r.c_attribute = 1;
  fill(r.reserved_534, 0xF0);
  return r;
}

inline std::vector<AreaRecord> old_records(const std::vector<OldArea>& areas) {
  std::vector<AreaRecord> out;
  for (size_t i = 0; i < areas.size(); ++i) out.push_back(old_record(areas[i], int(i) + 1));
  return out;
}

// What a new area of the import or the scan takes from the command line.
struct NewAreaSettings {
  int level = 176;
  int download_level = 176;
  int upload_level = 176;
  int group = 0;
  int attributes = 0;
  int c_attribute = 0;
  std::string upload_path = "";
};

// A new area: all zero but the fields the import and the scan fill.
inline AreaRecord new_record(int number, const std::string& path, const std::string& name,
                             const std::string& list = "", const NewAreaSettings& s = {}) {
  AreaRecord r;
  set_field_text(r.name, name);
  r.number = static_cast<uint16_t>(number);
  set_field_text(r.download_path, path);
  set_field_text(r.file_list, list);
  set_field_text(r.upload_path, s.upload_path);
  r.level = static_cast<SecurityLevel>(s.level);
  r.download_level = static_cast<SecurityLevel>(s.download_level);
  r.upload_level = static_cast<SecurityLevel>(s.upload_level);
  r.group = static_cast<int16_t>(s.group);
  r.attributes = static_cast<uint8_t>(s.attributes);
  r.c_attribute = static_cast<uint8_t>(s.c_attribute);
  return r;
}

// "" when the two area files are equal, else where they first differ, by record and offset.
inline std::string first_difference(const std::string& actual, const std::string& expected,
                                    size_t record_size) {
  size_t common = std::min(actual.size(), expected.size());
  for (size_t i = 0; i < common; ++i) {
    if (actual[i] == expected[i]) continue;
    return "record " + std::to_string(i / record_size) + " offset " +
           std::to_string(i % record_size) + ": " +
           std::to_string(static_cast<uint8_t>(actual[i])) + " where " +
           std::to_string(static_cast<uint8_t>(expected[i])) + " was expected";
  }
  if (actual.size() != expected.size())
    return std::to_string(actual.size()) + " bytes where " + std::to_string(expected.size()) +
           " were expected";
  return "";
}

// ---- console bytes ----------------------------------------------------------------------

inline std::string number_field(int number) {
  std::string digits = std::to_string(number);
  return std::string(digits.size() < 4 ? 4 - digits.size() : 0, ' ') + digits;
}

// A tree line of the rebuild and the sort: the name filled to 52 characters.
inline std::string filled_line(int number, const std::string& name) {
  std::string line = "   \xC0\xC4" + number_field(number) + " - " + name;
  if (name.size() < 52) line += std::string(52 - name.size(), ' ');
  return line;
}

// A tree line of the import and the scan: the name alone.
inline std::string plain_line(int number, const std::string& name) {
  return "   \xC0\xC4" + number_field(number) + " - " + name;
}

// A finished tree as written to a file: every line but the first first turns the previous
// line's corner into a tee, and the tree ends with one line end.
// The rows of a tree and its closing line end; nothing when no row was listed.
inline std::string tree(const std::vector<std::string>& rows) {
  if (rows.empty()) return "";
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += "\r   \xC3\r\n";
    out += rows[i];
  }
  return out + "\r\n";
}

inline std::string rebuild_summary(int purged, int hidden, int total) {
  std::string out;
  if (purged > 0) out += lines({" * Purged " + std::to_string(purged) + " Areas."});
  if (hidden > 0) out += lines({" * Hidden " + std::to_string(hidden) + " Areas."});
  return out + lines({" * Total of " + std::to_string(total) + " Areas."});
}

const std::string backup_heading = " * Creating back-up files...\r\n";
const std::string import_heading = " * Creating new areas from Veskado.Imp\r\n";
const std::string sort_heading = " * Sorting Areas by name\r\n";
const std::string export_heading = " * Export VESKADO.IMP\r\n";

inline std::string scan_heading(const std::string& path) {
  return lines({" * Creating new areas from " + path});
}

inline std::string new_total(int count) {
  return lines({" * Total of " + std::to_string(count) + " new Areas."});
}

inline std::string sort_total(int count) {
  return lines({" * Total of " + std::to_string(count) + " Areas."});
}

inline std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// ---- the board on drive C ---------------------------------------------------------------

// Drive C is <root>/c. The download folders under C:\FILES:
//   A  files and a FILES.BBS           B  empty                C  only a subfolder
//   D  a FILES.BBS                     E, G  a FILES.BBS (new to a board that lacks them)
//   F  a file but no list              A1.TXT in C:\FILES itself, so "C:\FILES\A" (no closing
//                                      backslash) finds a file through the pattern A*.*
class BoardTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root + "/c", {{"FILES/A/FILES.BBS", "A.ZIP  first file\r\n"},
                             {"FILES/A/A.ZIP", "zip"},
                             {"FILES/A1.TXT", "text"},
                             {"FILES/B/", ""},
                             {"FILES/C/SUB/", ""},
                             {"FILES/D/FILES.BBS", "D.ZIP\r\n"},
                             {"FILES/E/FILES.BBS", "E.ZIP\r\n"},
                             {"FILES/F/F.ZIP", "zip"},
                             {"FILES/G/FILES.BBS", "G.ZIP\r\n"},
                             {"UP/", ""},
                             {"EMPTY/", ""}});
    use_board("BBS");
  }

  // Points VEMU at C:\<name>, a fresh folder; the program starts there as well.
  void use_board(const std::string& name) {
    board_name = name;
    board = root + "/c/" + name;
    std::filesystem::create_directories(board);
  }

  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"VESKADO_DRIVES", "C=" + root + "/c"}, {"VEMU", "C:\\" + board_name}};
  }

  RunResult run(const std::vector<std::string>& args) { return run_veskado(args, board, env()); }

  // A run started elsewhere on drive C: `folder` is relative to the drive's root.
  RunResult run_from(const std::string& folder, const std::vector<std::string>& args) {
    return run_veskado(args, root + "/c/" + folder, env());
  }

  void seed(const std::vector<AreaRecord>& records) {
    seeded_dat = dat_bytes(records);
    // The old index need not match its records: the run only renames it.
    seeded_idx.clear();
    for (size_t i = 0; i < records.size() * 22; ++i) seeded_idx += static_cast<char>(i * 13 + 5);
    write_host_file(board + "/SysFile.Dat", seeded_dat);
    write_host_file(board + "/SysFile.Idx", seeded_idx);
  }

  // The board folder's entries, upper-cased as DOS names them.
  std::vector<std::string> dos_listing() const {
    std::vector<std::string> names;
    // The lock that keeps two runs apart stays, and so do the generations of the area files;
    // the DOS view never shows either.
    for (const std::string& name : host_listing(board))
      if (name != ".veskado.lock" && name != ".veskado.generations") names.push_back(upper(name));
    std::sort(names.begin(), names.end());
    return names;
  }

  bool has_file(const std::string& dos_name) const {
    auto names = dos_listing();
    return std::count(names.begin(), names.end(), upper(dos_name)) == 1;
  }

  // A file of the board folder found by its DOS name, whatever case the host gave it.
  std::string board_file(const std::string& dos_name) const {
    for (const std::string& name : host_listing(board))
      if (upper(name) == upper(dos_name)) return read_host_file(board + "/" + name);
    ADD_FAILURE() << dos_name << " missing from " << board;
    return "";
  }

  void expect_area_files(const std::vector<AreaRecord>& expected) const {
    EXPECT_EQ(first_difference(board_file("SysFile.Dat"), dat_bytes(expected), 640), "")
        << "SysFile.Dat";
    EXPECT_EQ(first_difference(board_file("SysFile.Idx"), idx_bytes(expected), 22), "")
        << "SysFile.Idx";
  }

  // A run that failed leaves the board as it was seeded: the area files, no back-ups made,
  // nothing staged left behind.
  void expect_board_as_seeded() const {
    EXPECT_TRUE(board_file("SysFile.Dat") == seeded_dat) << "SysFile.Dat changed";
    EXPECT_TRUE(board_file("SysFile.Idx") == seeded_idx) << "SysFile.Idx changed";
    EXPECT_FALSE(has_file("SysFile._Da"));
    EXPECT_FALSE(has_file("SysFile._Id"));
    for (const std::string& name : host_listing(board))
      EXPECT_FALSE(name.starts_with(".veskado-")) << name << " left behind";
  }

  // The back-ups hold exactly what the run found.
  void expect_backups_of_seed() const {
    EXPECT_EQ(first_difference(board_file("SysFile._Da"), seeded_dat, 640), "") << "SysFile._Da";
    EXPECT_EQ(first_difference(board_file("SysFile._Id"), seeded_idx, 22), "") << "SysFile._Id";
  }

  std::string board_name;
  std::string board;
  std::string seeded_dat;
  std::string seeded_idx;
};

}  // namespace maintenance
