#include "core/log/log.h"

#include <gtest/gtest.h>

TEST(NamedLoggers, SameTargetGivesSameLogger) {
  auto a = vorn::log::get("vornpdf::test");
  auto b = vorn::log::get("vornpdf::test");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->name(), "vornpdf::test");
}
