#pragma once

#include <string>
#include <vector>
// Windows only. The game is a GUI-subsystem program, so Explorer opens no console window for it;
// started from a console, it writes its help, version, errors and `--trace -` there all the same.

namespace app {

// Connects stdout and stderr to the parent's console, where they are not already connected to a
// file or pipe the program was started with, and puts both in binary mode so that traces and
// messages end their lines in "\n" as on every other system. Called first thing in main.
void use_parent_console();

// The command line's words as Windows holds them, in UTF-16, turned into UTF-8. main()'s own
// argv is in the ANSI code page, where a name outside it arrives as '?' and names another file.
std::vector<std::string> utf8_command_line();

}  // namespace app
