/*
 * Pins the exact bytes of the console report: start lines, usage text, the tree of areas and the
 * summary lines. Most cases compare strings from the text builders; the last ones capture standard
 * output to show that the print functions emit the same bytes. The tree depends on order, because
 * a ProgressReport remembers whether a line came before: the first line stands alone, and each
 * later one first repairs the corner of the line above, until start_tree resets that memory.
 */
#include "report/progress_report.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/console.h"
#include "test_support.h"

namespace {

const std::string rewrite = "\r   \xC3\r\n";            // turns the open line's corner into a tee
const std::string corner = std::string("   \xC0\xC4");  // start of every tree line

// Takes a plain function pointer, so a lambda passed here cannot capture and must create its own
// ProgressReport. The flush has to come before the capture is read, or text still held by the
// console layer would be missing from the result.
std::string captured(void (*print)()) {
  testing::internal::CaptureStdout();
  print();
  console_flush();
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(ProgressReport, StartLines) {
  EXPECT_EQ(visible(start_lines_text()),
            visible("\r\n"
                    "VESKADO; VemuBBS-DOS Scan-Disk utility, Version 1.00\r\n"
                    "Copyright (C) 2026 The Veskado developers\r\n"
                    "\r\n"));
}

TEST(ProgressReport, UsageTextBytes) {
  const std::string expected =
      "Usage   : VESKADO [Path] [commands] [-Q]\r\n"
      "\r\n"
      "Commands are : LEV <n>         - Access level of new areas\r\n"
      "               LEVDOWN <n>     - Download level of new areas\r\n"
      "               LEVUP <n>       - Upload level of new areas\r\n"
      "               GROUP <n>       - Group of new areas\r\n"
      "               FLAG <FGSDNKPC> - Attribute of new areas\r\n"
      "               F<n>            - Option on number of new areas\r\n"
      "               COPYFBBS <dir>  - Dir where copy Files.Bbs\r\n"
      "               CREATEFBBS <dir> - Dir where create Files.Bbs if not found\r\n"
      "               UPLOAD <dir>    - Upload dir of new areas\r\n"
      "               LOOK <file>     - Name of index file\r\n"
      "               LABEL           - Add disk label to area name\r\n"
      "               PURGE [DUPES]   - Delete invalid [dupes too] areas\r\n"
      "               HIDE [DUPES]    - Hide invalid [dupes too] areas\r\n"
      "               RENUMBER        - Adjust area numbers\r\n"
      "               SORT:<N|D>      - Sort file areas by name or download path\r\n"
      "               EXPORT          - Write text file\r\n"
      "               IMPORT          - Read text file\r\n"
      "               -Q              - Quiet mode\r\n"
      "\r\n"
      "Please refer to the documentation for a more complete command summary\r\n"
      "\r\n";
  EXPECT_EQ(visible(usage_text()), visible(expected));
}

// The layout rules of the usage text, independent of its wording: the description dashes line
// up in column 32 (33 on the CREATEFBBS line) and the command lines begin with 15 spaces.
TEST(ProgressReport, UsageTextColumns) {
  std::string text = usage_text();
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find("\r\n", start);
    // Also guards the loop: with no CR LF found, end + 2 would wrap round to 1 and the scan would
    // start over near the beginning.
    ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  // An assertion rather than an expectation, since the fixed indexes below would run past the end
  // of a shorter list.
  ASSERT_EQ(lines.size(), 23u);
  for (size_t n = 3; n <= 20; ++n) {
    const std::string& l = lines[n - 1];
    // find gives the 0-based place of the blank before the dash, so adding 2 gives the dash's
    // column counted from 1: blank at 30, dash in column 32.
    size_t column = l.find(" - ") + 2;
    EXPECT_EQ(column, l.find("CREATEFBBS") != std::string::npos ? 33u : 32u) << l;
    if (n >= 4) {
      EXPECT_EQ(l.substr(0, 15), std::string(15, ' ')) << l;
      EXPECT_NE(l[15], ' ') << l;
    }
  }
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[20], "");
  EXPECT_EQ(lines[22], "");
}

TEST(ProgressReport, UsageEndsWithExitCodeOne) {
  // The call ends its process, so it runs in a child; the empty pattern accepts whatever that
  // child writes to standard error.
  EXPECT_EXIT(print_usage(), testing::ExitedWithCode(1), "");
}

TEST(ProgressReport, TreeLineLayout) {
  struct Case {
    int number;
    std::string name;
    bool fill;
    std::string expected;
  } cases[] = {
      {7, "GAMES", false, corner + "   7 - GAMES"},
      {1234, "GAMES", false, corner + "1234 - GAMES"},
      {12345, "GAMES", false, corner + "12345 - GAMES"},
      {-1, "X", false, corner + "  -1 - X"},
      {3, "ABCDEFGHIJ", true, corner + "   3 - ABCDEFGHIJ" + std::string(42, ' ')},
      {3, std::string(51, 'N'), true, corner + "   3 - " + std::string(51, 'N') + " "},
      {3, std::string(52, 'N'), true, corner + "   3 - " + std::string(52, 'N')},
      {3, std::string(60, 'N'), true, corner + "   3 - " + std::string(60, 'N')},
      {3, "", true, corner + "   3 - " + std::string(52, ' ')},
  };
  for (const Case& c : cases) {
    // A new report for each case keeps the repair of a previous line out of the expected text.
    ProgressReport report;
    EXPECT_EQ(visible(tree_line_text(report, c.number, c.name, c.fill)), visible(c.expected))
        << c.number << " " << c.name;
    EXPECT_FALSE(report.first_line);
  }
}

// With fill, the status word begins in column 65, one further for a five-digit number.
TEST(ProgressReport, StatusWordColumn) {
  ProgressReport report;
  // Corner 5, number 4, " - " 3 and name 52 make 64, so the status word starts in column 65.
  EXPECT_EQ(tree_line_text(report, 9999, "AREA", true).size(), 64u);
  // The report is shared, so this second line also carries the rewrite bytes in front; the fifth
  // digit accounts for 65 instead of 64.
  EXPECT_EQ(tree_line_text(report, 10000, "AREA", true).size(), rewrite.size() + 65);
}

TEST(ProgressReport, FollowingLinesRewriteThePreviousStart) {
  ProgressReport report;
  std::string tree = tree_line_text(report, 1, "ONE", false);
  // The status word is appended outside the report and changes nothing in it. The next line's
  // rewrite returns to the line's start and overprints only its first four columns, so "Ok" stays
  // on screen.
  tree += "Ok";
  tree += tree_line_text(report, 2, "TWO", false);
  tree += tree_line_text(report, 3, "THREE", false);
  EXPECT_EQ(visible(tree), visible(corner + "   1 - ONEOk" + rewrite + corner + "   2 - TWO" +
                                   rewrite + corner + "   3 - THREE"));

  start_tree(report);
  EXPECT_TRUE(report.first_line);
  EXPECT_EQ(visible(tree_line_text(report, 4, "NEW", false)), visible(corner + "   4 - NEW"));
}

TEST(ProgressReport, SummaryLines) {
  EXPECT_EQ(purged_line(3), " * Purged 3 Areas.");
  EXPECT_EQ(hidden_line(12), " * Hidden 12 Areas.");
  EXPECT_EQ(total_line(0), " * Total of 0 Areas.");
  EXPECT_EQ(total_line(32767), " * Total of 32767 Areas.");
  EXPECT_EQ(new_total_line(0), " * Total of 0 new Areas.");
  EXPECT_EQ(new_total_line(105), " * Total of 105 new Areas.");
}

// The print functions go to standard output unchanged when it is not a terminal.
TEST(ProgressReport, PrintedBytes) {
  EXPECT_EQ(visible(captured(print_start_lines)), visible(start_lines_text()));
  EXPECT_EQ(visible(captured(end_tree)), visible("\r\n"));
  EXPECT_EQ(visible(captured([] { print_line(backup_heading); })),
            visible(" * Creating back-up files...\r\n"));
  // The last line keeps its corner, because end_tree only closes it with CR LF; a tee appears only
  // when another line follows.
  EXPECT_EQ(visible(captured([] {
              ProgressReport report;
              tree_line(report, 5, "A", true);
              status_word("Purge");
              tree_line(report, 6, "B", true);
              status_word("Ok");
              end_tree();
            })),
            visible(corner + "   5 - A" + std::string(51, ' ') + "Purge" + rewrite + corner +
                    "   6 - B" + std::string(51, ' ') + "Ok\r\n"));
}
