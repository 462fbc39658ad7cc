/*
 * Builds the text of the window's title from the key bindings and the best time. keys_as_bound
 * reduces the bindings to one per key, works out which default keys still hold, and joins the
 * names for each action. window_title shows that text during the first run and the best time
 * afterwards.
 */
#include "app/title.hpp"

#include <algorithm>
#include <array>

#include "engine/keyboard.hpp"
#include "engine/real.hpp"

namespace app {

namespace {

// Folds only A to Z, whatever the locale; names of different lengths never match.
bool same_name(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

void add(std::string& to, std::string_view name) {
  if (!name.empty())
    to += (to.empty() ? "" : "/") + std::string(name);
}

}  // namespace

std::string keys_as_bound(std::string_view movement_labels, const std::vector<Binding>& bindings) {
  // Each key once, as its last binding has it, in the order the keys were first bound.
  std::vector<Binding> bound;
  // J to left, Up to none, then "j" to right leaves J (right) and Up (none): the later binding
  // changes the value but not the place or spelling.
  for (const Binding& b : bindings) {
    auto same = std::find_if(bound.begin(), bound.end(),
                             [&](const Binding& x) { return same_name(x.key, b.key); });
    if (same == bound.end())
      bound.push_back(b);
    else
      same->vk = b.vk;
  }
  // True for a key bound to none as well, so that key loses its default role without gaining
  // another.
  auto rebound = [&](std::string_view name) {
    return std::any_of(bound.begin(), bound.end(),
                       [&](const Binding& x) { return same_name(x.key, name); });
  };
  // Bound keys are added after the defaults passed in `out`.
  auto bound_to = [&](std::initializer_list<int> vks, std::string out) {
    for (const Binding& b : bound)
      if (std::find(vks.begin(), vks.end(), b.vk) != vks.end())
        add(out, b.key);
    return out;
  };
  std::string arrows;
  for (const char* arrow : {"Up", "Down", "Left", "Right"})
    if (!rebound(arrow))
      add(arrows, arrow);
  std::string letters;
  for (const char c : movement_labels)
    if (!rebound(std::string_view(&c, 1)))
      letters += c;
  // Only the full set shortens to "arrows"; with Up rebound it reads "Down/Left/Right".
  std::string move = arrows == "Up/Down/Left/Right" ? "arrows" : arrows;
  add(move, letters);
  namespace vk = engine::vk;
  // The name is what bindings are matched against and may differ from the one shown: "Escape"
  // appears as "Esc".
  auto default_key = [&](const char* name, const char* shown) {
    return rebound(name) ? std::string() : std::string(shown);
  };
  // With Space bound to 'R' alone, focus has no key left and is omitted, while restart reads
  // "R/Space restart".
  const std::array<std::pair<std::string, const char*>, 5> keys = {{
      {bound_to({vk::up, vk::down, vk::left, vk::right}, move), " move"},
      {bound_to({vk::space}, default_key("Space", "Space")), " focus"},
      {bound_to({'R'}, default_key("R", "R")), " restart"},
      {bound_to({'P'}, default_key("P", "P")), " full screen"},
      {bound_to({vk::escape}, default_key("Escape", "Esc")), " quit"},
  }};
  std::string out;
  for (const auto& [names, what] : keys)
    if (!names.empty())
      out += (out.empty() ? "" : ", ") + names + what;
  return out;
}

// While the first run lasts, `best` is ignored even if a time is already known.
std::string window_title(bool first_run_over, std::optional<double> best, std::string_view keys) {
  if (!first_run_over)
    return keys.empty() ? "Driftmark" : "Driftmark - " + std::string(keys);
  if (!best)
    return "Driftmark";
  // As the HUD prints a time.
  return "Driftmark - best " + engine::real_to_string(*best);
}

}  // namespace app
