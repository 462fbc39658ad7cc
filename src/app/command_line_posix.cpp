/*
 * Leaves the caller's count and array untouched, so nothing is allocated here.
 */
#include "app/command_line.hpp"

namespace app {

void use_system_command_line(int&, char**&) {}

}  // namespace app
