/*
 * Picks the first title that fits: key help until the first run is over, even with a best time,
 * then the name, alone or with that time.
 */
#include "app/title.hpp"

#include "engine/real.hpp"

namespace app {

std::string window_title(bool first_run_over, std::optional<double> best,
                         std::string_view move_keys) {
  if (!first_run_over) {
    return "Driftmark - arrows/" + std::string(move_keys) +
           " move, Space focus, R restart, P full screen, Esc quit";
  }
  if (!best)
    return "Driftmark";
  // As the HUD prints a time.
  return "Driftmark - best " + engine::real_to_string(*best);
}

}  // namespace app
