// The way in from UTF-8 to the board's code page, and the way out.
#include "platform/base/code_page.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

TEST(BoardText, LinesOfEachKindAndTheBytesStored) {
  struct Case {
    const char* label;
    std::string line;
    bool may_end_cut;
    std::string bytes;
    bool from_utf8;
    std::string missing;
  } cases[] = {
      {"ASCII", "C:\\GAMES\\,Games, all", false, "C:\\GAMES\\,Games, all", false, ""},
      {"code page 437 bytes", "Caf\x82 cr\x8Ame \xC4\xC4", false, "Caf\x82 cr\x8Ame \xC4\xC4",
       false, ""},
      {"UTF-8 the code page has", "Caf\xC3\xA9 cr\xC3\xA8me", false, "Caf\x82 cr\x8Ame", true, ""},
      {"box drawing and Greek", "\xE2\x94\x9C\xE2\x94\x80 \xCE\xB1\xC3\x9F", false,
       "\xC3\xC4 \xE0\xE1", true, ""},
      {"no-break space", "a\xC2\xA0z", false, "a\xFFz", true, ""},
      // The euro sign twice and a curly quote: each stored as ?, each named once.
      {"UTF-8 the code page lacks",
       "\xE2\x82\xAC"
       "5 \xE2\x80\x99n \xE2\x82\xAC",
       false, "?5 ?n ?", true, "\xE2\x82\xAC \xE2\x80\x99"},
      {"outside the basic plane", "x\xF0\x9F\x98\x80y", false, "x?y", true, "\xF0\x9F\x98\x80"},
      // Not UTF-8: the bytes stand, whatever valid characters come before.
      {"overlong slash", "\xC3\xA9 \xC0\xAF", false, "\xC3\xA9 \xC0\xAF", false, ""},
      {"surrogate", "\xED\xA0\x80", false, "\xED\xA0\x80", false, ""},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, "\xF4\x90\x80\x80", false, ""},
      {"lone continuation", "ab\xA9", false, "ab\xA9", false, ""},
      {"lead without continuation", "\xC3 x", false, "\xC3 x", false, ""},
      // Ends inside a character: code page 437 unless the reader may have cut it there.
      {"broken off, whole line", "\xC3\xA9\xE2\x82", false, "\xC3\xA9\xE2\x82", false, ""},
      {"broken off at the reader's limit", "\xC3\xA9\xE2\x82", true, "\x82", true, ""},
      {"bad at the reader's limit", "\xC3\xA9\xE2\x28", true, "\xC3\xA9\xE2\x28", false, ""},
      // The one ambiguity: two code page 437 characters (a tee and an upside-down not sign)
      // whose bytes form UTF-8 for an e with acute.
      {"code page 437 read as UTF-8", "\xC3\xA9", false, "\x82", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const BoardText text = board_text(c.line, c.may_end_cut);
    EXPECT_EQ(visible(text.bytes), visible(c.bytes));
    EXPECT_EQ(text.from_utf8, c.from_utf8);
    EXPECT_EQ(visible(text.missing), visible(c.missing));
  }
}

// Every character of the upper half comes back as its own byte, so there is one table and it
// reads the same both ways.
TEST(BoardText, EveryUpperHalfByteRoundTrips) {
  for (int b = 128; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = cp437_to_utf8(byte);
    ASSERT_GE(utf8.size(), 2u) << b;
    const BoardText text = board_text("x" + utf8);
    EXPECT_EQ(visible(text.bytes), visible("x" + byte)) << b;
    EXPECT_TRUE(text.missing.empty()) << b;
  }
}

TEST(Notes, CutAndCodePageNotesShowTheBoardsCharacters) {
  EXPECT_EQ(cut_note("label", "WAY_TOO_LONG_LABEL", "WAY_TOO_LON"),
            "label \"WAY_TOO_LONG_LABEL\" is cut to \"WAY_TOO_LON\"");
  EXPECT_EQ(cut_note("name", "Caf\x82 long", "Caf\x82"),
            "name \"Caf\xC3\xA9 long\" is cut to \"Caf\xC3\xA9\"");
  EXPECT_EQ(code_page_note("\xE2\x82\xAC"),
            "\xE2\x82\xAC not in the board's code page, stored as ?");
}

}  // namespace
