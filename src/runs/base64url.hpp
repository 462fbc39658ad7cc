#pragma once
// base64url without padding (RFC 4648's URL and file name alphabet), read strictly: only the one
// text that encodes each byte string, so that no changed character reads as the same bytes. The
// run code's text and the board's tokens are written in it.

#include <string>
#include <string_view>

namespace runs {

std::string base64url(std::string_view bytes);
// False when `text` is not the base64url of any byte string: a character outside the alphabet,
// a length that leaves six bits over, or bits left over at the end that are not zero.
bool from_base64url(std::string_view text, std::string& bytes);

}  // namespace runs
