#pragma once
// A skip for want of something that CI provides (disk audio, user namespaces, symbolic links):
// in CI (CI=true) the test fails instead, so that a feature gone missing there cannot pass as a
// skip. Elsewhere a machine without it skips the test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace sim {

inline bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace sim

#define DRIFTMARK_SKIP_OUTSIDE_CI(message)                                \
  do {                                                                    \
    if (sim::in_ci()) {                                                   \
      FAIL() << "CI provides what this test needs, and yet: " << message; \
    } else {                                                              \
      GTEST_SKIP() << message;                                            \
    }                                                                     \
  } while (0)
