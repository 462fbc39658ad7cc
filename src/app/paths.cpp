/*
 * Builds the bracketed reason that a failure message can end with.
 */
#include "app/paths.hpp"

#include <cstring>

namespace app {

std::string error_reason(int err) {
  return err != 0 ? std::string(" (") + std::strerror(err) + ")" : "";
}

}  // namespace app
