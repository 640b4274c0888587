// How the console escapes the control characters of a name before a terminal sees it.
#include "platform/base/console.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(ControlEscaped, ControlBytesShowInCaretNotationAndNothingElseChanges) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"E:\\GAMES\\DOOM_II\\", "E:\\GAMES\\DOOM_II\\"},
      // A window title and a screen clear, the sequences that started this.
      {"Games\x1b]0;owned\x07 \x1b[2J", "Games^[]0;owned^G ^[[2J"},
      {std::string("a\0b", 3), "a^@b"},
      {"\x01\x1a\x1c\x1f", "^A^Z^\\^_"},
      {"tab\there\r\nend", "tab^Ihere^M^Jend"},
      {"\x7f", "^?"},
      // The printable edges and the code page's upper half pass as they are, carets too.
      {" ~^[", " ~^["},
      {"\x80\x9b\xc4\xff", "\x80\x9b\xc4\xff"},
  };
  for (const Case& c : cases) EXPECT_EQ(visible(control_escaped(c.bytes)), visible(c.shown));
}

TEST(ControlEscaped, EveryByteBelowSpaceAndDeleteIsEscapedToTwoPrintableBytes) {
  for (int b = 0; b < 256; ++b) {
    const std::string shown = control_escaped(std::string(1, static_cast<char>(b)));
    if (b < 32 || b == 127) {
      ASSERT_EQ(shown.size(), 2u) << b;
      EXPECT_EQ(shown[0], '^') << b;
      EXPECT_GE(static_cast<unsigned char>(shown[1]), 32) << b;
      EXPECT_NE(static_cast<unsigned char>(shown[1]), 127) << b;
    } else {
      EXPECT_EQ(shown, std::string(1, static_cast<char>(b))) << b;
    }
  }
}

TEST(CountText, TheNounAgreesWithTheCount) {
  const struct {
    long long count;
    const char* noun;
    const char* plural;
    const char* text;
  } cases[] = {
      {0, "area", "", "0 areas"},         {1, "area", "", "1 area"},
      {2, "area", "", "2 areas"},         {-1, "byte", "", "-1 bytes"},
      {1, "entry", "entries", "1 entry"}, {3, "entry", "entries", "3 entries"},
  };
  for (const auto& c : cases) EXPECT_EQ(count_text(c.count, c.noun, c.plural), c.text);
}

}  // namespace
