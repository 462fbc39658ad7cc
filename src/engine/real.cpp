#include "engine/real.hpp"

#include <cmath>
#include <cstdio>

namespace engine {

std::string real_to_string(double v) {
  char buf[400];
  // Whole values inside the range of long long print without a decimal point; everything else
  // (fractions, and values too large for "%lld", infinities, NaN) goes through "%.2f".
  if (std::isfinite(v) && v == std::trunc(v) && v >= -9.2e18 && v <= 9.2e18) {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  } else {
    std::snprintf(buf, sizeof buf, "%.2f", v);
  }
  return buf;
}

}  // namespace engine
