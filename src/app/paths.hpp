#pragma once
// Names of files: as the command line gives them (UTF-8 on every system; on Windows the command
// line is read wide and turned into UTF-8) and as the system opens them, and why a call on one
// failed. One half for each system (paths_posix.cpp, paths_windows.cpp).

#include <filesystem>
#include <string>

namespace app {

// Why a call failed, from its errno: " (No space left on device)", or nothing for 0.
std::string error_reason(int err);

// A name from the command line (UTF-8) as a path the system opens, and back.
std::filesystem::path path_of(const std::string& utf8);
std::string utf8_of(const std::filesystem::path& path);

// Whether a command's name holds a folder ('/', and on Windows '\' too): such a name is taken as
// it stands, a bare one is looked up on PATH.
bool names_a_folder(const std::string& name);
// What separates the folders listed in PATH: ':' (';' on Windows).
char path_list_separator();

}  // namespace app
