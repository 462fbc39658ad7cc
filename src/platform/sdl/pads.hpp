#pragma once
// Game pads through SDL's game controller API: every pad present at start or plugged in later is
// opened and read from its events; what each one holds, as the game's keys (platform/keys), goes
// into the sources that the window's events combine with the keyboard.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/keys/key_sources.hpp"
#include "platform/keys/pad_keys.hpp"

union SDL_Event;
struct _SDL_GameController;

namespace platform::sdl {

class Pads {
 public:
  // SDL's name for the system, as mapping lines name theirs ("Linux", "Windows", ...).
  static const char* platform_name();

  // Hands SDL extra controller mappings, lines in its format for this system with one line a pad
  // (as content::read_pad_mappings makes them). SDL's own, and those of
  // SDL_GAMECONTROLLERCONFIG (which win over these), are read when the pads start. False with
  // `error` when SDL cannot take them.
  static bool add_mappings(const std::string& mappings, std::string& error);

  Pads() = default;
  ~Pads();
  Pads(const Pads&) = delete;
  Pads& operator=(const Pads&) = delete;

  // Starts SDL's game controllers. The pads present come as "added" events, like pads plugged
  // in later. False with `error` when they cannot start (the keyboard still plays).
  bool open(std::string& error);

  // Takes one event if it concerns a pad (arriving, leaving, a button, an axis) and returns
  // true; what the pads hold then goes to `sources`, and its changes to `out`.
  bool handle(const SDL_Event& e, keys::KeySources& sources, std::vector<keys::KeyChange>& out);
  // The window lost the focus (the sources are told by the caller).
  void release_all();

  // The pads open now.
  std::size_t count() const { return pads_.size(); }

 private:
  struct Pad {
    _SDL_GameController* controller = nullptr;
    std::int32_t id = -1;  // SDL's instance id, which stays the pad's while it is plugged in
    keys::PadState state;
    keys::PadKeys keys;
  };
  Pad* find(std::int32_t id);
  void add(int device_index, keys::KeySources& sources, std::vector<keys::KeyChange>& out);
  void remove(std::int32_t id, keys::KeySources& sources, std::vector<keys::KeyChange>& out);

  std::vector<Pad> pads_;
  bool up_ = false;
};

}  // namespace platform::sdl
