/*
 * Checks how the number mode moves the last used area number so that new areas start at a round
 * number. The first test covers the rounding alone, the second its effect on the run state and the
 * refusal of a start beyond 32767.
 */
#include "areas/numbering.h"

#include <gtest/gtest.h>

#include "area_steps.h"
#include "areas/run_state.h"

namespace {

// The values double as indexes into the first_new columns below.
constexpr int keep = 0, f0 = 1, f1 = 2, f00 = 3, f01 = 4;

TEST(Numbering, RoundsTheFirstNewNumber) {
  struct Case {
    int last_number;
    int first_new[5];  // by mode: none, F0, F1, F00, F01
  };
  // The round number must lie above the last one: after 10, F1 gives 21, not 11.
  const Case cases[] = {
      {0, {1, 10, 11, 100, 101}},
      {9, {10, 10, 11, 100, 101}},
      {10, {11, 20, 21, 100, 101}},
      {37, {38, 40, 41, 100, 101}},
      {99, {100, 100, 101, 100, 101}},
      {100, {101, 110, 111, 200, 201}},
      {32755, {32756, 32760, 32761, 32800, 32801}},
  };
  for (const Case& c : cases) {
    for (int mode : {keep, f0, f1, f00, f01}) {
      // The function answers the number before the first new one: 37 with F0 gives 39, so the next
      // area is 40.
      EXPECT_EQ(rounded_last_number(c.last_number, mode), c.first_new[mode] - 1)
          << "last_number " << c.last_number << ", mode " << mode;
    }
  }
}

TEST(Numbering, ApplyRoundsOnceAndStaysWithinTheLimit) {
  struct Case {
    int last_number;
    int mode;
    int expected;  // -1: the run ends with the range check
  };
  // From 32760, F0 would start at 32770 and fails; keep accepts even 32767.
  const Case cases[] = {
      {37, f0, 39},        {37, keep, 37},     {32767, keep, 32767}, {32759, f0, 32759},
      {32760, f0, -1},     {32759, f1, 32760}, {32760, f1, -1},      {32699, f00, 32699},
      {32699, f01, 32700}, {32700, f00, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "last_number " << c.last_number << ", mode " << c.mode);
    RunState state;
    state.last_number = c.last_number;
    state.options.number_mode = c.mode;
    if (c.expected < 0) {
      EXPECT_TRUE(fails_with(apply_number_mode(state), 201, "number of first new area"));
    } else {
      EXPECT_TRUE(succeeded(apply_number_mode(state)));
      EXPECT_EQ(state.last_number, c.expected);
    }
  }
}

}  // namespace
