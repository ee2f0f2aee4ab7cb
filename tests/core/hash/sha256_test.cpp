#include "core/hash/sha256.h"

#include <gtest/gtest.h>

namespace vorn::hash {

TEST(Sha256, PiecewiseEqualsWholeAndKnownVector) {
  EXPECT_EQ(to_hex(sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256 h;
  h.update("a");
  h.update("bc");
  EXPECT_EQ(h.finish(), sha256("abc"));
  EXPECT_EQ(to_hex(sha256(""), 16), "e3b0c44298fc1c149afbf4c8996fb924");
}

}  // namespace vorn::hash
