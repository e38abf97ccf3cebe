// Shared fixture of the engine tests: every test leaves the registry empty.
#pragma once

#include <gtest/gtest.h>

#include "Quon.h"

class EngineTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(0, QuonDeleteAllObjects()); }
};

// Number of live registered objects with identifiers 1 to limit.
inline int LiveObjects(int limit = 2000) {
  int count = 0;
  for (int id = 1; id <= limit; ++id)
    if (QuonGetObjectByID(id) != nullptr) ++count;
  return count;
}
