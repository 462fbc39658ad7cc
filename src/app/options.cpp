#include "app/options.hpp"

#include <CLI/CLI.hpp>
#include <charconv>
#include <optional>
#include <tuple>

#include "content/message.hpp"

namespace app {

namespace {

// A refusal of a value that names it through content::quote already: shown as it is.
class Refusal : public CLI::ValidationError {
 public:
  using CLI::ValidationError::ValidationError;
};

// The parser's own messages hold whatever they were given (every argument it did not expect,
// for one): shown escaped and cut to this many characters, so even a line of escapes stays short.
constexpr std::size_t kShownParserMessage = 80;

// The help fits a console of 80 columns, Windows's and most terminals' width, in lines of at most
// 79 characters (a Windows console moves to the next line after the 80th character, and the line's
// own end then leaves an empty one): the options' names in the first 22 columns.
constexpr std::size_t kHelpNameColumns = 22;

}  // namespace

std::optional<std::uint64_t> parse_whole_number(std::string_view text, std::uint64_t min,
                                                std::uint64_t max) {
  // from_chars alone would take a leading '-' and stop quietly at the first non-digit.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max)
    return std::nullopt;
  return v;
}

CLI::Option* add_whole_number(CLI::App& cli, const std::string& name, std::uint64_t min,
                              std::uint64_t max, const std::string& help,
                              std::function<void(std::uint64_t)> store) {
  auto take = [name, min, max, store = std::move(store)](const std::string& text) {
    const std::optional<std::uint64_t> v = parse_whole_number(text, min, max);
    if (!v) {
      throw Refusal(name + ": a whole number from " + std::to_string(min) + " to " +
                    std::to_string(max) + ", not " + content::quote(text));
    }
    store(*v);
  };
  return cli.add_option_function<std::string>(name, take, help)->type_name("N");
}

void apply_settings(const Settings& s, Options& opt) {
  if (!opt.volume)
    opt.volume = s.volume;
  if (!opt.scale)
    opt.scale = s.scale;
  opt.mute = opt.mute || s.mute.value_or(false);
  opt.vsync = opt.vsync || s.vsync.value_or(false);
  opt.fullscreen_setting = s.fullscreen.value_or(false);
  opt.pause_on_focus_loss = s.pause_on_focus_loss.value_or(false);
  opt.bindings = s.bindings;
  if (opt.share_page.empty())
    opt.share_page = s.share_page.value_or("");
  opt.ghost_best = s.ghost.value_or("off") == "best";
}

namespace {

// Every option but --version, in the order the help lists them.
void add_options(CLI::App& cli, Options& options) {
  cli.get_formatter()->column_width(kHelpNameColumns);
  cli.add_option("--data", options.data_dir, "data directory (default: the one beside the game)")
      ->type_name("DIR");
  cli.add_flag("--headless", options.headless, "no window, no audio device, no waiting");
  add_whole_number(cli, "--frames", 1, kMaxWhole, "stop after frame N",
                   [&options](std::uint64_t v) { options.frames = v; });
  add_whole_number(cli, "--seed", 0, kMaxWhole, "the game's random seed, so runs repeat exactly",
                   [&options](std::uint64_t v) { options.seed = v; });
  cli.add_option("--input", options.input_file, "scripted keys in place of the keyboard")
      ->type_name("FILE");
  cli.add_option("--record", options.record_file,
                 "at the end, write the run's seed and keys as a script")
      ->type_name("FILE");
  cli.add_option("--replay", options.replay_file,
                 "replay a recording, a run's code or a link, and verify it")
      ->type_name("RUN");
  cli.add_option("--share", options.share_file,
                 "write the game's code at each run's end ('-': stdout)")
      ->type_name("FILE");
  cli.add_option("--share-page", options.share_page, "write links to this page: URL#run=CODE")
      ->type_name("URL");
  cli.add_option("--ghost", options.ghost, "race a run: its figure drawn translucent, same seed")
      ->type_name("RUN");
  cli.add_option("--share-best", options.share_best_file,
                 "write the best run's code kept, and exit ('-': stdout)")
      ->type_name("FILE");
  cli.add_option("--trace", options.trace_file, "one JSON line per frame ('-': standard output)")
      ->type_name("FILE");
  cli.add_option("--screenshot", options.screenshot_file,
                 "write the last frame drawn as PNG, at the room's size")
      ->type_name("FILE");
  cli.add_flag("--fullscreen", options.fullscreen, "start in full screen (P still toggles)");
  cli.add_flag("--vsync", options.vsync,
               "wait for the display's refresh, paced by it at 60/120 Hz");
  add_whole_number(cli, "--volume", 0, 100, "sound volume in percent, music and effects (100)",
                   [&options](std::uint64_t v) { options.volume = static_cast<int>(v); });
  cli.add_flag("--mute", options.mute, "no sound, the sound device left closed");
  add_whole_number(cli, "--scale", 1, kMaxScale, "open the window N times the room's size (2)",
                   [&options](std::uint64_t v) { options.scale = static_cast<int>(v); });
  cli.add_option("--best", options.best_file, "keep the best time in FILE (also headless)")
      ->type_name("FILE");
  cli.add_flag("--no-save", options.no_save, "keep no best time");
  cli.add_option("--settings", options.settings_file, "read the settings from FILE")
      ->type_name("FILE");
  cli.add_flag("--no-settings", options.no_settings, "read no settings file");
  cli.footer(
      "Keys: W A S D or the arrows move, Space (held) focuses, R restarts, P toggles\n"
      "full screen, Escape quits.\n"
      "Pads: the d-pad or the left stick moves; the south button (A on Xbox pads,\n"
      "Cross on PlayStation ones), the right shoulder or the right trigger focuses;\n"
      "Start restarts; Back and Start together quit.\n");
}

// Options that exclude each other: refused here rather than by the parser, whose note would
// stretch the help's lines.
std::optional<std::string> excluded(const Options& options) {
  for (const auto& [file, none, a, b] :
       {std::tuple{&options.replay_file, !options.input_file.empty(), "--input", "--replay"},
        std::tuple{&options.best_file, options.no_save, "--best", "--no-save"},
        std::tuple{&options.settings_file, options.no_settings, "--settings", "--no-settings"}}) {
    if (!file->empty() && none) {
      return std::string(a) + " and " + b + " exclude each other (see --help)";
    }
  }
  return std::nullopt;
}

// What the game refuses of options the parser took, --version aside: an empty file name, and
// what a replay cannot be given.
std::optional<std::string> refused(const CLI::App& cli, const Options& options) {
  // An empty name would read or write nothing at all, quietly: `--record ""` recorded nothing,
  // and `--replay ""` played a game of its own.
  const std::pair<const char*, const std::string*> names[] = {
      {"--data", &options.data_dir},      {"--input", &options.input_file},
      {"--record", &options.record_file}, {"--replay", &options.replay_file},
      {"--trace", &options.trace_file},   {"--screenshot", &options.screenshot_file},
      {"--best", &options.best_file},     {"--settings", &options.settings_file},
      {"--share", &options.share_file},   {"--share-best", &options.share_best_file},
      {"--ghost", &options.ghost}};
  for (const auto& [name, value] : names) {
    if (cli.count(name) > 0 && value->empty()) {
      return std::string(name) + ": a file name, not '' (see --help)";
    }
  }
  // A replay is the recorded run: what it was recorded with is in the recording.
  if (!options.replay_file.empty() && options.seed) {
    return "--seed: a replay plays with the seed it was recorded with (see --help)";
  }
  if (!options.replay_file.empty() && options.fullscreen) {
    return "--fullscreen: a replay starts in the window mode it was recorded in (see --help)";
  }
  return std::nullopt;
}

}  // namespace

ParseOutcome parse_options(int argc, const char* const* argv, Options& options, std::string& out,
                           std::string& error) {
  CLI::App cli{"Driftmark: steer through the sweeping lines; hold Space to focus.", "driftmark"};
  add_options(cli, options);
  bool version = false;
  cli.add_flag("--version", version, "print the version and exit");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out = cli.help();
    return ParseOutcome::exit_ok;
  } catch (const Refusal& e) {
    error = std::string(e.what()) + " (see --help)";
    return ParseOutcome::exit_error;
  } catch (const CLI::ParseError& e) {
    error = content::printable(e.what(), kShownParserMessage) + " (see --help)";
    return ParseOutcome::exit_error;
  }
  if (const auto why = excluded(options)) {
    error = *why;
    return ParseOutcome::exit_error;
  }
  if (version) {
    out = std::string("driftmark ") + DRIFTMARK_VERSION + "\n";
    return ParseOutcome::exit_ok;
  }
  if (const auto why = refused(cli, options)) {
    error = *why;
    return ParseOutcome::exit_error;
  }
  return ParseOutcome::run;
}

}  // namespace app
