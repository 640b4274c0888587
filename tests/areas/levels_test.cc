/*
 * Table tests that feed text to the level parser and the whole-number parser and compare what
 * comes back. The level parser answers with the level itself, and 0 stands for refused text; the
 * number parser reports success apart from the value, so a parsed 0 can be told from a failure.
 */
#include "areas/levels.h"

#include <gtest/gtest.h>

#include <string>

TEST(ParseLevel, NumbersAndNames) {
  struct Case {
    std::string text;
    int level;
  } cases[] = {
      // numbers: only the twelve levels are accepted
      {"64", 64},
      {"0064", 64},
      {"+64", 64},
      {"$40", 64},
      {"  64", 64},
      {"$c0", 192},
      {"16", 16},
      {"192", 192},
      {"0", 0},
      {"8", 0},
      {"200", 0},
      {"208", 0},
      {"-16", 0},
      {"100000", 0},
      {"$", 0},
      {"+", 0},
      {"64 ", 0},
      {"1A", 0},
      {"99999999999999999999999999", 0},
      {"000000000000000000000000064", 64},
      // names: the beginning of one name, in any case, never a match further inside
      {"sysop", 176},
      {"SyS", 176},
      {"s", 176},
      {"hid", 192},
      {"t", 16},
      {"ASST", 160},
      {"twit", 16},
      {"Disgrace", 32},
      {"LIM", 48},
      {"n", 64},
      {"w", 80},
      {"p", 96},
      {"f", 112},
      {"e", 128},
      {"c", 144},
      {"SYSOPX", 0},
      {"YSOP", 0},
      {"x", 0},
      {"", 0},
  };
  // A number must equal a level exactly: $c0 is 192 and passes, while 200 gives 0 instead of being
  // rounded to a neighbour.
  for (const Case& c : cases) EXPECT_EQ(parse_level(c.text), c.level) << '"' << c.text << '"';
}

// The accepted rows reach both ends of the signed 64-bit range, and one step past the top must
// fail, not wrap.
TEST(ParseWholeNumber, ReadsSignDecimalAndHex) {
  struct Case {
    std::string text;
    bool ok;
    long long value;
  } cases[] = {
      {"255", true, 255},
      {"$FF", true, 255},
      {"$ff", true, 255},
      {"-1", true, -1},
      {"-$10", true, -16},
      {"+0", true, 0},
      {" \t7", true, 7},
      {"9223372036854775807", true, 9223372036854775807LL},
      {"-9223372036854775808", true, -9223372036854775807LL - 1},
      {"9223372036854775808", false, 0},
      {"$10000000000000000", false, 0},
      {"1A", false, 0},
      {"$FG", false, 0},
      {"$", false, 0},
      {"-", false, 0},
      {"", false, 0},
      {"12 ", false, 0},
      {"+-1", false, 0},
      {"$-1", false, 0},
  };
  for (const Case& c : cases) {
    // No row expects 12345, so a parser that reports success without storing a value fails even on
    // "+0".
    long long value = 12345;
    EXPECT_EQ(parse_whole_number(c.text, value), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
  }
}
