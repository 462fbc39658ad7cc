#include "app/options.hpp"

#include <CLI/CLI.hpp>

namespace app {

ParseOutcome parse_options(int argc, const char* const* argv, Options& options, std::string& out,
                           std::string& error) {
  CLI::App cli{"Driftmark: steer through the sweeping lines; hold Space to focus.", "driftmark"};
  cli.add_option("--data", options.data_dir, "data directory (default: the one beside the game)")
      ->type_name("DIR");
  cli.add_flag("--headless", options.headless, "no window, no audio device, no waiting");
  cli.add_option("--frames", options.frames, "stop after frame N")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
  cli.add_option("--seed", options.seed, "seed for randomize, so runs repeat exactly")
      ->type_name("N");
  auto* input =
      cli.add_option("--input", options.input_file, "scripted keys in place of the keyboard")
          ->type_name("FILE");
  cli.add_option("--record", options.record_file,
                 "write the run's keys and seed as an input script when the game ends")
      ->type_name("FILE");
  cli.add_option("--replay", options.replay_file, "play a recorded run back, frame for frame")
      ->type_name("FILE")
      ->excludes(input);
  cli.add_option("--trace", options.trace_file, "one JSON line per frame ('-': standard output)")
      ->type_name("FILE");
  cli.add_option("--screenshot", options.screenshot_file,
                 "write the last frame drawn as PNG, at the room's size")
      ->type_name("FILE");
  bool version = false;
  cli.add_flag("--version", version, "print the version and exit");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out = cli.help();
    return ParseOutcome::exit_ok;
  } catch (const CLI::ParseError& e) {
    error = std::string(e.what()) + " (see --help)";
    return ParseOutcome::exit_error;
  }
  if (version) {
    out = std::string("driftmark ") + kVersion + "\n";
    return ParseOutcome::exit_ok;
  }
  return ParseOutcome::run;
}

}  // namespace app
