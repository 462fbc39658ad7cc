/*
 * Stores one alarm in the instance's block, turning a real into a saturated 32-bit counter.
 */
#include "engine/instance.hpp"

#include <cmath>
#include <limits>

namespace engine {

void Instance::set_alarm(int index, double value) {
  if (index < 0 || index >= kAlarmCount)
    return;
  double r = std::nearbyint(value);
  // Out-of-range values saturate instead of overflowing the integer counter.
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(r))
    r = -1;
  if (r < lo)
    r = lo;
  if (r > hi)
    r = hi;
  Alarms& alarms = *instance_block::alarms_of(this);
  // Until this first fill the slots may hold a previous instance's counters.
  if (!alarms_written) {
    alarms.fill(-1);
    alarms_written = true;
  }
  alarms[static_cast<std::size_t>(index)] = static_cast<std::int32_t>(r);
}

}  // namespace engine
