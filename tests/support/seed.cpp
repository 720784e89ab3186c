/*
 * Picks a 64-bit seed, from the environment or at random, and holds a gtest trace naming it while
 * the object lives.
 */
#include "support/seed.hpp"

#include <cstdlib>
#include <random>
#include <string>

namespace resumemois::testing {
namespace {

std::uint64_t ChosenSeed() {
  // A variable set to nothing counts as unset.
  if (const char* fixed = std::getenv("RESUME_MOIS_TEST_SEED"); fixed != nullptr && *fixed) {
    return std::stoull(fixed);
  }
  std::random_device fresh;
  return (static_cast<std::uint64_t>(fresh()) << 32) | fresh();
}

}  // namespace

TestSeed::TestSeed()
    : value_(ChosenSeed()),
      trace_(__FILE__, __LINE__,
             "seed " + std::to_string(value_) +
                 " (RESUME_MOIS_TEST_SEED=" + std::to_string(value_) + " replays it)") {}

}  // namespace resumemois::testing
