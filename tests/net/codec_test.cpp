// The wire codec: every message type round-trips bit for bit, the layout is
// the one both sides were built against, and broken packets are refused
// whole without a byte read past their end.
#include "net/codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "net/protocol.h"
#include "net/room_packets.h"

using net::Direction;

namespace {

// A refusal is recorded as a failure together with the codec's reason, but it does not stop the
// caller, which goes on with the bytes it gets back.
std::vector<uint8_t> Bytes_Of(const Message& m) {
  std::vector<uint8_t> out;
  std::string why;
  EXPECT_TRUE(net::Encode(m, &out, &why)) << why;
  return out;
}

// Decodes from a heap block of exactly the packet's size, so that a read
// past its end is an AddressSanitizer error rather than a quiet one.
bool Decode_Exact(const std::vector<uint8_t>& bytes, size_t n, Direction d, Message* out,
                  std::string* why) {
  // n may be smaller than bytes.size(), which is how the tests cut a packet short. For n = 0 one
  // byte is still allocated and the copy is skipped, since an empty vector's data() may be null.
  std::unique_ptr<uint8_t[]> block(new uint8_t[n ? n : 1]);
  if (n) std::memcpy(block.get(), bytes.data(), n);
  return net::Decode(std::span<const uint8_t>(block.get(), n), d, out, why);
}

// A value of field f's type, varied by k so that groups differ, at the edge
// of what the field allows where k says so.
Message_Value Sample(const net::Field& f, size_t k) {
  switch (f.wire) {
    case net::Wire::Int: {
      // k picks the low limit, the high limit or zero in turn. The limits are 64-bit and may be
      // wider than an int32 or leave zero out, so the clamp below brings the value back into both
      // ranges: with lo = 1, hi = 100 and k = 2, v starts as 0 and becomes 1.
      int64_t v = k % 3 == 0 ? f.lo : k % 3 == 1 ? f.hi : 0;
      v = std::clamp<int64_t>(v, std::max<int64_t>(f.lo, INT32_MIN),
                              std::min<int64_t>(f.hi, INT32_MAX));
      return static_cast<int32_t>(v);
    }
    case net::Wire::UInt:
      // Odd k gives the largest value; even k gives k + 1, so 1, 3, 5 and so on, which is never
      // zero.
      return k % 2 ? UINT32_MAX : static_cast<uint32_t>(k + 1);
    case net::Wire::Float: {
      // Values that a detour through text, double rounding or flush-to-zero could alter: the sign
      // of zero, a subnormal, one close to the largest float. All are finite, because the table
      // test also passes them to Validate, which takes no NaN.
      const float f_values[] = {-0.f, 1.5e-42f /* subnormal */, 3.4e38f, -71.25f};
      return f_values[k % 4];
    }
    case net::Wire::String: {
      // Full length, in two-byte letters where the length is even.
      std::string s;
      while (s.size() + 2 <= f.max_bytes) s += k % 2 ? "ё" : "ab";
      // The loop adds two bytes a pass, as "ё" is two bytes in UTF-8 and "ab" is two letters, so
      // an odd limit is left one byte short. A limit of 5 gives two pairs and this 'z'.
      if (s.size() < f.max_bytes) s += 'z';
      return s;
    }
    case net::Wire::Bool:
      return k % 2 == 0;
    case net::Wire::Long:
      return k % 2 ? INT64_MIN : INT64_MAX;
    case net::Wire::Any:
      // A field that takes any type is tried with two alternatives, a string for odd k and a uint
      // for even k.
      return k % 2 ? Message_Value(std::string("x")) : Message_Value(7u);
  }
  // Reached only when f.wire is none of the cases above; it gives the function a value to return
  // on that path too.
  return 0u;
}

// A message of entry e, built from the table: its lead, some groups (and a
// left-over part where the reader drops one), its trail.
Message Generate(const net::Message_Entry& e, size_t groups, size_t left_over) {
  Message m{std::string(e.type)};
  // k runs on through lead, groups and trail instead of starting again for each group. With one
  // lead field and groups of two, the first group is sampled with k = 1 and 2, the second with 3
  // and 4, so swapped or repeated groups show up in the comparison.
  size_t k = 0;
  for (const net::Field& f : e.lead) m.values.push_back(Sample(f, k++));
  for (size_t g = 0; g < groups; ++g)
    for (const net::Field& f : e.group) m.values.push_back(Sample(f, k++));
  // Indexes the group directly, so left_over must not exceed its size. The cut group stands after
  // the whole ones and before the trail.
  for (size_t i = 0; i < left_over; ++i) m.values.push_back(Sample(e.group[i], k++));
  for (const net::Field& f : e.trail) m.values.push_back(Sample(f, k++));
  return m;
}

// Bitwise equality: floats compare by their bits (so -0 and NaN payloads
// count), everything else by value and alternative.
bool Same_Bits(const Message& a, const Message& b) {
  if (a.type != b.type || a.values.size() != b.values.size()) return false;
  for (size_t i = 0; i < a.values.size(); ++i) {
    // The alternatives must match first: an int 1 and a uint 1 are different on the wire. It also
    // makes std::get<float> below certain to find a float in b once a holds one.
    if (a.values[i].index() != b.values[i].index()) return false;
    if (const float* x = std::get_if<float>(&a.values[i])) {
      // Plain == would call -0 and 0 equal, and a NaN unequal to itself.
      if (std::bit_cast<uint32_t>(*x) != std::bit_cast<uint32_t>(std::get<float>(b.values[i])))
        return false;
    } else if (a.values[i] != b.values[i]) {
      return false;
    }
  }
  return true;
}

// Goes there, back and there again. The second encoding shows that the decoded message leads to
// the very same packet. The direction matters to the decoder alone; Encode is not given one. The
// ASSERT leaves this helper, not the test that called it.
void Expect_Round_Trip(const Message& m, Direction d) {
  std::vector<uint8_t> bytes = Bytes_Of(m);
  Message back;
  std::string why;
  ASSERT_TRUE(Decode_Exact(bytes, bytes.size(), d, &back, &why)) << why;
  EXPECT_TRUE(Same_Bits(m, back));
  EXPECT_EQ(Bytes_Of(back), bytes);
}

}  // namespace

TEST(Codec, EveryTableEntryRoundTripsBitForBit) {
  for (const net::Message_Entry& e : net::Table()) {
    for (Direction d : {Direction::To_Server, Direction::To_Client}) {
      // An entry may be meant for one direction, and the decoder refuses a type sent the wrong
      // way.
      if (!e.Sent(d)) continue;
      SCOPED_TRACE("\"" + std::string(e.type) + "\" " +
                   (d == Direction::To_Server ? "to the server" : "to the client"));
      // Each shape is a number of whole groups and a number of values left over from a cut one. An
      // entry without a group has a single shape, its lead and trail.
      std::vector<std::pair<size_t, size_t>> shapes = {{0, 0}};
      if (!e.group.empty()) {
        // The smallest count with at least one group, then three. Where a cut group is allowed,
        // two whole groups are followed by all but the last field of another: with three fields
        // that makes 2 * 3 + 2 = 8 group values. No groups at all is tried where the table permits
        // it.
        shapes = {{std::max<size_t>(e.min_groups, 1), 0}, {3, 0}};
        if (e.partial_group && e.group.size() > 1) shapes.push_back({2, e.group.size() - 1});
        if (e.min_groups == 0) shapes.push_back({0, 0});
      }
      for (auto [groups, left_over] : shapes) {
        Message m = Generate(e, groups, left_over);
        std::string why;
        // What the table generates the table accepts.
        EXPECT_TRUE(net::Validate(m, d, &why)) << why;
        Expect_Round_Trip(m, d);
      }
    }
  }
}

TEST(Codec, RealisticMessagesRoundTrip) {
  // A quiet NaN with 0x1234 in its payload, so that a codec which put some other NaN in its place
  // would be noticed.
  const float nan_payload = std::bit_cast<float>(0x7FC01234u);
  struct Case {
    const char* what;
    Direction d;
    Message m;
  };
  const Case cases[] = {
      {"heartbeat", Direction::To_Server, Message("")},
      {"place a wall", Direction::To_Server,
       Message("b", std::string("Вася"), 35.25f, 36.75f, int32_t{1}, int32_t{201}, int32_t{1})},
      {"chat in Cyrillic and emoji", Direction::To_Server,
       Message("h", std::string("Привет всем 👋"))},
      {"advert watched", Direction::To_Server,
       Message("A", int64_t{-8070450532247928832}, int32_t{2})},
      {"ids to clarify", Direction::To_Server, Message("i", 7u, 9u, 4000000000u)},
      {"seven position values", Direction::To_Client,
       Message("", 7u, 1.f, 2.f, 9u, -0.f, 3.5f, 11u)},
      {"chat from another player", Direction::To_Client,
       Message("h", std::string("Petya"), std::string("строим стену у шахты"))},
      {"saving notice", Direction::To_Client, Message("f", int32_t{20})},
      {"a NaN is carried as it is (Validate refuses it)", Direction::To_Client,
       Message("e", nan_payload)},
      {"the clock", Direction::To_Client, Message("q", int32_t{23}, int32_t{59})},
  };
  // Expect_Round_Trip does not call Validate, so the NaN case tests the codec by itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Expect_Round_Trip(c.m, c.d);
  }
}

TEST(Codec, TheLayoutIsLittleEndianAndTagged) {
  // Both sides of every build read this layout: a change here strands every
  // client already out there.
  Message m("b", std::string("Жа"), 1.f, int32_t{-2}, true, int64_t{0x0102030405060708},
            0x0A0B0C0Du);
  // The values do not follow the table's "b", which has two floats after the name. Encode writes
  // each value under its own tag without comparing the message with the table, so one message can
  // show all six tags.
  std::vector<uint8_t> bytes = Bytes_Of(m);
  // The length of the type is one byte, the count four, and the length of a string two, counted in
  // bytes and not letters: "Жа" has length 4. Multi-byte numbers go low byte first, so 1.0, which
  // is 0x3F800000, ends in 0x80, 0x3F.
  const std::vector<uint8_t> want = {
      1, 'b',                                             // type
      6, 0,    0,    0,                                   // count
      4, 4,    0,    0xD0, 0x96, 0xD0, 0xB0,              // string "Жа"
      3, 0x00, 0x00, 0x80, 0x3F,                          // float 1.0
      1, 0xFE, 0xFF, 0xFF, 0xFF,                          // int -2
      5, 1,                                               // bool true
      6, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // long
      2, 0x0D, 0x0C, 0x0B, 0x0A,                          // uint
  };
  EXPECT_EQ(bytes, want);
}

TEST(Codec, BrokenPacketsAreRefusedWholeWithAReason) {
  using B = std::vector<uint8_t>;
  // A well-formed "h" to the server to spoil: type "h", one string "hi".
  const B good = {1, 'h', 1, 0, 0, 0, 4, 2, 0, 'h', 'i'};
  {
    // The unspoiled packet has to pass first. Otherwise a refusal below might come from the base
    // packet and not from the byte that was changed.
    Message m;
    std::string why;
    ASSERT_TRUE(Decode_Exact(good, good.size(), Direction::To_Server, &m, &why)) << why;
    EXPECT_EQ(m, Message("h", std::string("hi")));
  }
  // The count promises six values but one string follows. The expected reason is the string's
  // limit, so the limit has to be checked before the missing values are noticed.
  B long_nick = {1, 'b', 6, 0, 0, 0, 4, 65, 0};
  long_nick.insert(long_nick.end(), 65, 'a');
  B long_chat = {1, 'h', 1, 0, 0, 0, 4, 0x21, 0x03};  // 801 bytes
  long_chat.insert(long_chat.end(), 801, 'a');
  // One byte more than the limit. The zeros would otherwise read as type "" with no values, so the
  // reason expected below shows that the size is checked before the contents.
  B over_long(net::max_packet_bytes + 1, 0);
  over_long[0] = 0;  // type ""
  struct Case {
    const char* what;
    Direction d;
    B bytes;
    const char* reason_has;
  };
  // Each packet is laid out as type length, type, four count bytes, then tagged values. The count
  // 0xFF, 0x5F is 24575 values with five bytes left to hold them, and it must be refused as a
  // count. Among the UTF-8 cases, 0xC0 0xAF is an overlong "/", 0xED 0xA0 0x80 is U+D800, and 0xF4
  // 0x90 0x80 0x80 is U+110000, one past the last code point.
  const Case cases[] = {
      {"empty packet", Direction::To_Server, {}, "truncated"},
      {"unknown tag 0",
       Direction::To_Server,
       {1, 'h', 1, 0, 0, 0, 0, 2, 0, 'h', 'i'},
       "unknown tag 0"},
      {"unknown tag 7",
       Direction::To_Server,
       {1, 'h', 1, 0, 0, 0, 7, 2, 0, 'h', 'i'},
       "unknown tag 7"},
      {"string length past the end",
       Direction::To_Server,
       {1, 'h', 1, 0, 0, 0, 4, 200, 0, 'h', 'i'},
       "truncated"},
      {"string past its limit", Direction::To_Server, long_nick, "65 bytes, at most 64"},
      {"chat past its limit", Direction::To_Server, long_chat, "801 bytes, at most 800"},
      {"more values than the type allows",
       Direction::To_Server,
       {1, 'm', 2, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0},
       "2 values, at most 1"},
      {"a count the bytes cannot hold",
       Direction::To_Client,
       {0, 0xFF, 0x5F, 0, 0, 2, 1, 0, 0, 0},
       "cannot fit"},
      {"bytes after the last value",
       Direction::To_Server,
       {1, 'h', 1, 0, 0, 0, 4, 2, 0, 'h', 'i', 0},
       "1 bytes after the last value"},
      {"bool byte 2",
       Direction::To_Server,
       {1, 'C', 4, 0, 0, 0, 5, 2, 5, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0},
       "bool byte 2"},
      {"unknown type",
       Direction::To_Server,
       {3, 'x', 'y', 'z', 0, 0, 0, 0},
       "unknown type \"xyz\""},
      {"a client's type sent to a client",
       Direction::To_Client,
       {1, 'L', 0, 0, 0, 0},
       "unknown type"},
      {"type longer than any", Direction::To_Client, {33, 'a'}, "type longer than 32"},
      {"type length past the end", Direction::To_Client, {5, 'a', 'b'}, "truncated"},
      {"over-long packet", Direction::To_Client, over_long, "packet over"},
      {"overlong UTF-8",
       Direction::To_Server,
       {1, 'h', 1, 0, 0, 0, 4, 2, 0, 0xC0, 0xAF},
       "not UTF-8"},
      {"UTF-16 surrogate",
       Direction::To_Server,
       {1, 'h', 1, 0, 0, 0, 4, 3, 0, 0xED, 0xA0, 0x80},
       "not UTF-8"},
      {"lone continuation byte",
       Direction::To_Server,
       {1, 'h', 1, 0, 0, 0, 4, 1, 0, 0x80},
       "not UTF-8"},
      {"cut multi-byte letter",
       Direction::To_Server,
       {1, 'h', 1, 0, 0, 0, 4, 1, 0, 0xD0},
       "not UTF-8"},
      {"past U+10FFFF",
       Direction::To_Server,
       {1, 'h', 1, 0, 0, 0, 4, 4, 0, 0xF4, 0x90, 0x80, 0x80},
       "not UTF-8"},
      {"type not UTF-8", Direction::To_Server, {1, 0xFF, 0, 0, 0, 0}, "type is not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Message m;
    std::string why;
    EXPECT_FALSE(Decode_Exact(c.bytes, c.bytes.size(), c.d, &m, &why));
    // A fragment is searched for, so the wording around it may change without touching the table.
    EXPECT_NE(why.find(c.reason_has), std::string::npos) << why;
  }
}

TEST(Codec, EveryTruncationIsRefusedWithoutReadingPastTheEnd) {
  // Takes the first entry without a check, so the table must keep a "Start_Units_Data" sent to the
  // client.
  const auto* entry = net::Entries("Start_Units_Data", Direction::To_Client)[0];
  Message snapshot = Generate(*entry, 2, 0);
  struct Case {
    Direction d;
    Message m;
  };
  const Case cases[] = {
      {Direction::To_Server,
       Message("b", std::string("Вася"), 1.f, 2.f, int32_t{1}, int32_t{201}, int32_t{1})},
      {Direction::To_Server, Message("A", int64_t{77}, int32_t{1})},
      {Direction::To_Client, Message("C", true, false)},
      {Direction::To_Client, snapshot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.m.type + "\"");
    std::vector<uint8_t> bytes = Bytes_Of(c.m);
    // Tries every proper prefix, from no bytes to all but the last. None can pass for a shorter
    // message, because the type length, the count and the string lengths are stated before the
    // data they cover.
    for (size_t n = 0; n < bytes.size(); ++n) {
      Message m;
      std::string why;
      EXPECT_FALSE(Decode_Exact(bytes, n, c.d, &m, &why)) << "cut at " << n;
      EXPECT_FALSE(why.empty()) << "cut at " << n;
    }
  }
}

TEST(Codec, EncodeRefusesWhatNoReaderWouldTake) {
  struct Case {
    const char* what;
    Message m;
    const char* reason_has;
  };
  // A string's length field has two bytes and ends at 65535.
  std::string huge(70000, 'a');
  const Case cases[] = {
      {"string not UTF-8", Message("h", std::string("\xC0\xAF")), "value 0: string is not UTF-8"},
      {"string past the length field", Message("h", huge), "too long for the wire"},
      {"type past its length", Message(std::string(33, 't')), "type longer"},
      {"type not UTF-8", Message(std::string("\xFF")), "type is not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A marker byte: after a refusal the output must be just as it was handed in.
    std::vector<uint8_t> out = {42};
    std::string why;
    EXPECT_FALSE(net::Encode(c.m, &out, &why));
    EXPECT_NE(why.find(c.reason_has), std::string::npos) << why;
    EXPECT_EQ(out, std::vector<uint8_t>{42}) << "nothing half-written is left behind";
  }
  Message big("");
  // A uint takes five bytes with its tag. The division drops at most four bytes, so one value more
  // always goes past the limit, even before the type and count are added.
  big.values.assign(net::max_packet_bytes / 5 + 1, 1u);
  std::vector<uint8_t> out;
  std::string why;
  EXPECT_FALSE(net::Encode(big, &out, &why));
  EXPECT_NE(why.find("message over"), std::string::npos) << why;
  EXPECT_TRUE(out.empty());
}

TEST(ByteReader, TheFirstErrorSticksAndLaterReadsTouchNothing) {
  const uint8_t three[] = {1, 2, 3};
  net::Byte_Reader r(three);
  // The two bytes 1 and 2 give 0x0201 and leave the reader at position 2 with one byte to go. U32
  // needs four, so it fails there and returns 0.
  EXPECT_EQ(r.U16(), 0x0201);
  EXPECT_EQ(r.U32(), 0u) << "only one byte is left";
  EXPECT_FALSE(r.Ok());
  std::string first = r.Error();
  EXPECT_NE(first.find("truncated at byte 2"), std::string::npos) << first;
  EXPECT_EQ(r.U8(), 0) << "the byte that is there is not read after the error";
  EXPECT_EQ(r.Bytes(1), "");
  r.Fail("a later reason");
  // A second Fail must not replace the reason, since the first error is the one that names the
  // place where the packet went wrong.
  EXPECT_EQ(r.Error(), first);
  // One byte is in fact unread, but after an error nothing counts as remaining.
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(RoomPackets, HandshakesRoundTripAndEveryCutOneIsRefused) {
  net::Auth_Request auth{
      net::service_version, "brumvale-test", "public", {{"userId", "Вася"}, {"token", "a1b2"}}};
  net::Join_Request join{"room1", "BRUMVALE", {{"userId", "Вася"}, {"version", "0.0.2.2"}}};
  net::Verdict refusal = net::Verdict::Refuse(17, "Комната не найдена\nUnknown room");
  std::vector<uint8_t> a = net::Auth_Packet(auth), j = net::Join_Packet(join),
                       r = net::Answer_Packet(net::Packet_Kind::Join_Answer, refusal);
  // The first seven bytes of the first packet never move (see room_packets.h).
  EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + 7),
            (std::vector<uint8_t>{1, 'B', 'R', 'M', 'V', net::service_version, 0}));
  net::Auth_Request a2;
  net::Join_Request j2;
  net::Verdict r2;
  std::string why;
  ASSERT_TRUE(net::Read_Auth(a, &a2, &why)) << why;
  EXPECT_EQ(a2.game_id, auth.game_id);
  EXPECT_EQ(a2.connection_id, auth.connection_id);
  EXPECT_EQ(a2.args, auth.args);
  ASSERT_TRUE(net::Read_Join(j, &j2, &why)) << why;
  EXPECT_EQ(j2.room_id, "room1");
  EXPECT_EQ(j2.room_type, "BRUMVALE");
  EXPECT_EQ(net::Pair_Value(j2.join_data, "version"), "0.0.2.2");
  ASSERT_TRUE(net::Read_Answer(r, net::Packet_Kind::Join_Answer, &r2, &why)) << why;
  EXPECT_FALSE(r2.accepted);
  EXPECT_EQ(r2.error.code, 17);
  EXPECT_EQ(r2.error.text, refusal.error.text);
  EXPECT_FALSE(net::Read_Answer(r, net::Packet_Kind::Auth_Answer, &r2, &why))
      << "an answer of the other step";

  // The counterpart of Decode_Exact for the handshake readers. The caller has to keep the returned
  // block in a variable, because the span passed to the reader does not own it.
  auto exact = [](const std::vector<uint8_t>& bytes, size_t n) {
    auto block = std::make_unique<uint8_t[]>(n ? n : 1);
    std::memcpy(block.get(), bytes.data(), n);
    return block;
  };
  for (size_t n = 0; n < a.size(); ++n) {
    auto block = exact(a, n);
    EXPECT_FALSE(net::Read_Auth({block.get(), n}, &a2, &why)) << "auth cut at " << n;
  }
  for (size_t n = 0; n < j.size(); ++n) {
    auto block = exact(j, n);
    EXPECT_FALSE(net::Read_Join({block.get(), n}, &j2, &why)) << "join cut at " << n;
  }
  for (size_t n = 0; n < r.size(); ++n) {
    auto block = exact(r, n);
    EXPECT_FALSE(net::Read_Answer({block.get(), n}, net::Packet_Kind::Join_Answer, &r2, &why))
        << "answer cut at " << n;
  }
  // Bad strings and counts inside a handshake.
  std::vector<uint8_t> many_pairs = {3, 0, 0, 0, 0, 17};
  // The bytes are packet kind 3, two empty strings for room id and room type, then a pair count of
  // 17. No pairs follow, so the count must be refused before the reader runs out of bytes.
  EXPECT_FALSE(net::Read_Join(many_pairs, &j2, &why));
  EXPECT_NE(why.find("17 pairs, at most 16"), std::string::npos) << why;
  std::vector<uint8_t> bad_utf8 = {3, 2, 0, 0xC0, 0xAF, 0, 0, 0};
  // The room id has length 2 and holds an overlong "/". The rest is an empty room type and no
  // pairs, which leaves the id as the one fault.
  EXPECT_FALSE(net::Read_Join(bad_utf8, &j2, &why));
  EXPECT_NE(why.find("room id is not UTF-8"), std::string::npos) << why;
  // A join that was read successfully above, with one byte added, so nothing but the surplus can
  // cause the refusal.
  std::vector<uint8_t> extra = j;
  extra.push_back(0);
  EXPECT_FALSE(net::Read_Join(extra, &j2, &why));
  EXPECT_NE(why.find("1 bytes after the end"), std::string::npos) << why;
}
