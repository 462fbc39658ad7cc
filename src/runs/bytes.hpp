#pragma once
// The layer under a run code's base64url text (base64url.hpp): raw deflate.

#include <string>
#include <string_view>

namespace runs::detail {

std::string deflate_raw(const std::string& in);
// A whole raw deflate stream that inflates to at most kMaxPayloadBytes, with nothing after its
// end; false with a reason ("run code: ...") otherwise.
bool inflate_raw(const std::string& in, std::string& out, std::string& error);

}  // namespace runs::detail
