/*
 * Builds a run code and holds the deflate layer that decoding shares. encode() lays the run out as
 * a binary payload ending in a checksum, compresses it, writes it as base64url and puts the
 * version in front. The field order in payload_of has to match the reader in decode.cpp step by
 * step.
 */
#include "runs/run_code.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runs/base64url.hpp"
#include "runs/bytes.hpp"

namespace runs {

namespace {

// The digits before the dot are what decode compares with kVersion, so the two have to agree.
constexpr std::string_view kPrefix = "1.";

// The cast keeps the low 8 bits: 300 goes out as 0xAC, then 300 >> 7 = 2 as 0x02.
void put_varint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>(static_cast<unsigned char>(v | 0x80));
    v >>= 7;
  }
  out += static_cast<char>(static_cast<unsigned char>(v));
}

void put_fixed(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>(static_cast<unsigned char>(v >> (8 * i)));
}

std::uint32_t crc_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string payload_of(const RunCode& run) {
  std::string p;
  put_varint(p, run.seed);
  put_varint(p, run.data_hash);
  put_varint(p, run.fullscreen ? 1 : 0);
  put_varint(p, run.frames);
  std::uint64_t best = 0;
  std::memcpy(&best, &run.best, 8);  // the web's C++ library has no std::bit_cast
  put_fixed(p, best, 8);
  put_varint(p, run.checks.size());
  std::uint64_t at = 0;
  for (const app::Check& c : run.checks) {
    // Frames must ascend, since a smaller one after a larger would wrap the unsigned gap into a
    // huge number.
    put_varint(p, c.frame - at);
    put_fixed(p, c.hash, 8);
    at = c.frame;
  }
  put_varint(p, run.events.size());
  at = 0;
  for (const app::KeyEvent& e : run.events) {
    put_varint(p, e.frame - at);
    at = e.frame;
  }
  for (const app::KeyEvent& e : run.events)
    p += static_cast<char>(static_cast<unsigned char>(e.key));
  for (const app::KeyEvent& e : run.events)
    p += static_cast<char>(static_cast<unsigned char>(e.kind));
  // crc_of runs before put_fixed appends anything, so the checksum covers everything but itself.
  put_fixed(p, crc_of(p), 4);
  return p;
}

}  // namespace

namespace detail {

std::string deflate_raw(const std::string& in) {
  z_stream z{};
  // Raw deflate (negative window bits): no zlib header or checksum, the payload has its own.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the worst case, so a single call with Z_FINISH can write the whole
  // stream.
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Inflates a whole raw deflate stream of at most kMaxPayloadBytes, nothing after its end.
bool inflate_raw(const std::string& in, std::string& out, std::string& error) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) {
    error = "run code: cannot inflate";
    return false;
  }
  // The output grows as it is made, to one byte past the cap at most.
  out.clear();
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  int status = Z_OK;
  while (status == Z_OK && out.size() <= kMaxPayloadBytes) {
    const std::size_t had = out.size();
    // The buffer doubles from 4096 bytes. The one byte past the cap tells a payload of exactly
    // kMaxPayloadBytes from a longer one.
    out.resize(std::min(kMaxPayloadBytes + 1, std::max<std::size_t>(2 * had, 4096)));
    z.next_out = reinterpret_cast<Bytef*>(out.data() + had);
    z.avail_out = static_cast<uInt>(out.size() - had);
    status = inflate(&z, Z_NO_FLUSH);
    if (status == Z_BUF_ERROR && z.avail_out != 0)
      break;  // no more input and no end: cut short
    // With the output full, this status only means that more room is needed, so the loop goes on.
    if (status == Z_BUF_ERROR)
      status = Z_OK;
  }
  const std::size_t made = z.total_out;
  const bool rest = z.avail_in != 0;
  inflateEnd(&z);
  out.resize(made);
  if (made > kMaxPayloadBytes)
    error = "run code: inflates past " + std::to_string(kMaxPayloadBytes) + " bytes";
  else if (status != Z_STREAM_END)
    error = "run code: the compressed data is damaged or cut short";
  else if (rest)
    error = "run code: bytes after the compressed data";
  else
    return true;
  return false;
}

}  // namespace detail

std::string encode(const RunCode& run) {
  return std::string(kPrefix) + base64url(detail::deflate_raw(payload_of(run)));
}

// "#run=" is looked for first, wherever it stands. From "page?run=1.ab&x=2" comes "1.ab"; text
// with none of the keys is taken as the code itself. The result points into the argument, whose
// characters must outlive it.
std::string_view code_of(std::string_view code_or_link) {
  for (const std::string_view key : {"#run=", "?run=", "&run="}) {
    const std::size_t at = code_or_link.find(key);
    if (at == std::string_view::npos)
      continue;
    std::string_view code = code_or_link.substr(at + key.size());
    return code.substr(0, code.find_first_of("&#"));
  }
  return code_or_link;
}

std::string link(std::string_view page, std::string_view code) {
  return std::string(page) + "#run=" + std::string(code);
}

}  // namespace runs
