#pragma once

// The seed of a test's random choices.
#include <gtest/gtest.h>

#include <cstdint>

namespace resumemois::testing {

// A seed for a test's random choices, named in every failure of the test
// while it lives: RESUME_MOIS_TEST_SEED when that is set (to replay a
// failure), a fresh one otherwise.
class TestSeed {
 public:
  TestSeed();
  std::uint64_t Value() const { return value_; }

 private:
  std::uint64_t value_;
  ::testing::ScopedTrace trace_;
};

}  // namespace resumemois::testing
