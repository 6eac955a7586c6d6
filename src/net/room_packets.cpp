// Writing and reading the room service's packets (layouts in the header).
#include "net/room_packets.h"

#include "net/codec.h"

namespace net {

namespace {

// Turns handshake requests, answers and game messages into packet bytes and back. Each writer puts
// the kind byte first, and its reader takes the fields in the same order, so the two must change
// together. Errors collect in the Byte_Reader, and Finish turns its state into the result and the
// reason. Game messages differ: after the kind byte the codec and the protocol table decide.
constexpr char magic[4] = {'B', 'R', 'M', 'V'};

void Put_String(Byte_Writer& w, std::string_view s) {
  // The writers are given our own strings; one too long is cut rather than
  // sent with a length the reader would refuse.
  if (s.size() > max_handshake_string_bytes) s = s.substr(0, max_handshake_string_bytes);
  // The cut above leaves at most 256 bytes, so the cast to 16 bits loses nothing.
  w.U16(static_cast<uint16_t>(s.size()));
  w.Bytes(s);
}

void Put_Pairs(Byte_Writer& w, const String_Pairs& pairs) {
  // The count byte is written after clamping so that it agrees with what follows: a list of 20
  // goes out as count 16 and its first 16 pairs.
  size_t n = std::min(pairs.size(), max_handshake_pairs);
  w.U8(static_cast<uint8_t>(n));
  for (size_t i = 0; i < n; ++i) {
    Put_String(w, pairs[i].first);
    Put_String(w, pairs[i].second);
  }
}

std::string Get_String(Byte_Reader& r, const char* what) {
  size_t n = r.U16();
  if (r.Ok() && n > max_handshake_string_bytes) {
    r.Fail(std::string(what) + ": " + std::to_string(n) + " bytes, at most " +
           std::to_string(max_handshake_string_bytes));
    return {};
  }
  std::string s = r.Bytes(n);
  // Tested only after a complete read, so a packet that ends early is not reported as bad text.
  if (r.Ok() && !Valid_UTF8(s)) r.Fail(std::string(what) + " is not UTF-8");
  return s;
}

String_Pairs Get_Pairs(Byte_Reader& r, const char* what) {
  size_t n = r.U8();
  if (r.Ok() && n > max_handshake_pairs) {
    r.Fail(std::string(what) + ": " + std::to_string(n) + " pairs, at most " +
           std::to_string(max_handshake_pairs));
    return {};
  }
  String_Pairs pairs;
  for (size_t i = 0; i < n && r.Ok(); ++i) {
    // Key and value are read in separate statements because C++ leaves the order of evaluating
    // function arguments open; read inside the call, they could be swapped.
    std::string key = Get_String(r, what);
    std::string value = Get_String(r, what);
    pairs.emplace_back(std::move(key), std::move(value));
  }
  return pairs;
}

// Reads the kind byte and checks it; the reader is then at the body.
bool Expect_Kind(Byte_Reader& r, Packet_Kind kind) {
  uint8_t k = r.U8();
  if (r.Ok() && k != static_cast<uint8_t>(kind))
    r.Fail("packet of kind " + std::to_string(k) + ", expected " +
           std::to_string(static_cast<int>(kind)));
  return r.Ok();
}

bool Finish(Byte_Reader& r, std::string* why) {
  // Checked only while nothing has failed, so an earlier error keeps its own reason.
  if (r.Ok() && r.Remaining() != 0)
    r.Fail(std::to_string(r.Remaining()) + " bytes after the end of the packet");
  if (!r.Ok() && why) *why = r.Error();
  return r.Ok();
}

}  // namespace

// The first match wins when a key occurs twice, and a missing key looks the same as one with an
// empty value.
std::string Pair_Value(const String_Pairs& pairs, std::string_view key) {
  for (const auto& [k, v] : pairs)
    if (k == key) return v;
  return {};
}

std::vector<uint8_t> Auth_Packet(const Auth_Request& r) {
  std::vector<uint8_t> out;
  Byte_Writer w(&out);
  w.U8(static_cast<uint8_t>(Packet_Kind::Auth));
  // The array has no terminating zero, so its size must be passed along.
  w.Bytes(std::string_view(magic, sizeof magic));
  w.U16(r.version);
  Put_String(w, r.game_id);
  Put_String(w, r.connection_id);
  Put_Pairs(w, r.args);
  return out;
}

std::vector<uint8_t> Join_Packet(const Join_Request& r) {
  std::vector<uint8_t> out;
  Byte_Writer w(&out);
  w.U8(static_cast<uint8_t>(Packet_Kind::Join));
  Put_String(w, r.room_id);
  Put_String(w, r.room_type);
  Put_Pairs(w, r.join_data);
  return out;
}

std::vector<uint8_t> Answer_Packet(Packet_Kind kind, const Verdict& v) {
  std::vector<uint8_t> out;
  Byte_Writer w(&out);
  w.U8(static_cast<uint8_t>(kind));
  w.U8(v.accepted ? 1 : 0);
  if (!v.accepted) {
    // A negative code survives the trip: -1 is written as 4294967295 and Read_Answer casts it
    // back.
    w.U32(static_cast<uint32_t>(v.error.code));
    Put_String(w, v.error.text);
  }
  return out;
}

bool Message_Packet(const Message& m, std::vector<uint8_t>* out, std::string* why) {
  out->clear();
  out->push_back(static_cast<uint8_t>(Packet_Kind::Message));
  return Encode(m, out, why);
}

// Leaves *kind untouched on failure. The bounds repeat Packet_Kind's values, so a new kind needs
// them widened too.
bool Read_Kind(std::span<const uint8_t> packet, Packet_Kind* kind) {
  if (packet.empty() || packet[0] < 1 || packet[0] > 5) return false;
  *kind = static_cast<Packet_Kind>(packet[0]);
  return true;
}

bool Read_Auth(std::span<const uint8_t> packet, Auth_Request* out, std::string* why) {
  Byte_Reader r(packet);
  if (!Expect_Kind(r, Packet_Kind::Auth)) return Finish(r, why);
  if (r.Bytes(sizeof magic) != std::string_view(magic, sizeof magic)) {
    r.Fail("not a room service packet");
    return Finish(r, why);
  }
  out->version = r.U16();
  // True here promises only the version: the caller must compare it before using the later fields,
  // which were not read.
  if (r.Ok() && out->version != service_version) return true;
  out->game_id = Get_String(r, "game identifier");
  out->connection_id = Get_String(r, "connection identifier");
  out->args = Get_Pairs(r, "authentication arguments");
  return Finish(r, why);
}

bool Read_Join(std::span<const uint8_t> packet, Join_Request* out, std::string* why) {
  Byte_Reader r(packet);
  if (!Expect_Kind(r, Packet_Kind::Join)) return Finish(r, why);
  out->room_id = Get_String(r, "room id");
  out->room_type = Get_String(r, "room type");
  out->join_data = Get_Pairs(r, "join data");
  return Finish(r, why);
}

bool Read_Answer(std::span<const uint8_t> packet, Packet_Kind kind, Verdict* out,
                 std::string* why) {
  Byte_Reader r(packet);
  if (!Expect_Kind(r, kind)) return Finish(r, why);
  uint8_t accepted = r.U8();
  if (r.Ok() && accepted > 1) r.Fail("answer byte " + std::to_string(accepted));
  *out = Verdict::Accept();
  // The verdict starts as accepted and may still say so on a false return, so callers must test
  // the result first.
  if (r.Ok() && accepted == 0) {
    out->accepted = false;
    out->error.code = static_cast<int32_t>(r.U32());
    out->error.text = Get_String(r, "error text");
  }
  return Finish(r, why);
}

bool Read_Message(std::span<const uint8_t> packet, Direction d, Message* out, std::string* why) {
  Byte_Reader r(packet);
  if (!Expect_Kind(r, Packet_Kind::Message)) return Finish(r, why);
  if (!Decode(r, d, out, why)) return false;
  return Validate(*out, d, why);
}

bool Read_Message(std::span<const uint8_t> packet, Direction d, uint8_t channel, Message* out,
                  std::string* why) {
  Byte_Reader r(packet);
  if (!Expect_Kind(r, Packet_Kind::Message)) return Finish(r, why);
  if (!Decode(r, d, out, why)) return false;
  const Message_Entry* e = Match(*out, d, why);
  if (!e) return false;
  // Comparing two booleans catches both mistakes: an unreliable form on channel 0 and a reliable
  // one on channel 1.
  if (e->unreliable != (channel == unreliable_channel)) {
    if (why)
      *why = "\"" + out->type + "\" on channel " + std::to_string(channel) + ", it goes on " +
             std::to_string(e->unreliable ? unreliable_channel : reliable_channel);
    return false;
  }
  return true;
}

}  // namespace net
