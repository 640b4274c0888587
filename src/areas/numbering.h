// F0, F1, F00 and F01: new areas start at the next multiple of 10 or 100, or one above it.
#pragma once

#include "platform/drive/dos_status.h"

struct RunState;

// The number that last_number becomes under number_mode (1 F0, 2 F1, 3 F00, 4 F01; 0 keeps it).
// The result is one below the first new area's number.
int rounded_last_number(int last_number, int number_mode);

// Applies number_mode to state.last_number; a first new number above 32767 fails with a range
// check.
Status apply_number_mode(RunState& state);
