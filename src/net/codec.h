// Messages to bytes and back, and the byte reader and writer under them.
//
// A message on the wire, all numbers little-endian:
//   u8  type length (at most max_type_bytes), then the type's UTF-8 bytes
//   u32 value count
//   per value: u8 tag, then its payload
//     1 int    4 bytes        4 string  u16 byte length, then UTF-8 bytes
//     2 uint   4 bytes        5 bool    1 byte, 0 or 1
//     3 float  4 bytes (bits) 6 long    8 bytes
// and nothing after the last value. The tags are the wire's and must never
// be renumbered: a client and a server of different builds read each
// other's messages by them.
//
// A packet is refused whole, with a one-line reason, when it is truncated,
// longer than max_packet_bytes, has bytes after its last value, an unknown
// tag, a bool other than 0 or 1, a string that is not UTF-8 or is longer than
// its type allows, more values than its type allows, or a type not sent in
// that direction. Which layout the values follow is Validate's (protocol.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/message.h"
#include "net/protocol.h"

namespace net {

// The largest message either side sends or accepts. The biggest are the
// server's start data, which it splits to stay under this.
inline constexpr size_t max_packet_bytes = 1 << 20;

// True when s is well-formed UTF-8: no overlong forms, no surrogates,
// nothing past U+10FFFF.
bool Valid_UTF8(std::string_view s);

// Reads little-endian numbers from a byte span. The first read past the end
// (or a Fail) sets a sticky error: later reads return zeros and never touch
// the span again, so a caller may read a whole record and check once.
class Byte_Reader {
 public:
  explicit Byte_Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  // n bytes as a string; empty on error.
  std::string Bytes(size_t n);

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  void Fail(std::string reason);
  size_t Position() const { return pos_; }
  size_t Remaining() const { return Ok() ? bytes_.size() - pos_ : 0; }

 private:
  bool Take(size_t n);
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  std::string error_;
};

class Byte_Writer {
 public:
  explicit Byte_Writer(std::vector<uint8_t>* out) : out_(out) {}
  void U8(uint8_t v) { out_->push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void U64(uint64_t v);
  void Bytes(std::string_view s) { out_->insert(out_->end(), s.begin(), s.end()); }

 private:
  std::vector<uint8_t>* out_;
};

// Appends m's bytes to *out. False (and *out as it was) when m cannot be sent:
// a type or string that is not UTF-8 or too long for its length field, or a
// message over max_packet_bytes.
bool Encode(const Message& m, std::vector<uint8_t>* out, std::string* why);

// The message in `bytes`, sent in direction d. False with a reason when the
// packet is refused (see the top of this file); *out is then unspecified.
bool Decode(std::span<const uint8_t> bytes, Direction d, Message* out, std::string* why);

// The same read from a Byte_Reader positioned at a message that runs to the
// end of its bytes (the room service's packets put a header in front).
bool Decode(Byte_Reader& in, Direction d, Message* out, std::string* why);

}  // namespace net
