#pragma once
// The files a game finds before it runs, besides its inputs and outputs: the data directory, the
// settings file, the best times; and the window's settings made of the options.

#include <array>
#include <filesystem>

#include "app/best_time.hpp"
#include "app/files.hpp"
#include "app/machine.hpp"
#include "app/options.hpp"
#include "content/pad_mappings.hpp"
#include "record/input_script.hpp"

namespace app {

// Extra pad mappings in SDL's format, in the data directory when there are any.
inline constexpr const char* kPadMappingsFile = "gamecontrollerdb.txt";

// --data, else data/ beside the executable (the build tree), else the installed data directory.
std::filesystem::path find_data_dir(const Options& opt, const std::filesystem::path& executable);

// The files the game may write, each with its option: its outputs, the best times and the
// settings (written when missing). Standard output ("-") is not a file here.
std::array<NamedFile, 7> output_files(const Options& opt);

WindowSettings window_settings(const Options& opt, const Script& script,
                               const std::filesystem::path& data_dir,
                               const content::PadMappings& pad_mappings);

// The settings file: --settings FILE, else for a game in a window the user's; none headless or
// with --no-settings. A file that is not there yet is written with every setting documented and
// at its default, commented out, when its folder can be made and written (silently otherwise).
// What the file sets goes into `opt` where the command line left it open.
void read_settings(Options& opt);

// The best time of this game data: in --best FILE when one is named; for the player's own play
// in the window, in the user's data folder; with --no-save, or for headless and scripted runs
// (whose traces stay the same wherever they run), in this session only.
// The best run's code is kept beside it (best_runs_file), by the same rule.
std::filesystem::path best_times_path(const Options& opt);
BestTime best_time(const Options& opt, const std::filesystem::path& data_dir);

}  // namespace app
