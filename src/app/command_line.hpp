#pragma once
// The command line as the game reads it: UTF-8 words on every system.

namespace app {

// On Windows, takes up the console of the program that started the game (windows_console.hpp)
// and puts the command line's words, read in UTF-16, in `argc` and `argv` as UTF-8, where they
// stay for the rest of the program; elsewhere they are UTF-8 already and stay as they are.
void use_system_command_line(int& argc, char**& argv);

}  // namespace app
