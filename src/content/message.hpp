#pragma once
// Outside text inside the game's one-line messages. Names, paths and words come from files and
// the command line that players hand around, so before one is shown it is made printable and
// short: a control character never starts a second line or talks to the terminal, and a
// 50 MB key name never becomes a 50 MB message.

#include <cstddef>
#include <string>
#include <string_view>

namespace content {

// How much of one quoted token a message shows, and how much of a path.
inline constexpr std::size_t kShownToken = 60;
inline constexpr std::size_t kShownPath = 200;

// `text` made safe for one line: \n, \r, \t, a backslash as \\, other control characters, DEL,
// the C1 controls and bytes that are not UTF-8 as \xNN; well-formed UTF-8 otherwise kept. More
// than `limit` characters are cut (never inside a character or an escape) and end in "...".
std::string printable(std::string_view text, std::size_t limit = kShownToken);

// printable(text, limit) between single quotes: how messages name a word they refuse.
std::string quote(std::string_view text, std::size_t limit = kShownToken);

// A path as the first part of a message ("PATH: cannot be read"), printable as above, except
// that on Windows its backslashes, the folder separator there, are shown as they are.
std::string shown_path(std::string_view path);

}  // namespace content
