// driftmark: loads the data directory, picks the platform (the window, or headless) and runs
// frames until the game ends, as the platform's loop paces them.

#include <exception>

#include "app/command_line.hpp"
#include "app/game_run.hpp"
#include "app/process.hpp"
#include "app/say.hpp"

int main(int argc, char** argv) {
  app::use_system_command_line(argc, argv);
  app::prepare_standard_streams();
  app::catch_stop_signals();
  try {
    return app::run_game(argc, argv);
  } catch (const std::exception& e) {
    return app::fail(e.what());
  }
}
