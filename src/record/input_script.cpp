/*
 * Turns script text into sorted key events and checks, plays them into a keyboard, and writes
 * recordings in the same format. parse_script goes line by line, passing what follows a '#' to
 * read_comment and event lines to parse_event; it lets a bad check or a missing closing line
 * through, and whole_recording then refuses them. ScriptInput walks the sorted events with one
 * index that only moves forward, so frames have to be polled in rising order. For writing,
 * to_script gathers each frame's events for append_events and places the checks between them with
 * append_check.
 */
#include "record/input_script.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "content/message.hpp"

namespace app {

namespace {

std::string lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, so each char goes through
  // unsigned char first.
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool parse_u64(const std::string& s, std::uint64_t& out) {
  if (s.empty() || s[0] == '+' || s[0] == '-')
    return false;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  // "12x" stops at the x and leaves p short of end, and a number too large for 64 bits sets ec;
  // both are refused.
  return ec == std::errc() && p == end;
}

bool parse_hash(const std::string& s, std::uint64_t& out) {
  // from_chars alone would also take upper case and shorter numbers. Sixteen digits fill 64 bits
  // exactly, so the conversion cannot overflow.
  if (s.size() != 16 || s.find_first_not_of("0123456789abcdef") != std::string::npos)
    return false;
  return std::from_chars(s.data(), s.data() + s.size(), out, 16).ec == std::errc();
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream words(text);
  std::vector<std::string> w;
  for (std::string s; words >> s;)
    w.push_back(s);
  return w;
}

// A recording's own comments: "# check FRAME HASH" and the closing "# recorded N frames". Any
// other comment is the writer's own, but one whose first word is "check" must be a check.
void read_comment(const std::string& comment, int line, Script& out, bool& closing) {
  const std::vector<std::string> w = words_of(comment);
  Check c;
  c.line = line;
  // The comparison without case catches "Check" too, which then fails the exact test below and is
  // reported as a bad check. Only the first bad one is kept.
  if (!w.empty() && lower(w[0]) == "check") {
    if (w.size() == 3 && w[0] == "check" && parse_u64(w[1], c.frame) && c.frame >= 1 &&
        parse_hash(w[2], c.hash)) {
      out.checks.push_back(c);
    } else if (out.bad_check.empty()) {
      out.bad_check = "line " + std::to_string(line) +
                      ": expected '# check FRAME HASH', FRAME a whole number from 1 and HASH 16 "
                      "hexadecimal digits in lower case";
    }
  } else if (w.size() == 3 && w[0] == "recorded" && w[2] == "frames" &&
             parse_u64(w[1], out.recorded_frames)) {
    closing = true;
  }
}

struct NamedKey {
  const char* name;
  int code;
};
constexpr NamedKey kNamedKeys[] = {{"space", engine::vk::space}, {"escape", engine::vk::escape},
                                   {"up", engine::vk::up},       {"down", engine::vk::down},
                                   {"left", engine::vk::left},   {"right", engine::vk::right}};

}  // namespace

// One character names a letter or digit key, and a longer name is looked up before it is read as a
// number. So "7" gives the digit key's code 55, while "07" gives code 7.
int parse_key(const std::string& name) {
  if (name.size() == 1) {
    const auto c = static_cast<unsigned char>(name[0]);
    if (std::isalpha(c))
      return std::toupper(c);
    if (std::isdigit(c))
      return c;
    return -1;
  }
  const std::string l = lower(name);
  for (const NamedKey& k : kNamedKeys) {
    if (l == k.name)
      return k.code;
  }
  std::uint64_t code = 0;
  if (parse_u64(name, code) && code < 256)
    return static_cast<int>(code);
  return -1;
}

std::string key_name(int key) {
  for (const NamedKey& k : kNamedKeys) {
    if (key == k.code) {
      std::string n = k.name;
      // parse_key ignores the case of these names, so the capital still reads back as the same
      // key.
      n[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
      return n;
    }
  }
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
    return std::string(1, static_cast<char>(key));
  // A code below 10 takes a leading zero: a single digit names the digit key.
  return (key >= 0 && key < 10 ? "0" : "") + std::to_string(key);
}

namespace {

// An event's line, "FRAME down|up|tap KEY", its words `w`; `where` names the line.
bool parse_event(const std::vector<std::string>& w, const std::string& where, KeyEvent& e,
                 std::string& error) {
  if (w.size() != 3) {
    error = where + "expected 'FRAME down|up|tap KEY'";
    return false;
  }
  if (!parse_u64(w[0], e.frame) || e.frame < 1) {
    error = where + "frame " + content::quote(w[0]) + " is not a whole number from 1";
    return false;
  }
  const std::string kind = lower(w[1]);
  if (kind == "down") {
    e.kind = KeyEvent::Kind::down;
  } else if (kind == "up") {
    e.kind = KeyEvent::Kind::up;
  } else if (kind == "tap") {
    e.kind = KeyEvent::Kind::tap;
  } else {
    error = where + "unknown action " + content::quote(w[1]) + " (down, up or tap)";
    return false;
  }
  e.key = parse_key(w[2]);
  if (e.key < 0) {
    error = where + "unknown key " + content::quote(w[2]);
    return false;
  }
  return true;
}

}  // namespace

bool parse_script(const std::string& text, Script& out, std::string& error) {
  out = Script{};
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool seen_event_or_seed = false;
  bool seen_event = false;
  bool closing = false;  // so far, the last line that is not blank is the closing line
  while (std::getline(in, line)) {
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string::npos)
      continue;
    // Each line that is not blank clears the flag and only read_comment sets it again, so a
    // closing line with more text after it no longer counts.
    closing = false;
    if (const auto hash = line.find('#'); hash != std::string::npos) {
      read_comment(line.substr(hash + 1), number, out, closing);
      line.resize(hash);
    }
    const std::vector<std::string> w = words_of(line);
    if (w.empty())
      continue;
    // Words before the '#' make this more than a comment: "9 tap a # recorded 9 frames" does not
    // close a recording.
    closing = false;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (lower(w[0]) == "seed") {
      // A fullscreen line sets this flag as well, so a seed after it is refused.
      if (seen_event_or_seed) {
        error = where + "'seed' may only be the first line";
        return false;
      }
      if (w.size() != 2 || !parse_u64(w[1], out.seed)) {
        error = where + "expected 'seed N' with N a whole number";
        return false;
      }
      out.has_seed = true;
      seen_event_or_seed = true;
      continue;
    }
    if (lower(w[0]) == "fullscreen") {
      if (seen_event || out.fullscreen.has_value()) {
        error = where + "'fullscreen' may only come once, before the first event";
        return false;
      }
      const std::string mode = w.size() == 2 ? lower(w[1]) : "";
      if (mode != "on" && mode != "off") {
        error = where + "expected 'fullscreen on' or 'fullscreen off'";
        return false;
      }
      out.fullscreen = mode == "on";
      seen_event_or_seed = true;
      continue;
    }
    seen_event_or_seed = true;
    seen_event = true;
    KeyEvent e;
    if (!parse_event(w, where, e, error))
      return false;
    out.events.push_back(e);
  }
  // The count may come from an earlier line that did not end the file. Zero is how whole_recording
  // knows that the closing line is missing, so "# recorded 0 frames" is refused there too.
  if (!closing)
    out.recorded_frames = 0;
  // Stable, so a down and an up of one key before the same frame keep the file's order; swapped,
  // they would leave the key in the other state.
  std::stable_sort(out.events.begin(), out.events.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
  std::stable_sort(out.checks.begin(), out.checks.end(),
                   [](const Check& a, const Check& b) { return a.frame < b.frame; });
  return true;
}

bool whole_recording(const Script& script, std::string& error) {
  if (!script.has_seed) {
    error = "not a whole recording: no 'seed' line";
    return false;
  }
  if (script.recorded_frames == 0) {
    error = "not a whole recording: it does not end with '# recorded N frames'";
    return false;
  }
  if (!script.bad_check.empty()) {
    error = script.bad_check;
    return false;
  }
  // The checks in the order the file has them (parse_script sorted them).
  std::vector<Check> checks = script.checks;
  std::sort(checks.begin(), checks.end(),
            [](const Check& a, const Check& b) { return a.line < b.line; });
  std::uint64_t before = 0;
  for (const Check& c : checks) {
    const std::string where = "line " + std::to_string(c.line) + ": ";
    if (c.frame > script.recorded_frames) {
      error = where + "a check of frame " + std::to_string(c.frame) + ", after the last frame (" +
              std::to_string(script.recorded_frames) + ")";
      return false;
    }
    // Two checks of one frame fail here too. Starting from 0 lets the first check pass, as
    // read_comment takes no frame below 1.
    if (c.frame <= before) {
      error = where + "a check of frame " + std::to_string(c.frame) +
              ", not after the check before it (frame " + std::to_string(before) + ")";
      return false;
    }
    before = c.frame;
  }
  return true;
}

void ScriptInput::poll(std::uint64_t frame, engine::Keyboard& keyboard) {
  // Most frames have no event: they cost the test alone.
  if (next_ < events_.size() && events_[next_].frame <= frame)
    take(frame, keyboard);
}

void ScriptInput::take(std::uint64_t frame, engine::Keyboard& keyboard) {
  // Earlier frames count as due, so the events of a frame that was not polled still arrive, late
  // but in order.
  while (next_ < events_.size() && events_[next_].frame <= frame) {
    const KeyEvent& e = events_[next_++];
    // A tap is neither an up nor a down, so it passes both tests and sends a down and then an up.
    if (e.kind != KeyEvent::Kind::up)
      keyboard.key_down(e.key);
    if (e.kind != KeyEvent::Kind::down)
      keyboard.key_up(e.key);
  }
}

std::string recording_header(std::uint64_t seed, bool fullscreen) {
  return "seed " + std::to_string(seed) + (fullscreen ? "\nfullscreen on\n" : "\nfullscreen off\n");
}

std::string closing_line(std::uint64_t frames) {
  return "# recorded " + std::to_string(frames) + " frames\n";
}

// Looks ahead from each down for the same key's up in the same frame and marks that up as written,
// so it is not put out twice. Down A, down B, up A becomes "tap A" and "down B": the tap stands
// where the down was, and other keys in between do not prevent it.
void append_events(std::string& out, const std::vector<KeyEvent>& events) {
  std::vector<bool> written(events.size(), false);
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (written[i])
      continue;
    const KeyEvent& e = events[i];
    const char* action = e.kind == KeyEvent::Kind::down ? "down"
                         : e.kind == KeyEvent::Kind::up ? "up"
                                                        : "tap";
    if (e.kind == KeyEvent::Kind::down) {
      // The same key's next event, if it comes before the same frame.
      for (std::size_t j = i + 1; j < events.size() && events[j].frame == e.frame; ++j) {
        if (events[j].key != e.key)
          continue;
        if (events[j].kind == KeyEvent::Kind::up) {
          written[j] = true;
          action = "tap";
        }
        // The search ends at the key's next event, whatever it is: down, down, up of one key
        // becomes a down and a tap.
        break;
      }
    }
    out += std::to_string(e.frame);
    out += ' ';
    out += action;
    out += ' ';
    out += key_name(e.key);
    out += '\n';
  }
}

void append_check(std::string& out, const Check& c) {
  char buf[64];
  // At most 8 + 20 + 1 + 16 + 1 = 46 characters and the terminator, so the line fits in the
  // buffer.
  std::snprintf(buf, sizeof buf, "# check %" PRIu64 " %016" PRIx64 "\n", c.frame, c.hash);
  out += buf;
}

// Merges events and checks by frame. The events are copied and sorted here, but the checks must
// already be in frame order, since next_check only moves forward.
std::string to_script(std::uint64_t seed, const std::vector<KeyEvent>& recorded,
                      const std::vector<Check>& checks) {
  std::vector<KeyEvent> events = recorded;
  std::stable_sort(events.begin(), events.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
  std::string out = "seed " + std::to_string(seed) + "\n";
  // Each check after the events of its frame, each frame's events written together.
  std::size_t next_check = 0;
  for (std::size_t i = 0; i < events.size();) {
    std::size_t end = i;
    while (end < events.size() && events[end].frame == events[i].frame)
      ++end;
    // Strictly less: a check of frame 5 waits until the events of frame 5 are written, then goes
    // out before those of the next frame that has any, or in the last loop.
    for (; next_check < checks.size() && checks[next_check].frame < events[i].frame; ++next_check)
      append_check(out, checks[next_check]);
    append_events(out, {events.begin() + static_cast<std::ptrdiff_t>(i),
                        events.begin() + static_cast<std::ptrdiff_t>(end)});
    i = end;
  }
  for (; next_check < checks.size(); ++next_check)
    append_check(out, checks[next_check]);
  return out;
}

}  // namespace app
