#pragma once
// The layers under a run code's text: raw deflate and base64url (no padding).

#include <string>
#include <string_view>

namespace runs::detail {

std::string deflate_raw(const std::string& in);
// A whole raw deflate stream that inflates to at most kMaxPayloadBytes, with nothing after its
// end; false with a reason ("run code: ...") otherwise.
bool inflate_raw(const std::string& in, std::string& out, std::string& error);
std::string base64url(const std::string& in);
// The one text that encodes each byte string: no padding, and the bits left over at the end are
// zero, so no changed character reads as the same bytes.
bool from_base64url(std::string_view in, std::string& out);

}  // namespace runs::detail
