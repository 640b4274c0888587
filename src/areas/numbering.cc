#include "areas/numbering.h"

#include "areas/area_store.h"
#include "areas/run_state.h"

int rounded_last_number(int last_number, int number_mode) {
  if (number_mode < 1 || number_mode > 4) return last_number;
  const int step = number_mode <= 2 ? 10 : 100;
  const bool one_above = number_mode == 2 || number_mode == 4;
  const int next = last_number + 1;
  const int first_new = (next + step - 1) / step * step + (one_above ? 1 : 0);
  return first_new - 1;
}

Status apply_number_mode(RunState& state) {
  if (state.options.number_mode == 0) return status_ok;
  const int rounded = rounded_last_number(state.last_number, state.options.number_mode);
  // The first new area must still get a number the index can hold; the check stops the run
  // before anything is written under the rounded number.
  int first_new = 0;
  if (Status status = next_area_number(rounded, "number of first new area", first_new))
    return status;
  state.last_number = rounded;
  return status_ok;
}
