// The table and CSV of --list for a board whose titles and paths hold code page 437 letters:
// the Linux side reads them in UTF-8, the table only when the locale says UTF-8, with its
// columns counted in characters rather than bytes.
#include <string>
#include <vector>

#include "areas/area_record.h"
#include "e2e/e2e_support.h"

namespace {

std::string record_bytes(int number, const std::string& name, const std::string& path) {
  AreaRecord record;
  record.number = static_cast<uint16_t>(number);
  record.level = 64;
  set_field_text(record.name, name);
  set_field_text(record.download_path, path);
  uint8_t out[area_record_size];
  encode_record(record, out);
  return std::string(reinterpret_cast<const char*>(out), area_record_size);
}

// One title with a letter of two UTF-8 bytes, one with box lines of three and a quote and a
// comma for the CSV, one of plain ASCII to line the others up against.
class ListCodePageTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root, {{"c/BBS/", ""}});
    write_host_file(root + "/c/BBS/SysFile.Dat",
                    record_bytes(1, "M\x81sik", "E:\\M\x81SIK\\") +
                        record_bytes(2, "\xC4\xC4 Demos, \"new\"", "E:\\DEMOS\\") +
                        record_bytes(30, "Games", "E:\\GAMES\\"));
  }
  RunResult run(const std::vector<std::string>& args, const std::string& lang) {
    return run_veskado(args, root + "/c/BBS",
                       {{"VESKADO_DRIVES", "C=" + root + "/c"}, {"LANG", lang}});
  }
};

const std::string table_utf8 = lf_lines({
    "Number  Level   Group  Name             Download path  File list",
    "     1  NORMAL      0  M\u00fcsik            E:\\M\u00fcSIK\\",
    "     2  NORMAL      0  \u2500\u2500 Demos, \"new\"  E:\\DEMOS\\",
    "    30  NORMAL      0  Games            E:\\GAMES\\",
});
const std::string csv_utf8 = lines({
    "Number,Level,Group,Name,Download path,File list",
    "1,NORMAL,0,M\u00fcsik,E:\\M\u00fcSIK\\,",
    "2,NORMAL,0,\"\u2500\u2500 Demos, \"\"new\"\"\",E:\\DEMOS\\,",
    "30,NORMAL,0,Games,E:\\GAMES\\,",
});

TEST_F(ListCodePageTest, TableFollowsTheLocaleAndCsvIsAlwaysUtf8) {
  struct Case {
    std::vector<std::string> args;
    std::string lang;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--list"}, "C.UTF-8", table_utf8},
      {{"--list"}, "de_DE.utf8", table_utf8},
      // No UTF-8 locale: the bytes of the records, as the board's own tools expect them.
      {{"--list"},
       "C",
       lf_lines({
           "Number  Level   Group  Name             Download path  File list",
           "     1  NORMAL      0  M\x81sik            E:\\M\x81SIK\\",
           "     2  NORMAL      0  \xC4\xC4 Demos, \"new\"  E:\\DEMOS\\",
           "    30  NORMAL      0  Games            E:\\GAMES\\",
       })},
      {{"--list", "--csv"}, "C.UTF-8", csv_utf8},
      {{"--list", "--csv"}, "C", csv_utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " LANG=" + c.lang);
    RunResult result = run(c.args, c.lang);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(visible(result.out), visible(c.out));
    EXPECT_EQ(result.err, "");
  }
}

// A terminal with no UTF-8 locale still gets the CSV in UTF-8, its control bytes escaped.
TEST_F(ListCodePageTest, CsvOnATerminalIsUtf8WithControlsEscaped) {
  write_host_file(root + "/c/BBS/SysFile.Dat", record_bytes(1, "\x1b[2JM\x81sik", "E:\\M\\"));
  RunResult result =
      run_veskado_on_terminal({"--list", "--csv"}, root + "/c/BBS",
                              {{"VESKADO_DRIVES", "C=" + root + "/c"}, {"LANG", "C"}});
  EXPECT_EQ(result.exit_code, 0);
  const std::string row = "1,NORMAL,0,^[[2JM\u00fcsik,E:\\M\\,\r\n";
  ASSERT_GE(result.out.size(), row.size());
  EXPECT_EQ(visible(result.out.substr(result.out.size() - row.size())), visible(row));
}

}  // namespace
