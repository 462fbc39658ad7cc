#pragma once
// Windows only. The game is a GUI-subsystem program, so Explorer opens no console window for it;
// started from a console, it writes its help, version, errors and `--trace -` there all the same.

namespace app {

// Connects stdout and stderr to the parent's console, where they are not already connected to a
// file or pipe the program was started with, and puts both in binary mode so that traces and
// messages end their lines in "\n" as on every other system. Called first thing in main.
void use_parent_console();

}  // namespace app
