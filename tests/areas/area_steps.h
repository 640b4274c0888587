// Steps of a run that a test takes on its way to what it checks: each fails the test when the
// step's Status is a failure, and answers what the step gives besides.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "areas/area_store.h"
#include "areas/known_paths.h"
#include "test_support.h"

// recreate_area_files; true when the live SysFile.Dat opened.
inline bool recreated(AreaStore& store) {
  bool backup_open = false;
  EXPECT_TRUE(succeeded(recreate_area_files(store, backup_open)));
  return backup_open;
}

// test_and_insert; true when `text` was registered exactly already.
inline bool known_or_insert(KnownPaths& known, const std::string& text,
                            int area_number = no_area_number) {
  bool known_already = false;
  EXPECT_TRUE(succeeded(test_and_insert(known, text, known_already, area_number)));
  return known_already;
}
