#pragma once
// Losing the display while the game runs: the X server going away (a logout, a crash, a remote
// connection cut). The X library's own answer is to print a line and exit on the spot, which
// would lose the recording and leave temporary files behind; here the loss only raises a flag,
// the X library's calls return from then on without doing anything, and the game ends after
// the frame in progress, as on a stop signal.

struct SDL_Window;

namespace platform::sdl {

// Watches the connection the window was opened on, where that is one this knows how to watch
// (X11 with a library that lets a program outlive its connection). False otherwise.
bool watch_display_loss(SDL_Window* window);

// True once the display has been lost; nothing may be shown or torn down on it after that.
bool display_lost();

}  // namespace platform::sdl
