// Arbitrary input into the run code's reader, as text (a code or a link) and, behind a first byte
// of 1, as a payload given its checksum and compressed, so that the fuzzer reaches the payload's
// fields. It must read them or refuse them with one short line; any crash, hang or allocation
// past the caps is a fault. A code it reads is written out again as the same run.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runs/base64url.hpp"
#include "runs/bytes.hpp"
#include "runs/run_code.hpp"

namespace {

void same_or_abort(const runs::RunCode& a, const runs::RunCode& b) {
  if (a.seed != b.seed || a.data_hash != b.data_hash || a.fullscreen != b.fullscreen ||
      a.frames != b.frames || a.best != b.best || a.events != b.events ||
      a.checks.size() != b.checks.size())
    std::abort();
  for (std::size_t i = 0; i < a.checks.size(); ++i) {
    if (a.checks[i].frame != b.checks[i].frame || a.checks[i].hash != b.checks[i].hash)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (size > 0 && data[0] == 1) {
    std::string payload = text.substr(1);
    const auto crc = static_cast<std::uint32_t>(crc32(
        0, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size())));
    for (int i = 0; i < 4; ++i)
      payload += static_cast<char>(crc >> (8 * i));
    text = "1." + runs::base64url(runs::detail::deflate_raw(payload));
  }
  runs::RunCode code;
  std::string error;
  if (!runs::decode(text, code, error)) {
    if (error.rfind("run code: ", 0) != 0 || error.find('\n') != std::string::npos ||
        error.size() > 200)
      std::abort();
    return 0;
  }
  if (code.frames == 0 || code.frames > runs::kMaxFrames || code.checks.empty() ||
      code.checks.back().frame != code.frames)
    std::abort();
  for (std::size_t i = 1; i < code.events.size(); ++i) {
    if (code.events[i].frame < code.events[i - 1].frame)
      std::abort();
  }
  runs::RunCode back;
  if (!runs::decode(runs::encode(code), back, error))
    std::abort();
  same_or_abort(code, back);
  return 0;
}
