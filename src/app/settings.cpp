/*
 * Turns the text of a TOML settings file into a Settings, and supplies the text of a default file.
 * parse_settings first scans for keys nested too deep, then lets toml++ parse, then walks the
 * top-level keys through a Reader that checks each value's type and range. A text refused as a
 * whole gives one warning and default settings; a bad value costs only its own setting, which
 * stays unset. The Reader holds its warnings back until finish(), which has to come last: it sorts
 * them by line and hands them to the caller.
 */
#include "app/settings.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "content/message.hpp"
#include "engine/keyboard.hpp"

namespace app {

namespace {

// The name is compared exactly, capitals included. "none" carries -1 in place of a key code. The
// warning in Reader::bindings lists these names by hand, so a change to the table has to be made
// there too.
struct GameKey {
  const char* name;
  int vk;
};
// The game's keys as a binding names them.
constexpr std::array<GameKey, 9> kGameKeys = {{
    {"up", engine::vk::up},
    {"down", engine::vk::down},
    {"left", engine::vk::left},
    {"right", engine::vk::right},
    {"focus", engine::vk::space},
    {"restart", 'R'},
    {"fullscreen", 'P'},
    {"quit", engine::vk::escape},
    {"none", -1},
}};

// What a value is, for a message that refuses it.
std::string shown_value(const toml::node& v) {
  if (const auto* i = v.as_integer())
    return std::to_string(i->get());
  if (const auto* b = v.as_boolean())
    return b->get() ? "true" : "false";
  if (const auto* s = v.as_string())
    return content::quote(s->get());
  if (v.is_floating_point())
    return "a decimal number";
  if (v.is_table())
    return "a table";
  if (v.is_array())
    return "a list";
  // What is left of TOML's value types by now: a date, a time, or both together.
  return "a date or a time";
}

// A dotted key nests a table for each part, and the parser goes down them by recursion: a key of
// some 40,000 parts runs it out of stack. No setting has more than two parts, so a line with more
// dots than this outside strings and comments is refused before the parser sees it. Inline
// tables and arrays have a bound of their own in the parser.
constexpr std::size_t kMaxDotsInALine = 100;

// The first line (from 1) with more than kMaxDotsInALine dots outside strings and comments.
std::optional<std::size_t> too_deep_line(std::string_view text) {
  // The state decides whether a dot counts and what ends the stretch: a comment or a one-line
  // string is over at the newline at the latest, while the two _lines states run on past it to
  // their own triple quote.
  enum class In { code, comment, basic, literal, basic_lines, literal_lines } in = In::code;
  std::size_t line = 1, dots = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const std::string_view rest = text.substr(i);
    if (c == '\n') {
      ++line;
      dots = 0;
      if (in == In::comment || in == In::basic || in == In::literal)
        in = In::code;
      continue;
    }
    switch (in) {
      case In::code:
        // Counted before it is compared: a line with 100 dots passes, the 101st returns the line's
        // number. Dots in values, such as 1.5, count as well.
        if (c == '.' && ++dots > kMaxDotsInALine)
          return line;
        // Triple quotes are tried before single ones, or the opening """ would be taken for an
        // empty string and the start of another. The i += 2 and the loop's own ++i together step
        // past all three.
        if (c == '#')
          in = In::comment;
        else if (rest.starts_with("\"\"\""))
          in = In::basic_lines, i += 2;
        else if (rest.starts_with("'''"))
          in = In::literal_lines, i += 2;
        else if (c == '"')
          in = In::basic;
        else if (c == '\'')
          in = In::literal;
        break;
      case In::basic:
      case In::basic_lines:
        if (c == '\\')
          ++i;  // an escaped character, a quote among them
        else if (in == In::basic ? c == '"' : rest.starts_with("\"\"\""))
          i += in == In::basic ? 0 : 2, in = In::code;
        break;
      case In::literal:
      case In::literal_lines:
        // Literal strings have no escapes, so a backslash is an ordinary character here: 'C:\'
        // ends at its second quote.
        if (in == In::literal ? c == '\'' : rest.starts_with("'''"))
          i += in == In::literal ? 0 : 2, in = In::code;
        break;
      case In::comment:
        break;
    }
  }
  return std::nullopt;
}

// The line `number` (from 1) of `text`.
std::string_view line_of(std::string_view text, std::size_t number) {
  // Drops one line a round. Without a further newline find gives npos, the min turns that into the
  // last index, and the rest is dropped: a number past the end gives an empty line. For "a\nbc\nd"
  // and 2, two characters go and "bc" is returned.
  for (; number > 1 && !text.empty(); --number)
    text.remove_prefix(std::min(text.find('\n'), text.size() - 1) + 1);
  return text.substr(0, text.find('\n'));
}

// Takes off '\r' as well, which line_of leaves at the end of a line in a file with Windows line
// endings. A blank text gives an empty view.
std::string_view trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t\r");
  if (first == s.npos)
    return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Why the parser refused a text, as a player reads it. The parser names a key given a second time
// in a form of its own (the quotes of a quoted key mixed into its parts), so that key is named
// here as the file writes it, under the table it is in.
std::string parse_failure(std::string_view text, const toml::parse_error& e) {
  const std::string_view what = e.description();
  const std::size_t number = e.source().begin.line;
  // Rests on toml++'s own wording for a repeated key. Should that wording change, a repeated key
  // would be reported through this branch, as "not TOML" with the parser's reason.
  if (what.find("cannot redefine existing") == what.npos) {
    constexpr std::string_view kLead = "Error while parsing ";
    std::string_view why = what;
    // Cuts through the first ": ", so that "Error while parsing X: reason" is told as "reason"; a
    // text of another shape stays whole.
    if (why.starts_with(kLead) && why.find(": ") != why.npos)
      why.remove_prefix(why.find(": ") + 2);
    return "not TOML (" + content::printable(why, 200) + ")";
  }
  std::string_view line = trimmed(line_of(text, number));
  std::string key;
  if (line.starts_with('[')) {
    // The repeated key is the table itself: both "[ a ]" and "[[a]]" give "a".
    key = trimmed(line.substr(0, line.find(']')).substr(line.starts_with("[[") ? 2 : 1));
  } else {
    for (std::size_t n = number; n-- > 1;) {
      const std::string_view header = trimmed(line_of(text, n));
      if (header.starts_with('[') && !header.starts_with("[[") && header.find(']') != header.npos) {
        key = std::string(trimmed(header.substr(1, header.find(']') - 1))) + ".";
        break;
      }
    }
    key += trimmed(line.substr(0, line.find('=')));
  }
  return content::quote(key) + " is given a second time";
}

// Checks values one at a time and words the refusals. It keeps a reference to the caller's
// warnings, so that vector must outlive it, and nothing is added there before finish().
class Reader {
 public:
  Reader(const std::string& name, std::vector<std::string>& warnings)
      : name_(content::shown_path(name)), warnings_(warnings) {}

  void warn(const toml::source_region& where, const std::string& setting, const std::string& why) {
    said_.push_back({where.begin.line,
                     name_ + ":" + std::to_string(where.begin.line) + ": " + setting + ": " + why});
  }
  // The warnings in the file's order (a table's keys come sorted by name).
  // A file of nothing but unknown names would give a line for each: the first few are told, and
  // how many more there are.
  void finish() {
    // Stable, so that warnings on the same line keep the order they were raised in.
    std::stable_sort(said_.begin(), said_.end(),
                     [](const Said& a, const Said& b) { return a.line < b.line; });
    for (std::size_t i = 0; i < said_.size() && i < kMaxSettingsWarnings; ++i)
      warnings_.push_back(std::move(said_[i].text));
    // Moving the texts out leaves said_ at its size, so the count still holds: three over the
    // limit gives "and 3 more like these".
    if (said_.size() > kMaxSettingsWarnings)
      warnings_.push_back(name_ + ": and " + std::to_string(said_.size() - kMaxSettingsWarnings) +
                          " more like these");
  }

  // The fallback is only worded in the warning; a wrong type returns nothing. It therefore has to
  // agree with the default the game really uses.
  std::optional<bool> boolean(const toml::key& k, const toml::node& v, bool fallback) {
    if (const auto* b = v.as_boolean())
      return b->get();
    warn(v.source(), std::string(k.str()),
         "true or false, not " + shown_value(v) + "; the default (" +
             (fallback ? "true" : "false") + ") is used");
    return std::nullopt;
  }

  std::optional<std::string> text(const toml::key& k, const toml::node& v) {
    if (const auto* t = v.as_string())
      return t->get();
    warn(v.source(), std::string(k.str()),
         "a text in quotes, not " + shown_value(v) + "; the default (\"\") is used");
    return std::nullopt;
  }

  // The first choice is told as the default, so the list must not be empty and its order matters.
  // The comparison is exact: "Best" is refused where "best" is meant.
  std::optional<std::string> choice(const toml::key& k, const toml::node& v,
                                    std::initializer_list<const char*> choices) {
    if (const auto* t = v.as_string()) {
      for (const char* c : choices)
        if (t->get() == c)
          return t->get();
    }
    std::string listed;
    for (const char* c : choices)
      listed += std::string(listed.empty() ? "" : " or ") + "\"" + c + "\"";
    warn(v.source(), std::string(k.str()),
         listed + ", not " + shown_value(v) + "; the default (\"" + *choices.begin() +
             "\") is used");
    return std::nullopt;
  }

  std::optional<int> whole(const toml::key& k, const toml::node& v, int min, int max,
                           int fallback) {
    // The range is tested on the 64-bit value, before the cast: 4294967297 cut down to an int
    // would come out as 1 and pass for a valid scale. A decimal such as 2.0 is not an integer to
    // the parser and is refused too.
    if (const auto* i = v.as_integer(); i != nullptr && i->get() >= min && i->get() <= max)
      return static_cast<int>(i->get());
    warn(v.source(), std::string(k.str()),
         "a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ", not " +
             shown_value(v) + "; the default (" + std::to_string(fallback) + ") is used");
    return std::nullopt;
  }

  // Expects `out` to be empty: `lines` is filled in step with it, and the sort below looks up
  // lines[i] for each out[i]. Entries already there would have no line of their own.
  void bindings(const toml::node& v, const KnownKey& known_key, std::vector<Binding>& out) {
    const toml::table* keys = v.as_table();
    if (keys == nullptr) {
      warn(v.source(), "keys", "a table of key = game key, not " + shown_value(v) + "; ignored");
      return;
    }
    std::vector<std::uint32_t> lines;
    for (const auto& [k, target] : *keys) {
      const std::string setting = "keys." + content::quote(k.str());
      // The key's name is judged first, so a binding wrong on both sides gives one warning, not
      // two.
      if (!known_key(k.str())) {
        warn(k.source(), setting, "no key of the keyboard has that name; ignored");
        continue;
      }
      const auto* s = target.as_string();
      const GameKey* game_key = nullptr;
      for (const GameKey& g : kGameKeys)
        if (s != nullptr && s->get() == g.name)
          game_key = &g;
      if (game_key == nullptr) {
        warn(target.source(), setting,
             "up, down, left, right, focus, restart, fullscreen, quit or none, not " +
                 shown_value(target) + "; ignored");
        continue;
      }
      lines.push_back(k.source().begin.line);
      out.push_back({std::string(k.str()), game_key->vk});
    }
    // In the file's order, so that of two names of one key ("J" and "j") the later wins.
    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < order.size(); ++i)
      order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return lines[a] < lines[b]; });
    std::vector<Binding> sorted;
    for (std::size_t i : order)
      sorted.push_back(std::move(out[i]));
    out = std::move(sorted);
  }

 private:
  struct Said {
    std::uint32_t line;
    std::string text;
  };
  std::string name_;
  std::vector<std::string>& warnings_;
  std::vector<Said> said_;
};

}  // namespace

Settings parse_settings(std::string_view text, const std::string& name, const KnownKey& known_key,
                        std::vector<std::string>& warnings) {
  Settings s;
  const std::string kept = "; every setting keeps its default";
  // Has to come before toml::parse: running out of stack is not an exception, so the catch below
  // could not turn it into a warning.
  if (const auto line = too_deep_line(text)) {
    warnings.push_back(content::shown_path(name) + ":" + std::to_string(*line) +
                       ": a key deeper than " + std::to_string(kMaxDotsInALine) + " levels" + kept);
    return s;
  }
  toml::table doc;
  try {
    doc = toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    warnings.push_back(content::shown_path(name) + ":" + std::to_string(e.source().begin.line) +
                       ": " + parse_failure(text, e) + kept);
    return s;
  }
  Reader r(name, warnings);
  for (const auto& [k, v] : doc) {
    const std::string_view key = k.str();
    // The ranges and defaults given in this chain are also written out in default_settings_text,
    // so the two have to change together. A name nobody claims is reported at the key's place, a
    // bad value at the value's.
    if (key == "volume")
      s.volume = r.whole(k, v, 0, 100, 100);
    else if (key == "mute")
      s.mute = r.boolean(k, v, false);
    else if (key == "vsync")
      s.vsync = r.boolean(k, v, false);
    else if (key == "fullscreen")
      s.fullscreen = r.boolean(k, v, false);
    else if (key == "scale")
      s.scale = r.whole(k, v, 1, 16, 2);
    else if (key == "pause_on_focus_loss")
      s.pause_on_focus_loss = r.boolean(k, v, false);
    else if (key == "share_page")
      s.share_page = r.text(k, v);
    else if (key == "ghost")
      s.ghost = r.choice(k, v, {"off", "best"});
    else if (key == "keys")
      r.bindings(v, known_key, s.bindings);
    else
      r.warn(k.source(), content::quote(key), "not a setting; ignored");
  }
  r.finish();
  return s;
}

// Parsed as it stands, this sets nothing: its one live line is [keys], an empty table. That header
// has to stay below the other settings, for in TOML whatever follows it belongs to it, and a
// volume line there would be read as a binding. In the raw string, a closing bracket directly
// followed by a double quote would end the text early.
std::string default_settings_text() {
  return R"(# Driftmark's settings. Take the "#" off a line to change it; a line left as it is keeps
# the default it shows. The command line wins over every setting (--volume, --mute, --vsync,
# --fullscreen, --scale); --no-settings plays with the defaults.

# Sound volume in percent, music and effects together: 0 to 100.
# volume = 100

# No sound at all; the sound device is not even opened.
# mute = false

# Presents wait for the display's refresh (no tearing); at 60 or 120 Hz the display paces the
# game.
# vsync = false

# Start in full screen (P still switches).
# fullscreen = false

# The window opens this many times the room's size, 1 to 16 (fewer when the screen is smaller).
# scale = 2

# When the window loses the focus the game stops, showing the last frame, until the window has
# the focus again.
# pause_on_focus_loss = false

# The page that --share writes links to (PAGE#run=CODE), such as the address of the game's web
# page; empty, --share writes the code alone.
# share_page = ""

# "best": race your best run of this game data, its figure drawn translucent over the room from
# the same seed, a mark where it ended; "off": no ghost.
# ghost = "off"

# Keys. Without bindings, the four keys where W A S D are on a US keyboard move, whatever they
# are labelled (Z Q S D on AZERTY), and so do the arrows; Space focuses, R restarts, P switches
# full screen and Escape quits. A binding names a key by its label on your keyboard, as SDL names
# keys ("J", "Left Shift", "Right Ctrl", "Keypad 8", "Return", "Tab", "F5"; any case), and the
# game's key it stands for: up, down, left, right, focus, restart, fullscreen, quit, or none to
# leave the key unused. A binding comes before the keys above.
[keys]
# "Left Shift" = "focus"
# "J" = "left"
)";
}

}  // namespace app
