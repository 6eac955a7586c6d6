// The wire codec: the byte reader with its sticky error, the writer, UTF-8
// checking, and the message layout described in codec.h.
#include "net/codec.h"

#include <bit>

namespace net {

namespace {

// Turns messages into bytes and back, refusing whatever breaks the wire layout. Encode appends
// through a Byte_Writer to the caller's vector and cuts it back to its old length if a value
// cannot be sent. Decode pulls from a Byte_Reader whose first error sticks, so it can read several
// fields and check once, and it tests each count and length against its limit before relying on
// it. Both sides share these tags, so a new kind of value needs a tag here and a branch in each.
// Encode does not consult the limits per type that Decode gets from Limits_For.
enum Tag : uint8_t {
  tag_int = 1,
  tag_uint = 2,
  tag_float = 3,
  tag_string = 4,
  tag_bool = 5,
  tag_long = 6,
};

// The largest length a u16 can carry. Without the check against it in Encode, a string of 65536
// bytes would be written with length 0.
constexpr size_t max_string_field = 0xFFFF;

// The smallest a value can be on the wire (a tag and a one-byte bool): a
// count that promises more than the bytes can hold is refused before anything
// is reserved for it.
constexpr size_t min_value_bytes = 2;

}  // namespace

bool Valid_UTF8(std::string_view s) {
  // Read as unsigned, because a plain char may be signed and bytes from 0x80 up would then compare
  // as negative.
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    // The lead byte's high bits give the length of the sequence, and its remaining bits start the
    // code point.
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;  // a continuation byte or 0xF8..0xFF where a character starts
    }
    // i is below n here, so the subtraction cannot wrap, and the loop below stays inside the
    // string.
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits. For E2 82 AC, cp goes from 2 to 130 to 8364, which
      // is U+20AC.
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Indexed by len, with the first two entries as filler. C0 80 decodes to 0, below the 0x80
    // that two bytes must reach, so it is refused.
    static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len]) return false;               // overlong
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;  // surrogate
    if (cp > 0x10FFFF) return false;
    i += len;
  }
  return true;
}

// ---- Byte_Reader ----

void Byte_Reader::Fail(std::string reason) {
  if (error_.empty()) error_ = reason.empty() ? "refused" : std::move(reason);
}

bool Byte_Reader::Take(size_t n) {
  if (!Ok()) return false;
  // Compared by subtraction because pos_ never passes the end, whereas pos_ + n could overflow for
  // a huge n.
  if (bytes_.size() - pos_ < n) {
    Fail("truncated at byte " + std::to_string(pos_) + ": " + std::to_string(n) + " more needed, " +
         std::to_string(bytes_.size() - pos_) + " left");
    return false;
  }
  return true;
}

uint8_t Byte_Reader::U8() {
  if (!Take(1)) return 0;
  return bytes_[pos_++];
}

uint16_t Byte_Reader::U16() {
  if (!Take(2)) return 0;
  // The low byte comes first: 34 12 reads as 0x1234.
  uint16_t v = static_cast<uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}

uint32_t Byte_Reader::U32() {
  if (!Take(4)) return 0;
  uint32_t v = 0;
  // Goes from the highest byte down, so each shift makes room for the next lower one: 01 02 00 00
  // gives 513.
  for (int k = 3; k >= 0; --k) v = (v << 8) | bytes_[pos_ + k];
  pos_ += 4;
  return v;
}

uint64_t Byte_Reader::U64() {
  if (!Take(8)) return 0;
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | bytes_[pos_ + k];
  pos_ += 8;
  return v;
}

std::string Byte_Reader::Bytes(size_t n) {
  // An empty result also comes from n = 0, so only Ok() tells a failure from an empty string.
  if (!Take(n)) return {};
  std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
  pos_ += n;
  return s;
}

// ---- Byte_Writer ----

void Byte_Writer::U16(uint16_t v) {
  U8(static_cast<uint8_t>(v));
  U8(static_cast<uint8_t>(v >> 8));
}

void Byte_Writer::U32(uint32_t v) {
  for (int k = 0; k < 4; ++k) U8(static_cast<uint8_t>(v >> (8 * k)));
}

void Byte_Writer::U64(uint64_t v) {
  for (int k = 0; k < 8; ++k) U8(static_cast<uint8_t>(v >> (8 * k)));
}

// ---- messages ----

bool Encode(const Message& m, std::vector<uint8_t>* out, std::string* why) {
  // This does not undo what was written; a failure after the first write must resize *out to start
  // before calling it.
  auto fail = [&](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  if (m.type.size() > max_type_bytes)
    return fail("type longer than " + std::to_string(max_type_bytes) + " bytes");
  if (!Valid_UTF8(m.type)) return fail("type is not UTF-8");
  if (m.values.size() > UINT32_MAX) return fail("too many values");
  size_t start = out->size();
  Byte_Writer w(out);
  w.U8(static_cast<uint8_t>(m.type.size()));
  w.Bytes(m.type);
  w.U32(static_cast<uint32_t>(m.values.size()));
  for (size_t i = 0; i < m.values.size(); ++i) {
    const Message_Value& v = m.values[i];
    if (const auto* x = std::get_if<int32_t>(&v)) {
      w.U8(tag_int);
      w.U32(static_cast<uint32_t>(*x));
    } else if (const auto* x = std::get_if<uint32_t>(&v)) {
      w.U8(tag_uint);
      w.U32(*x);
    } else if (const auto* x = std::get_if<float>(&v)) {
      w.U8(tag_float);
      // Sends the float's exact bit pattern, with no rounding, and Decode reverses it the same
      // way.
      w.U32(std::bit_cast<uint32_t>(*x));
    } else if (const auto* x = std::get_if<std::string>(&v)) {
      if (x->size() > max_string_field || !Valid_UTF8(*x)) {
        out->resize(start);
        return fail("value " + std::to_string(i) +
                    (x->size() > max_string_field ? ": string too long for the wire"
                                                  : ": string is not UTF-8"));
      }
      w.U8(tag_string);
      w.U16(static_cast<uint16_t>(x->size()));
      w.Bytes(*x);
    } else if (const auto* x = std::get_if<bool>(&v)) {
      w.U8(tag_bool);
      w.U8(*x ? 1 : 0);
    } else {
      w.U8(tag_long);
      // The last alternative is taken without a test, so a type added to Message_Value without its
      // own branch would make std::get throw here.
      w.U64(static_cast<uint64_t>(std::get<int64_t>(v)));
    }
    // Measured from start, so bytes already in *out do not count. Checking after each value stops
    // an oversized message early.
    if (out->size() - start > max_packet_bytes) {
      out->resize(start);
      return fail("message over " + std::to_string(max_packet_bytes) + " bytes");
    }
  }
  return true;
}

bool Decode(Byte_Reader& in, Direction d, Message* out, std::string* why) {
  // Fail keeps an earlier error, so refuse({}) after a failed read reports the reader's own
  // reason, such as the truncation.
  auto refuse = [&](std::string reason) {
    in.Fail(std::move(reason));
    if (why) *why = in.Error();
    return false;
  };
  if (in.Remaining() > max_packet_bytes)
    return refuse("packet over " + std::to_string(max_packet_bytes) + " bytes");

  size_t type_len = in.U8();
  if (type_len > max_type_bytes)
    return refuse("type longer than " + std::to_string(max_type_bytes) + " bytes");
  out->type = in.Bytes(type_len);
  if (!in.Ok()) return refuse({});
  if (!Valid_UTF8(out->type)) return refuse("type is not UTF-8");
  Type_Limits limits;
  if (!Limits_For(out->type, d, &limits)) {
    std::string shown = out->type;
    return refuse("unknown type \"" + shown + "\" " +
                  (d == Direction::To_Server ? "to the server" : "to the client"));
  }

  uint32_t count = in.U32();
  if (!in.Ok()) return refuse({});
  if (count > limits.max_values)
    return refuse("\"" + out->type + "\": " + std::to_string(count) + " values, at most " +
                  std::to_string(limits.max_values));
  // Every value takes at least two bytes, so 10 bytes left allow at most 5 values. This bounds the
  // reserve below by what the packet really holds.
  if (count > in.Remaining() / min_value_bytes)
    return refuse("truncated: " + std::to_string(count) + " values cannot fit in " +
                  std::to_string(in.Remaining()) + " bytes");

  out->values.clear();
  out->values.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = in.Position();
    uint8_t tag = in.U8();
    switch (tag) {
      case tag_int:
        out->values.emplace_back(static_cast<int32_t>(in.U32()));
        break;
      case tag_uint:
        out->values.emplace_back(in.U32());
        break;
      case tag_float:
        out->values.emplace_back(std::bit_cast<float>(in.U32()));
        break;
      case tag_string: {
        size_t n = in.U16();
        // Checked before the bytes are copied, so an overlong string costs no allocation.
        if (in.Ok() && n > limits.max_string_bytes)
          return refuse("value " + std::to_string(i) + ": string of " + std::to_string(n) +
                        " bytes, at most " + std::to_string(limits.max_string_bytes));
        std::string s = in.Bytes(n);
        if (in.Ok() && !Valid_UTF8(s))
          return refuse("value " + std::to_string(i) + ": string is not UTF-8");
        out->values.emplace_back(std::move(s));
        break;
      }
      case tag_bool: {
        uint8_t b = in.U8();
        if (in.Ok() && b > 1)
          return refuse("value " + std::to_string(i) + ": bool byte " + std::to_string(b));
        out->values.emplace_back(b == 1);
        break;
      }
      case tag_long:
        out->values.emplace_back(static_cast<int64_t>(in.U64()));
        break;
      default:
        // A failed tag read returns 0, which matches no case and lands here; truncation must be
        // reported before an unknown tag.
        if (!in.Ok()) return refuse({});
        return refuse("value " + std::to_string(i) + ": unknown tag " + std::to_string(tag) +
                      " at byte " + std::to_string(at));
    }
    // A payload cut short has just been stored as zero or an empty string; this refuses the packet
    // before another value is read.
    if (!in.Ok()) return refuse({});
  }
  // The reason is built before Fail runs, while Remaining() still gives the real count; after an
  // error it returns 0.
  if (in.Remaining() != 0)
    return refuse(std::to_string(in.Remaining()) + " bytes after the last value");
  return true;
}

bool Decode(std::span<const uint8_t> bytes, Direction d, Message* out, std::string* why) {
  Byte_Reader in(bytes);
  return Decode(in, d, out, why);
}

}  // namespace net
