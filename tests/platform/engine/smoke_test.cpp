/*
 * Ticks an engine without objects once and checks the frame count.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.h"

TEST(EngineSmoke, TicksEmpty) {
  engine::Engine e;
  e.Tick(1.0f / 60);
  EXPECT_EQ(e.clock().frame, 1u);
}
